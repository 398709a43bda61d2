// The module instance: recorded for symmetry with Windows, where string resources need it.
#include "platform/platform.h"

namespace {
void* moduleInstance = nullptr;
}

void PlatSetModuleInstance(void* instance) {
    moduleInstance = instance;
}

void* PlatGetModuleInstance() {
    return moduleInstance;
}

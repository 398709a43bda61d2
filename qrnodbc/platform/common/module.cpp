// The module instance: recorded by the library entry point; string resources on Windows need it.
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

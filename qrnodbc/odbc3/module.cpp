// The ODBC 3 library's module instance, recorded when the library is loaded.
#include "platform/platform.h"

namespace {
__attribute__((constructor)) void AttachModule() {
    // An address inside this module stands for the instance, as in the ANSI library.
    PlatSetModuleInstance(reinterpret_cast<void*>(&AttachModule));
}
}  // namespace

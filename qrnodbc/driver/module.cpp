// Module entry points: DllMain records the module instance; LoadByOrdinal exists only to be exported.
#include "platform/platform.h"

#include <sql.h>

extern "C" {

int SQL_API DllMain(void* instance, unsigned long reason, void* reserved) {
    (void)reserved;
    if (reason == 1) PlatSetModuleInstance(instance);  // process attach
    return 1;
}

void SQL_API LoadByOrdinal() {}

}  // extern "C"

#ifndef _WIN32
namespace {
// Shared objects have no loader-called DllMain; call it once at load with an address inside
// this module standing for the instance.
__attribute__((constructor)) void AttachModule() {
    DllMain(reinterpret_cast<void*>(&DllMain), 1, nullptr);
}
}  // namespace
#endif

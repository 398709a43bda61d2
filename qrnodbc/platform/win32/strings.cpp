// String resources by id from the module's resource table.
#include "platform/platform.h"

#include <windows.h>

int PlatLoadString(int id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    HINSTANCE instance = static_cast<HINSTANCE>(PlatGetModuleInstance());
    return LoadStringA(instance, static_cast<UINT>(id), buffer, bufferMax);
}

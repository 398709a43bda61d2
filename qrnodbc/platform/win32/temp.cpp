// The temporary directory and unique temporary file names from GetTempPathA/GetTempFileNameA.
#include "platform/platform.h"

#include <cstring>
#include <windows.h>

char PlatPathSeparator() {
    return '\\';
}

bool PlatTempDir(char* out, size_t outMax) {
    if (!out || outMax == 0 || outMax > 0xFFFFFFFFu) return false;
    DWORD length = GetTempPathA(static_cast<DWORD>(outMax), out);
    return length > 0 && length < outMax;
}

bool PlatTempFileName(const char* dir, const char* prefix, char* out, size_t outMax) {
    if (!dir || !out || outMax == 0) return false;
    char name[MAX_PATH];
    if (!GetTempFileNameA(dir, prefix ? prefix : "", 0, name)) return false;
    size_t length = strlen(name);
    if (length >= outMax) {
        DeleteFileA(name);  // the system created it; a name the caller cannot hold is of no use
        return false;
    }
    memcpy(out, name, length + 1);
    return true;
}

// Directory search by wildcard through FindFirstFileA/FindNextFileA.
#include "platform/platform.h"

#include <cstring>
#include <windows.h>

// Lists the directory entries that match a wildcard, one name per call. PlatFindFirst starts the
// system search and returns a record with its handle plus the first name, PlatFindNext moves on
// until it returns false, and PlatFindClose ends the search. Both lookups pass over entries that
// Deliver refuses.
void PlatWin32SetFileError(int error);

struct PlatFindRec {
    HANDLE Handle;
};

namespace {

// Copies the found name when it is a real entry that fits; false otherwise.
bool Deliver(const WIN32_FIND_DATAA& data, char* name, size_t nameMax) {
    if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0) return false;
    size_t length = strlen(data.cFileName);
    // The NUL needs a place too: with nameMax 13, a 12-character name fits and a 13-character one
    // is skipped.
    if (length >= nameMax) return false;
    memcpy(name, data.cFileName, length + 1);
    return true;
}

}  // namespace

PLAT_FIND PlatFindFirst(const char* pattern, char* name, size_t nameMax) {
    if (!pattern || !name || nameMax == 0) {
        PlatWin32SetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    if (strlen(pattern) >= MAX_PATH) {
        PlatWin32SetFileError(PLAT_ERR_NAME_TOO_LONG);
        return nullptr;
    }
    WIN32_FIND_DATAA data;
    HANDLE handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) {
        PlatWin32SetFileError(PLAT_ERR_NOT_FOUND);
        return nullptr;
    }
    while (!Deliver(data, name, nameMax)) {
        if (!FindNextFileA(handle, &data)) {
            // The caller gets no record to close, so the search handle must be closed here.
            FindClose(handle);
            PlatWin32SetFileError(PLAT_ERR_NOT_FOUND);
            return nullptr;
        }
    }
    PlatFindRec* find = static_cast<PlatFindRec*>(PlatAlloc(sizeof(PlatFindRec)));
    if (!find) {
        FindClose(handle);
        PlatWin32SetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    find->Handle = handle;
    return find;
}

// False records no error code, and the search stays open until PlatFindClose.
bool PlatFindNext(PLAT_FIND find, char* name, size_t nameMax) {
    if (!find || !name || nameMax == 0) return false;
    WIN32_FIND_DATAA data;
    do {
        if (!FindNextFileA(find->Handle, &data)) return false;
    } while (!Deliver(data, name, nameMax));
    return true;
}

void PlatFindClose(PLAT_FIND find) {
    if (!find) return;
    FindClose(find->Handle);
    PlatFree(find);
}

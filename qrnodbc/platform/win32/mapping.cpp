// Read-only mapping of a whole file through CreateFileMappingA/MapViewOfFile. An empty file cannot be
// mapped, so its mapping holds a duplicate of the file handle instead, which keeps the sharing in force.
#include "platform/platform.h"

#include <windows.h>

HANDLE PlatWin32FileHandle(PLAT_FILE file);
void PlatWin32SetFileError(int error);

struct PlatMappingRec {
    HANDLE Mapping;  // the mapping object, or the duplicated file handle of an empty file
    const unsigned char* View;
    size_t Size;
    bool Viewed;
    bool Unmapped;
    bool Closed;
    unsigned char Empty;  // the base handed out for an empty file
};

namespace {

void Release(PlatMappingRec* mapping) {
    if (mapping->Size > 0 && mapping->View) UnmapViewOfFile(mapping->View);
    if (mapping->Mapping) CloseHandle(mapping->Mapping);
    PlatFree(mapping);
}

}  // namespace

PLAT_MAPPING PlatMappingCreate(PLAT_FILE file) {
    HANDLE handle = PlatWin32FileHandle(file);
    LARGE_INTEGER length;
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &length) || length.QuadPart < 0 ||
        static_cast<unsigned long long>(length.QuadPart) > static_cast<size_t>(-1)) {
        PlatWin32SetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    PlatMappingRec* mapping = static_cast<PlatMappingRec*>(PlatAlloc(sizeof(PlatMappingRec)));
    if (!mapping) {
        PlatWin32SetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    mapping->Size = static_cast<size_t>(length.QuadPart);
    if (mapping->Size == 0) {
        HANDLE process = GetCurrentProcess();
        if (!DuplicateHandle(process, handle, process, &mapping->Mapping, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            mapping->Mapping = nullptr;
        }
    } else {
        mapping->Mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    }
    if (!mapping->Mapping) {
        PlatWin32SetFileError(PLAT_ERR_OTHER);
        PlatFree(mapping);
        return nullptr;
    }
    return mapping;
}

const unsigned char* PlatMappingView(PLAT_MAPPING mapping, size_t* size) {
    if (size) *size = 0;
    if (!mapping || mapping->Closed || mapping->Unmapped) return nullptr;
    if (!mapping->View) {
        if (mapping->Size == 0) {
            mapping->View = &mapping->Empty;
        } else {
            mapping->View = static_cast<const unsigned char*>(MapViewOfFile(mapping->Mapping, FILE_MAP_READ, 0, 0, 0));
            if (!mapping->View) return nullptr;
        }
    }
    mapping->Viewed = true;
    if (size) *size = mapping->Size;
    return mapping->View;
}

bool PlatMappingUnmapView(PLAT_MAPPING mapping, const void* view) {
    if (!mapping || !mapping->Viewed || mapping->Unmapped || view != mapping->View) return false;
    if (mapping->Size > 0) UnmapViewOfFile(mapping->View);
    mapping->View = nullptr;
    mapping->Unmapped = true;
    if (mapping->Closed) Release(mapping);
    return true;
}

bool PlatMappingClose(PLAT_MAPPING mapping) {
    if (!mapping || mapping->Closed) return false;
    mapping->Closed = true;
    if (!mapping->Viewed || mapping->Unmapped) Release(mapping);
    return true;
}

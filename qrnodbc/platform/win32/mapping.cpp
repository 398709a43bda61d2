// Read-only mapping of a whole file through CreateFileMappingA/MapViewOfFile. Every mapping also holds
// a duplicate of the file handle: some systems let a mapped file's sharing lapse (and the file be
// deleted) once the last file handle closes, and an empty file cannot be mapped at all.
#include "platform/platform.h"
#include "platform/common/held.h"

#include <windows.h>

HANDLE PlatWin32FileHandle(PLAT_FILE file);
void PlatWin32SetFileError(int error);

struct PlatMappingRec {
    HANDLE File;     // duplicate of the file handle, keeping the file's sharing in force
    HANDLE Mapping;  // the mapping object; null for an empty file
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
    if (mapping->File) CloseHandle(mapping->File);
    PlatFree(mapping);
}

}  // namespace

PLAT_MAPPING PlatMappingCreate(PLAT_FILE file) {
    HANDLE handle = PlatWin32FileHandle(file);
    LARGE_INTEGER length;
    if (handle == INVALID_HANDLE_VALUE || !PlatHeldWriteOut(file) || !GetFileSizeEx(handle, &length) || length.QuadPart < 0 ||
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
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle, process, &mapping->File, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        mapping->File = nullptr;
    }
    if (mapping->File && mapping->Size > 0) {
        mapping->Mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    }
    if (!mapping->File || (mapping->Size > 0 && !mapping->Mapping)) {
        PlatWin32SetFileError(PLAT_ERR_OTHER);
        Release(mapping);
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

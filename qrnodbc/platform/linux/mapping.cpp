// Read-only mapping of a whole file. The mapping holds its own descriptor of the file, so the
// file's sharing stays in force after the caller closes its handle, until mapping and view are both gone.
#include "platform/platform.h"
#include "file_internal.h"
#include "platform/common/held.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlatMappingRec {
    int Fd;
    unsigned char* Base;  // null for an empty file
    size_t Size;
    bool Viewed;
    bool Unmapped;
    bool Closed;
    unsigned char Empty;  // the base handed out for an empty file
};

namespace {

void Release(PlatMappingRec* mapping) {
    if (mapping->Base) munmap(mapping->Base, mapping->Size);
    close(mapping->Fd);
    PlatFree(mapping);
}

}  // namespace

PLAT_MAPPING PlatMappingCreate(PLAT_FILE file) {
    if (!file || !PlatHeldWriteOut(file)) {
        PlatSetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    int fd = fcntl(file->Fd, F_DUPFD_CLOEXEC, 0);  // the same open, so the same sharing locks
    if (fd < 0) {
        PlatSetFileError(PlatErrorFromErrno(errno));
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        PlatSetFileError(PlatErrorFromErrno(errno));
        close(fd);
        return nullptr;
    }
    PlatMappingRec* mapping = static_cast<PlatMappingRec*>(PlatAlloc(sizeof(PlatMappingRec)));
    if (!mapping) {
        PlatSetFileError(PLAT_ERR_OTHER);
        close(fd);
        return nullptr;
    }
    mapping->Fd = fd;
    mapping->Size = static_cast<size_t>(info.st_size);
    if (mapping->Size > 0) {
        void* base = mmap(nullptr, mapping->Size, PROT_READ, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            PlatSetFileError(PlatErrorFromErrno(errno));
            close(fd);
            PlatFree(mapping);
            return nullptr;
        }
        mapping->Base = static_cast<unsigned char*>(base);
    }
    PlatShareMarkMapped(fd);
    return mapping;
}

const unsigned char* PlatMappingView(PLAT_MAPPING mapping, size_t* size) {
    if (size) *size = 0;
    if (!mapping || mapping->Closed || mapping->Unmapped) return nullptr;
    mapping->Viewed = true;
    if (size) *size = mapping->Size;
    return mapping->Base ? mapping->Base : &mapping->Empty;
}

bool PlatMappingUnmapView(PLAT_MAPPING mapping, const void* view) {
    if (!mapping || !mapping->Viewed || mapping->Unmapped) return false;
    if (view != (mapping->Base ? mapping->Base : &mapping->Empty)) return false;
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

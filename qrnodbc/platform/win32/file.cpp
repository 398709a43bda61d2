// Files opened with an access and a sharing mode through CreateFileA; the system enforces the sharing.
#include "platform/platform.h"
#include "platform/common/held.h"

#include <cstring>
#include <windows.h>

// Ties a system handle to a slot for writes held in memory, and turns failures into portable codes
// kept per thread. Reading, writing, sizing, cutting, flushing and closing first send held writes
// to the system through PlatHeldWriteOut, so the system's file is current before it is used.
// PlatHeldSlot and PlatRawWriteAt serve the held-write side: the slot is reached by address, and a
// write at an offset leaves the file pointer where it was. Copy, delete and replace work on paths
// and know nothing of held writes.
struct PlatFileRec {
    HANDLE Handle;
    PlatHeld* Held;  // writes held in memory (platform/common/held.cpp), or null
};

// The mapping code needs the handle behind a file.
HANDLE PlatWin32FileHandle(PLAT_FILE file) {
    // PlatMappingCreate tests for INVALID_HANDLE_VALUE first, so a null file is refused there
    // without being dereferenced.
    return file ? file->Handle : INVALID_HANDLE_VALUE;
}

namespace {

// Meaningful only right after a failure, on the thread that failed: a successful open, copy,
// delete or replace resets it, while a successful read, write or seek leaves the old code
// standing.
thread_local int lastFileError = PLAT_ERR_NONE;

int ErrorFromSystem(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return PLAT_ERR_NOT_FOUND;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Another user's mapping blocks a cut or replace only while it lasts, so it counts as a
    // sharing conflict.
    case ERROR_USER_MAPPED_FILE:
        return PLAT_ERR_SHARING;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return PLAT_ERR_EXISTS;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return PLAT_ERR_ACCESS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return PLAT_ERR_NAME_TOO_LONG;
    default:
        return PLAT_ERR_OTHER;
    }
}

bool Fail(int error) {
    lastFileError = error;
    return false;
}

// Call directly after the failing system call, since another call in between may change
// GetLastError.
bool FailSystem() {
    return Fail(ErrorFromSystem(GetLastError()));
}

// Leaves room for the terminating NUL: with MAX_PATH at 260, 259 characters pass and 260 do not.
// Null fails too, so callers test for null separately to pick the error code.
bool PathFits(const char* path) {
    return path && strlen(path) < MAX_PATH;
}

}  // namespace

void PlatWin32SetFileError(int error) {
    lastFileError = error;
}

void PlatNoteFileError(int error) {
    lastFileError = error;
}

PlatHeld** PlatHeldSlot(PLAT_FILE file) {
    return &file->Held;
}

bool PlatRawWriteAt(PLAT_FILE file, int64_t offset, const void* buffer, uint32_t count) {
    // A write at an offset moves the file pointer of a synchronous handle: it is put back, since
    // held writes go out in front of reads and writes that go by the pointer.
    LARGE_INTEGER zero = {};
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file->Handle, zero, &position, FILE_CURRENT)) return FailSystem();
    OVERLAPPED at = {};
    // The offset is split into two halves: 0x100000002 gives Offset 2 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD put = 0;
    BOOL written = WriteFile(file->Handle, buffer, count, &put, &at);
    // Saved now, because restoring the pointer may overwrite the write's error.
    DWORD error = GetLastError();
    if (!SetFilePointerEx(file->Handle, position, nullptr, FILE_BEGIN)) return FailSystem();
    if (!written) return Fail(ErrorFromSystem(error));
    if (put != count) return Fail(PLAT_ERR_OTHER);
    return true;
}

int PlatLastFileError() {
    return lastFileError;
}

PLAT_FILE PlatFileOpen(const char* path, int access, int share, int disposition, int flags) {
    if (!path) {
        Fail(PLAT_ERR_OTHER);
        return nullptr;
    }
    if (!PathFits(path)) {
        Fail(PLAT_ERR_NAME_TOO_LONG);
        return nullptr;
    }
    DWORD desired = 0;
    if (access & PLAT_ACCESS_READ) desired |= GENERIC_READ;
    if (access & PLAT_ACCESS_WRITE) desired |= GENERIC_WRITE;
    DWORD shareMode = 0;
    if (share & PLAT_SHARE_READ) shareMode |= FILE_SHARE_READ;
    if (share & PLAT_SHARE_WRITE) shareMode |= FILE_SHARE_WRITE;
    DWORD how;
    switch (disposition) {
    case PLAT_OPEN_EXISTING: how = OPEN_EXISTING; break;
    case PLAT_CREATE_ALWAYS: how = CREATE_ALWAYS; break;
    case PLAT_CREATE_NEW: how = CREATE_NEW; break;
    case PLAT_OPEN_ALWAYS: how = OPEN_ALWAYS; break;
    default:
        Fail(PLAT_ERR_OTHER);
        return nullptr;
    }
    SECURITY_ATTRIBUTES security = {};
    security.nLength = sizeof security;
    security.bInheritHandle = (flags & PLAT_FLAG_INHERIT) ? TRUE : FALSE;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (flags & PLAT_FLAG_SEQUENTIAL) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE handle = CreateFileA(path, desired, shareMode, &security, how, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        FailSystem();
        return nullptr;
    }
    PlatFileRec* file = static_cast<PlatFileRec*>(PlatAlloc(sizeof(PlatFileRec)));
    if (!file) {
        CloseHandle(handle);
        Fail(PLAT_ERR_OTHER);
        return nullptr;
    }
    // Held needs no assignment: PlatAlloc hands out zero-filled memory, so it starts null.
    file->Handle = handle;
    lastFileError = PLAT_ERR_NONE;
    return file;
}

// Held writes need the open handle, so they go out before it is closed. A failed write-out does
// not stop the release: file is gone whatever the result.
bool PlatFileClose(PLAT_FILE file) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    bool written = PlatHeldWriteOut(file);
    PlatHeldRelease(file);
    BOOL ok = CloseHandle(file->Handle);
    PlatFree(file);
    if (!ok) return FailSystem();
    return written;
}

bool PlatFileRead(PLAT_FILE file, void* buffer, uint32_t count, uint32_t* done) {
    // Cleared first, so a failed read reports 0 bytes. Success with 0 bytes means the end of the
    // file.
    if (done) *done = 0;
    if (!file) return Fail(PLAT_ERR_OTHER);
    if (!PlatHeldWriteOut(file)) return false;
    DWORD got = 0;
    if (!ReadFile(file->Handle, buffer, count, &got, nullptr)) return FailSystem();
    if (done) *done = got;
    return true;
}

bool PlatFileWrite(PLAT_FILE file, const void* buffer, uint32_t count) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    // Earlier held writes go first, so where both cover the same bytes this later one wins.
    if (!PlatHeldWriteOut(file)) return false;
    DWORD put = 0;
    if (!WriteFile(file->Handle, buffer, count, &put, nullptr)) return FailSystem();
    if (put != count) return Fail(PLAT_ERR_OTHER);
    return true;
}

bool PlatFileSeek(PLAT_FILE file, int64_t offset, int whence, int64_t* newPos) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    DWORD method = whence == PLAT_SEEK_SET ? FILE_BEGIN : whence == PLAT_SEEK_CUR ? FILE_CURRENT : FILE_END;
    // The line above maps an unknown whence to FILE_END; this check refuses it before the pointer
    // moves.
    if (whence < PLAT_SEEK_SET || whence > PLAT_SEEK_END) return Fail(PLAT_ERR_OTHER);
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file->Handle, distance, &position, method)) return FailSystem();
    if (newPos) *newPos = position.QuadPart;
    return true;
}

// Cuts or extends the file at the current pointer. A held write sent out after the cut could grow
// the file again, so it goes first; PlatRawWriteAt restores the pointer, so the cut stays in
// place.
bool PlatFileSetEnd(PLAT_FILE file) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    if (!PlatHeldWriteOut(file)) return false;
    return SetEndOfFile(file->Handle) ? true : FailSystem();
}

bool PlatFileFlush(PLAT_FILE file) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    if (!PlatHeldWriteOut(file)) return false;
    return FlushFileBuffers(file->Handle) ? true : FailSystem();
}

// Hands held writes to the system without waiting for the disk; a failure is not returned.
void PlatFileStartFlush(PLAT_FILE file) {
    if (file) PlatHeldWriteOut(file);
}

bool PlatFileSize(PLAT_FILE file, int64_t* size) {
    if (!file || !size) return Fail(PLAT_ERR_OTHER);
    // Held writes may reach past the system's end of file, which would make the size too small.
    if (!PlatHeldWriteOut(file)) return false;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file->Handle, &length)) return FailSystem();
    *size = length.QuadPart;
    return true;
}

bool PlatFileCopy(const char* from, const char* to, bool failIfExists) {
    if (!PathFits(from) || !PathFits(to)) return Fail(from && to ? PLAT_ERR_NAME_TOO_LONG : PLAT_ERR_OTHER);
    if (!CopyFileA(from, to, failIfExists ? TRUE : FALSE)) return FailSystem();
    lastFileError = PLAT_ERR_NONE;
    return true;
}

bool PlatFileDelete(const char* path) {
    if (!PathFits(path)) return Fail(path ? PLAT_ERR_NAME_TOO_LONG : PLAT_ERR_OTHER);
    // A missing file fails with PLAT_ERR_NOT_FOUND, which QrnDeleteFiles accepts as already gone.
    if (!DeleteFileA(path)) return FailSystem();
    lastFileError = PLAT_ERR_NONE;
    return true;
}

// True for a directory as well; false whenever the attributes cannot be read, and the last error
// stays unchanged.
bool PlatFileExists(const char* path) {
    return PathFits(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool PlatFileReplace(const char* from, const char* to) {
    if (!PathFits(from) || !PathFits(to)) return Fail(from && to ? PLAT_ERR_NAME_TOO_LONG : PLAT_ERR_OTHER);
    // Refused by the system while the target is open or mapped anywhere.
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return FailSystem();
    lastFileError = PLAT_ERR_NONE;
    return true;
}

bool PlatDirFlush(const char* directory) {
    // Directory entries cannot be flushed through a handle here; the renames are written through.
    if (!directory) return Fail(PLAT_ERR_OTHER);
    return true;
}

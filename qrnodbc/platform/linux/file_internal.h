// Shared pieces of the Linux file implementation: the file record, name resolution and sharing locks.
#ifndef QRN_PLATFORM_LINUX_FILE_INTERNAL_H
#define QRN_PLATFORM_LINUX_FILE_INTERNAL_H

#include <cstddef>
#include <sys/types.h>

struct PlatHeld;

struct PlatFileRec {
    int Fd;
    int Access;      // PLAT_ACCESS_*
    int Share;       // PLAT_SHARE_*
    PlatHeld* Held;  // writes held in memory (platform/common/held.cpp), or null
};

// Room for any path the platform accepts, the NUL included.
const size_t PLAT_PATH_MAX = 4096;

// Records why the last file operation of this thread failed.
void PlatSetFileError(int error);
// The PLAT_ERR_* for an errno value.
int PlatErrorFromErrno(int error);

// Finds the entry that path names: the exact name when it exists, else the
// first (in byte order) entry of its directory equal to the last component
// without regard to ASCII case. True with the name in out when one exists;
// false with *error set (PLAT_ERR_NOT_FOUND, or PLAT_ERR_NAME_TOO_LONG when out
// is too small). A path with no entry leaves path itself in out (when it fits).
bool PlatResolveName(const char* path, char* out, size_t outMax, int* error);

// ASCII case-insensitive equality of two names.
bool PlatNamesEqualNoCase(const char* a, const char* b);

// Checks the sharing of a new descriptor against every other open of the file
// and, when allowed, takes the locks that announce its access and sharing.
// With truncate set the file is also cut to length 0 while the check holds,
// refused when another open has it mapped. Returns a PLAT_ERR_* code.
int PlatShareAcquire(int fd, int access, int share, bool truncate);

// Marks the descriptor's file as mapped, so others cannot cut it short.
void PlatShareMarkMapped(int fd);
// True when another open of the file holds a mapping of it.
bool PlatShareOthersMapped(int fd);

// Deletes the file at path (already resolved) unless another open of it exists.
// Returns a PLAT_ERR_* code.
int PlatShareDelete(const char* path);

// Renames from over to (both resolved) unless another open of to exists.
// Returns a PLAT_ERR_* code.
int PlatShareReplace(const char* from, const char* to);

// One byte of an open-file-description lock at offset: type F_RDLCK takes it shared, F_UNLCK
// lets it go (retried on EINTR). True when done.
bool PlatLockByte(int fd, off_t offset, short type);
// True when another open holds the byte at offset (a test of write type sees every shared lock).
bool PlatLockHeldByOther(int fd, off_t offset);
// The exclusive whole-descriptor guard under which a lock is tested and taken (flock, which works
// whatever the descriptor's access mode).
bool PlatLockGuardOn(int fd);
void PlatLockGuardOff(int fd);

#endif

/* Preloaded library for the crash tests: counts the calls that change files and kills the process, or
 * makes growing writes fail as on a full disk, at a chosen call.
 *
 * Counting is off until the program calls QrnCrashEnable(1) (looked up with dlsym), so the driver
 * manager's own set-up writes are not counted; QrnCrashCount and QrnCrashGrowthCount tell the
 * program how many calls it made. The environment picks what happens:
 *   QRN_CRASH_AT=N     SIGKILL just before the N-th counted call (0 or unset: never)
 *   QRN_FULL_AT=N      from the N-th counted growing write on, every write that would grow a file
 *                      fails with ENOSPC and writes nothing (0 or unset: never); overwrites inside
 *                      a file, truncation, renames and flushes still work, as on a full disk
 *   QRN_SYNC_FAIL=1    every counted flush (fsync, fdatasync, msync) fails with EIO and flushes
 *                      nothing, as on a disk that has stopped taking writes
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_int g_enabled;
static atomic_long g_calls;
static atomic_long g_growths;
static long g_crashAt;
static long g_fullAt;
static long g_syncFail;
static int g_ready;

static long EnvNumber(const char* name)
{
    const char* text = getenv(name);
    return text != NULL ? atol(text) : 0;
}

static void Setup(void)
{
    if (g_ready) return;
    g_crashAt = EnvNumber("QRN_CRASH_AT");
    g_fullAt = EnvNumber("QRN_FULL_AT");
    g_syncFail = EnvNumber("QRN_SYNC_FAIL");
    g_ready = 1;
}

/* The real function behind an intercepted name. */
static void* Real(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (f == NULL) abort();
    return f;
}

#define REAL(name)                        \
    static __typeof__(&name) real = NULL; \
    if (real == NULL) real = (__typeof__(&name))Real(#name)

/* One counted file-changing call: dies here when it is the chosen one. */
static void Count(void)
{
    if (!atomic_load(&g_enabled)) return;
    Setup();
    long n = atomic_fetch_add(&g_calls, 1) + 1;
    if (g_crashAt > 0 && n == g_crashAt) {
        kill(getpid(), SIGKILL);
        for (;;) pause();
    }
}

/* Whether a write of count bytes at offset on fd must fail because the disk is full. */
static int FullDisk(int fd, off_t offset, size_t count)
{
    if (!atomic_load(&g_enabled) || count == 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (offset < 0) offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset + (off_t)count <= st.st_size) return 0;
    Setup();
    long n = atomic_fetch_add(&g_growths, 1) + 1;
    if (g_fullAt > 0 && n >= g_fullAt) {
        errno = ENOSPC;
        return 1;
    }
    return 0;
}

/* Whether a counted flush must fail. */
static int FailingSync(void)
{
    if (!atomic_load(&g_enabled)) return 0;
    Setup();
    if (!g_syncFail) return 0;
    errno = EIO;
    return 1;
}

static int Creates(int flags)
{
    return (flags & (O_CREAT | O_TRUNC)) != 0;
}

__attribute__((visibility("default"))) void QrnCrashEnable(int on)
{
    atomic_store(&g_enabled, on);
}

__attribute__((visibility("default"))) long QrnCrashCount(void)
{
    return atomic_load(&g_calls);
}

__attribute__((visibility("default"))) long QrnCrashGrowthCount(void)
{
    return atomic_load(&g_growths);
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    REAL(write);
    if (fd > 2) {
        Count();
        if (FullDisk(fd, -1, count)) return -1;
    }
    return real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    REAL(pwrite);
    Count();
    if (FullDisk(fd, offset, count)) return -1;
    return real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset)
{
    REAL(pwrite64);
    Count();
    if (FullDisk(fd, offset, count)) return -1;
    return real(fd, buffer, count, offset);
}

static size_t IovBytes(const struct iovec* iov, int n)
{
    size_t total = 0;
    for (int i = 0; i < n; i++) total += iov[i].iov_len;
    return total;
}

ssize_t writev(int fd, const struct iovec* iov, int n)
{
    REAL(writev);
    if (fd > 2) {
        Count();
        if (FullDisk(fd, -1, IovBytes(iov, n))) return -1;
    }
    return real(fd, iov, n);
}

ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t offset)
{
    REAL(pwritev);
    Count();
    if (FullDisk(fd, offset, IovBytes(iov, n))) return -1;
    return real(fd, iov, n, offset);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int n, off_t offset)
{
    REAL(pwritev64);
    Count();
    if (FullDisk(fd, offset, IovBytes(iov, n))) return -1;
    return real(fd, iov, n, offset);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags)
{
    REAL(copy_file_range);
    Count();
    if (FullDisk(out, outOffset != NULL ? *outOffset : -1, count)) return -1;
    return real(in, inOffset, out, outOffset, count, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count)
{
    REAL(sendfile);
    Count();
    if (FullDisk(out, -1, count)) return -1;
    return real(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off_t* offset, size_t count)
{
    REAL(sendfile64);
    Count();
    if (FullDisk(out, -1, count)) return -1;
    return real(out, in, offset, count);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    REAL(fallocate);
    Count();
    if (FullDisk(fd, offset, (size_t)length)) return -1;
    return real(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length)
{
    REAL(posix_fallocate);
    Count();
    if (FullDisk(fd, offset, (size_t)length)) return ENOSPC;
    return real(fd, offset, length);
}

int ftruncate(int fd, off_t length)
{
    REAL(ftruncate);
    Count();
    return real(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    REAL(ftruncate64);
    Count();
    return real(fd, length);
}

int truncate(const char* path, off_t length)
{
    REAL(truncate);
    Count();
    return real(path, length);
}

int fsync(int fd)
{
    REAL(fsync);
    Count();
    if (FailingSync()) return -1;
    return real(fd);
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    Count();
    if (FailingSync()) return -1;
    return real(fd);
}

int sync_file_range(int fd, off_t offset, off_t count, unsigned flags)
{
    REAL(sync_file_range);
    Count();
    return real(fd, offset, count, flags);
}

int msync(void* address, size_t length, int flags)
{
    REAL(msync);
    Count();
    if (FailingSync()) return -1;
    return real(address, length, flags);
}

int rename(const char* from, const char* to)
{
    REAL(rename);
    Count();
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    REAL(renameat);
    Count();
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    REAL(renameat2);
    Count();
    return real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    REAL(unlink);
    Count();
    return real(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    REAL(unlinkat);
    Count();
    return real(dir, path, flags);
}

int remove(const char* path)
{
    REAL(remove);
    Count();
    return real(path);
}

int mkdir(const char* path, mode_t mode)
{
    REAL(mkdir);
    Count();
    return real(path, mode);
}

int rmdir(const char* path)
{
    REAL(rmdir);
    Count();
    return real(path);
}

/* The mode argument of an open exists only when the file may be created. */
#define OPEN_MODE(flags, mode)                                  \
    mode_t mode = 0;                                            \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                      \
        va_list args;                                           \
        va_start(args, flags);                                  \
        mode = (mode_t)va_arg(args, int);                       \
        va_end(args);                                           \
    }

int open(const char* path, int flags, ...)
{
    REAL(open);
    OPEN_MODE(flags, mode);
    if (Creates(flags)) Count();
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    REAL(open64);
    OPEN_MODE(flags, mode);
    if (Creates(flags)) Count();
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    REAL(openat);
    OPEN_MODE(flags, mode);
    if (Creates(flags)) Count();
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    REAL(openat64);
    OPEN_MODE(flags, mode);
    if (Creates(flags)) Count();
    return real(dir, path, flags, mode);
}

/* The fortified forms the compiler emits for open calls without a mode. */
int __open_2(const char* path, int flags)
{
    REAL(__open_2);
    if (Creates(flags)) Count();
    return real(path, flags);
}

int __open64_2(const char* path, int flags)
{
    REAL(__open64_2);
    if (Creates(flags)) Count();
    return real(path, flags);
}

int __openat_2(int dir, const char* path, int flags)
{
    REAL(__openat_2);
    if (Creates(flags)) Count();
    return real(dir, path, flags);
}

int creat(const char* path, mode_t mode)
{
    REAL(creat);
    Count();
    return real(path, mode);
}

int creat64(const char* path, mode_t mode)
{
    REAL(creat64);
    Count();
    return real(path, mode);
}

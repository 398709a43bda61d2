/* Preloaded library for the crash tests: counts the calls that change files and kills the process, or
 * makes growing writes fail as on a full disk, at a chosen call, or records every such call.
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
 *   QRN_RECORD=FILE    every counted call that succeeded is appended to FILE, for the power-loss
 *                      tests to replay: one line each, and for a write the bytes written after it:
 *                        W INODE OFFSET LENGTH PATH  (then LENGTH bytes)   T INODE LENGTH PATH
 *                        S INODE PATH (a file's flush)  D PATH (a directory's flush)
 *                        C INODE PATH (a new file)  R FROM TO  U PATH  N TEXT (QrnCrashNote)
 *                        X CALL (a call the log cannot describe)
 *                      Paths are absolute.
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
#include <stdio.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_int g_enabled;
static atomic_long g_calls;
static atomic_long g_growths;
static long g_crashAt;
static long g_fullAt;
static long g_syncFail;
static int g_ready;
static int g_logFd = -1;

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
    const char* log = getenv("QRN_RECORD");
    if (log != NULL && *log != '\0') {
        int (*realOpen)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
        if (realOpen != NULL) g_logFd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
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

/* Whether calls are being recorded just now. */
static int Recording(void)
{
    if (!atomic_load(&g_enabled)) return 0;
    Setup();
    return g_logFd >= 0;
}

static void LogBytes(const void* data, size_t count)
{
    static __typeof__(&write) realWrite = NULL;
    if (realWrite == NULL) realWrite = (__typeof__(&write))Real("write");
    const char* p = (const char*)data;
    while (count > 0) {
        ssize_t put = realWrite(g_logFd, p, count);
        if (put <= 0) abort();  /* a log with a hole would replay wrong */
        p += put;
        count -= (size_t)put;
    }
}

/* One log line (without its newline) and the bytes that follow it. */
static void LogRecord(const char* line, const void* data, size_t count)
{
    char buffer[8192 + 64];
    size_t n = strlen(line);
    if (n > 8192) abort();
    memcpy(buffer, line, n);
    buffer[n++] = '\n';
    if (count > 0 && count <= sizeof buffer - n) {
        memcpy(buffer + n, data, count);
        LogBytes(buffer, n + count);
        return;
    }
    LogBytes(buffer, n);
    if (count > 0) LogBytes(data, count);
}

/* The absolute path of a descriptor's file. */
static void FdPath(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

/* The absolute form of a path relative to dir (AT_FDCWD: the working directory). */
static void AbsolutePath(int dir, const char* path, char* out, size_t size)
{
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[4096];
    if (dir == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) base[0] = '\0';
    } else {
        FdPath(dir, base, sizeof base);
    }
    snprintf(out, size, "%s/%s", base, path);
}

static unsigned long long Inode(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? (unsigned long long)st.st_ino : 0;
}

/* Where a write without an offset lands: the end for an append, else the file position. */
static off_t WriteOffset(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND)) {
        struct stat st;
        return fstat(fd, &st) == 0 ? st.st_size : -1;
    }
    return lseek(fd, 0, SEEK_CUR);
}

static void LogWrite(int fd, off_t offset, const void* data, ssize_t written)
{
    if (written <= 0 || offset < 0) return;
    char path[4096], line[4200];
    FdPath(fd, path, sizeof path);
    snprintf(line, sizeof line, "W %llu %lld %lld %s", Inode(fd), (long long)offset, (long long)written, path);
    LogRecord(line, data, (size_t)written);
}

static void LogWriteVector(int fd, off_t offset, const struct iovec* iov, int n, ssize_t written)
{
    if (written <= 0 || offset < 0) return;
    char* data = (char*)malloc((size_t)written);
    if (data == NULL) abort();
    size_t at = 0;
    for (int i = 0; i < n && at < (size_t)written; i++) {
        size_t part = iov[i].iov_len < (size_t)written - at ? iov[i].iov_len : (size_t)written - at;
        memcpy(data + at, iov[i].iov_base, part);
        at += part;
    }
    LogWrite(fd, offset, data, written);
    free(data);
}

static void LogTruncate(int fd, off_t length)
{
    char path[4096], line[4200];
    FdPath(fd, path, sizeof path);
    snprintf(line, sizeof line, "T %llu %lld %s", Inode(fd), (long long)length, path);
    LogRecord(line, NULL, 0);
}

static void LogSync(int fd)
{
    char path[4096], line[4200];
    FdPath(fd, path, sizeof path);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        snprintf(line, sizeof line, "D %s", path);
    else
        snprintf(line, sizeof line, "S %llu %s", Inode(fd), path);
    LogRecord(line, NULL, 0);
}

static void LogPath(char kind, int dir, const char* path)
{
    char full[4096], line[4200];
    AbsolutePath(dir, path, full, sizeof full);
    snprintf(line, sizeof line, "%c %s", kind, full);
    LogRecord(line, NULL, 0);
}

static void LogRename(int fromDir, const char* from, int toDir, const char* to)
{
    char a[4096], b[4096], line[8200];
    AbsolutePath(fromDir, from, a, sizeof a);
    AbsolutePath(toDir, to, b, sizeof b);
    snprintf(line, sizeof line, "R %s %s", a, b);
    LogRecord(line, NULL, 0);
}

static void LogUnknown(const char* call)
{
    char line[128];
    snprintf(line, sizeof line, "X %s", call);
    LogRecord(line, NULL, 0);
}

/* Before an open: whether it may create the file and the file is not there yet. */
static int WillCreate(int dir, const char* path, int flags)
{
    if (!(flags & O_CREAT) || !Recording()) return 0;
    struct stat st;
    return fstatat(dir, path, &st, 0) != 0;
}

/* After an open: a new file, or an existing one cut to nothing. */
static void LogOpen(int dir, const char* path, int flags, int created, int fd)
{
    if (fd < 0 || !Recording()) return;
    if (created) {
        char full[4096], line[4200];
        AbsolutePath(dir, path, full, sizeof full);
        snprintf(line, sizeof line, "C %llu %s", Inode(fd), full);
        LogRecord(line, NULL, 0);
    } else if (flags & O_TRUNC) {
        LogTruncate(fd, 0);
    }
}

__attribute__((visibility("default"))) void QrnCrashNote(const char* text)
{
    if (g_logFd < 0) {
        Setup();
        if (g_logFd < 0) return;
    }
    char line[1024];
    snprintf(line, sizeof line, "N %s", text);
    LogRecord(line, NULL, 0);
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
    if (fd <= 2) return real(fd, buffer, count);
    Count();
    if (FullDisk(fd, -1, count)) return -1;
    off_t at = Recording() ? WriteOffset(fd) : -1;
    ssize_t put = real(fd, buffer, count);
    if (at >= 0) LogWrite(fd, at, buffer, put);
    return put;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    REAL(pwrite);
    Count();
    if (FullDisk(fd, offset, count)) return -1;
    ssize_t put = real(fd, buffer, count, offset);
    if (Recording()) LogWrite(fd, offset, buffer, put);
    return put;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset)
{
    REAL(pwrite64);
    Count();
    if (FullDisk(fd, offset, count)) return -1;
    ssize_t put = real(fd, buffer, count, offset);
    if (Recording()) LogWrite(fd, offset, buffer, put);
    return put;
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
    if (fd <= 2) return real(fd, iov, n);
    Count();
    if (FullDisk(fd, -1, IovBytes(iov, n))) return -1;
    off_t at = Recording() ? WriteOffset(fd) : -1;
    ssize_t put = real(fd, iov, n);
    if (at >= 0) LogWriteVector(fd, at, iov, n, put);
    return put;
}

ssize_t pwritev(int fd, const struct iovec* iov, int n, off_t offset)
{
    REAL(pwritev);
    Count();
    if (FullDisk(fd, offset, IovBytes(iov, n))) return -1;
    ssize_t put = real(fd, iov, n, offset);
    if (Recording()) LogWriteVector(fd, offset, iov, n, put);
    return put;
}

ssize_t pwritev64(int fd, const struct iovec* iov, int n, off_t offset)
{
    REAL(pwritev64);
    Count();
    if (FullDisk(fd, offset, IovBytes(iov, n))) return -1;
    ssize_t put = real(fd, iov, n, offset);
    if (Recording()) LogWriteVector(fd, offset, iov, n, put);
    return put;
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags)
{
    REAL(copy_file_range);
    Count();
    if (FullDisk(out, outOffset != NULL ? *outOffset : -1, count)) return -1;
    if (Recording()) LogUnknown("copy_file_range");
    return real(in, inOffset, out, outOffset, count, flags);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count)
{
    REAL(sendfile);
    Count();
    if (FullDisk(out, -1, count)) return -1;
    if (Recording()) LogUnknown("sendfile");
    return real(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off_t* offset, size_t count)
{
    REAL(sendfile64);
    Count();
    if (FullDisk(out, -1, count)) return -1;
    if (Recording()) LogUnknown("sendfile");
    return real(out, in, offset, count);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    REAL(fallocate);
    Count();
    if (FullDisk(fd, offset, (size_t)length)) return -1;
    if (Recording()) LogUnknown("fallocate");
    return real(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length)
{
    REAL(posix_fallocate);
    Count();
    if (FullDisk(fd, offset, (size_t)length)) return ENOSPC;
    if (Recording()) LogUnknown("posix_fallocate");
    return real(fd, offset, length);
}

int ftruncate(int fd, off_t length)
{
    REAL(ftruncate);
    Count();
    int rc = real(fd, length);
    if (rc == 0 && Recording()) LogTruncate(fd, length);
    return rc;
}

int ftruncate64(int fd, off_t length)
{
    REAL(ftruncate64);
    Count();
    int rc = real(fd, length);
    if (rc == 0 && Recording()) LogTruncate(fd, length);
    return rc;
}

int truncate(const char* path, off_t length)
{
    REAL(truncate);
    Count();
    if (Recording()) LogUnknown("truncate");
    return real(path, length);
}

int fsync(int fd)
{
    REAL(fsync);
    Count();
    if (FailingSync()) return -1;
    int rc = real(fd);
    if (rc == 0 && Recording()) LogSync(fd);
    return rc;
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    Count();
    if (FailingSync()) return -1;
    int rc = real(fd);
    if (rc == 0 && Recording()) LogSync(fd);
    return rc;
}

/* Starts write-back only: no durability, so nothing to record. */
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
    if (Recording()) LogUnknown("msync");
    return real(address, length, flags);
}

int rename(const char* from, const char* to)
{
    REAL(rename);
    Count();
    int rc = real(from, to);
    if (rc == 0 && Recording()) LogRename(AT_FDCWD, from, AT_FDCWD, to);
    return rc;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    REAL(renameat);
    Count();
    int rc = real(fromDir, from, toDir, to);
    if (rc == 0 && Recording()) LogRename(fromDir, from, toDir, to);
    return rc;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    REAL(renameat2);
    Count();
    int rc = real(fromDir, from, toDir, to, flags);
    if (rc == 0 && Recording()) {
        if (flags != 0)
            LogUnknown("renameat2");
        else
            LogRename(fromDir, from, toDir, to);
    }
    return rc;
}

int unlink(const char* path)
{
    REAL(unlink);
    Count();
    int rc = real(path);
    if (rc == 0 && Recording()) LogPath('U', AT_FDCWD, path);
    return rc;
}

int unlinkat(int dir, const char* path, int flags)
{
    REAL(unlinkat);
    Count();
    int rc = real(dir, path, flags);
    if (rc == 0 && Recording()) {
        if (flags != 0)
            LogUnknown("unlinkat");
        else
            LogPath('U', dir, path);
    }
    return rc;
}

int remove(const char* path)
{
    REAL(remove);
    Count();
    struct stat st;
    int directory = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    int rc = real(path);
    if (rc == 0 && Recording()) {
        if (directory)
            LogUnknown("remove");
        else
            LogPath('U', AT_FDCWD, path);
    }
    return rc;
}

int mkdir(const char* path, mode_t mode)
{
    REAL(mkdir);
    Count();
    if (Recording()) LogUnknown("mkdir");
    return real(path, mode);
}

int rmdir(const char* path)
{
    REAL(rmdir);
    Count();
    if (Recording()) LogUnknown("rmdir");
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

/* An open that may create or cut a file: counted, and recorded with what it did. */
#define COUNTED_OPEN(dir, path, flags, call)             \
    if (!Creates(flags)) return call;                    \
    Count();                                             \
    int created = WillCreate(dir, path, flags);          \
    int fd = call;                                       \
    LogOpen(dir, path, flags, created, fd);              \
    return fd

int open(const char* path, int flags, ...)
{
    REAL(open);
    OPEN_MODE(flags, mode);
    COUNTED_OPEN(AT_FDCWD, path, flags, real(path, flags, mode));
}

int open64(const char* path, int flags, ...)
{
    REAL(open64);
    OPEN_MODE(flags, mode);
    COUNTED_OPEN(AT_FDCWD, path, flags, real(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...)
{
    REAL(openat);
    OPEN_MODE(flags, mode);
    COUNTED_OPEN(dir, path, flags, real(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...)
{
    REAL(openat64);
    OPEN_MODE(flags, mode);
    COUNTED_OPEN(dir, path, flags, real(dir, path, flags, mode));
}

/* The fortified forms the compiler emits for open calls without a mode. */
int __open_2(const char* path, int flags)
{
    REAL(__open_2);
    COUNTED_OPEN(AT_FDCWD, path, flags, real(path, flags));
}

int __open64_2(const char* path, int flags)
{
    REAL(__open64_2);
    COUNTED_OPEN(AT_FDCWD, path, flags, real(path, flags));
}

int __openat_2(int dir, const char* path, int flags)
{
    REAL(__openat_2);
    COUNTED_OPEN(dir, path, flags, real(dir, path, flags));
}

int creat(const char* path, mode_t mode)
{
    REAL(creat);
    Count();
    int created = WillCreate(AT_FDCWD, path, O_CREAT);
    int fd = real(path, mode);
    LogOpen(AT_FDCWD, path, O_CREAT | O_TRUNC, created, fd);
    return fd;
}

int creat64(const char* path, mode_t mode)
{
    REAL(creat64);
    Count();
    int created = WillCreate(AT_FDCWD, path, O_CREAT);
    int fd = real(path, mode);
    LogOpen(AT_FDCWD, path, O_CREAT | O_TRUNC, created, fd);
    return fd;
}

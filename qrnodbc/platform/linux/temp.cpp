// The temporary directory and unique temporary file names, created empty so that no one else takes them.
#include "platform/platform.h"
#include "file_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// Finds the temporary directory and reserves file names in a given directory by actually creating
// the files. The directory from PlatTempDir already ends in a separator, so PlatTempFileName can
// take it as it is. The new file is closed again at once, and the caller opens it by name and
// removes it when done.
char PlatPathSeparator() {
    return '/';
}

bool PlatTempDir(char* out, size_t outMax) {
    if (!out || outMax == 0) return false;
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    size_t length = strlen(dir);
    // The fallback above ensures that dir is not empty, so length - 1 is a valid index.
    bool addSeparator = dir[length - 1] != '/';
    if (length + (addSeparator ? 1 : 0) >= outMax) return false;
    memcpy(out, dir, length);
    if (addSeparator) out[length++] = '/';
    out[length] = '\0';
    return true;
}

bool PlatTempFileName(const char* dir, const char* prefix, char* out, size_t outMax) {
    if (!dir || !out || outMax == 0) return false;
    char stem[PLAT_PATH_MAX];
    size_t dirLength = strlen(dir);
    bool addSeparator = dirLength > 0 && dir[dirLength - 1] != '/';
    // An empty dir gets no separator, which keeps the name relative to the current directory
    // instead of the root.
    int stemLength = snprintf(stem, sizeof stem, "%s%s%.3s", dir, addSeparator ? "/" : "", prefix ? prefix : "");
    if (stemLength < 0 || static_cast<size_t>(stemLength) >= sizeof stem) return false;

    // Start from a value that differs between processes and calls, then count up past names in use.
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned start = (static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(getpid()) << 4)) & 0xFFFF;
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        // The 65535 tries visit each number once, wrapping at the top: start 0xFFFE gives FFFF,
        // then 0001.
        unsigned unique = (start + tries) % 0xFFFF + 1;  // 1..FFFF
        char name[PLAT_PATH_MAX];
        int length = snprintf(name, sizeof name, "%s%04X.TMP", stem, unique);
        // Checked before the file is created, so no file is left behind whose name does not fit
        // out.
        if (length < 0 || static_cast<size_t>(length) >= outMax || static_cast<size_t>(length) >= sizeof name) {
            PlatSetFileError(PLAT_ERR_NAME_TOO_LONG);
            return false;
        }
        // O_EXCL makes the test for an existing name and the creation one step, so two processes
        // cannot both get the same name.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            memcpy(out, name, static_cast<size_t>(length) + 1);
            return true;
        }
        // Only a taken name is worth another number; other errors end the search at once.
        if (errno != EEXIST) {
            PlatSetFileError(PlatErrorFromErrno(errno));
            return false;
        }
    }
    PlatSetFileError(PLAT_ERR_EXISTS);
    return false;
}

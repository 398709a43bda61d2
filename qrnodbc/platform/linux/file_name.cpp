// File-name resolution: the exact name first, else the one directory entry that matches without regard to case.
#include "platform/platform.h"
#include "file_internal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool CopyText(const char* text, char* out, size_t outMax) {
    size_t length = strlen(text);
    if (length >= outMax) return false;
    memcpy(out, text, length + 1);
    return true;
}

}  // namespace

bool PlatNamesEqualNoCase(const char* a, const char* b) {
    const unsigned char* ua = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
    for (; *ua && Lower(*ua) == Lower(*ub); ++ua, ++ub) {
    }
    return *ua == 0 && *ub == 0;
}

bool PlatResolveName(const char* path, char* out, size_t outMax, int* error) {
    *error = PLAT_ERR_NONE;
    if (!CopyText(path, out, outMax) || strlen(path) >= PLAT_PATH_MAX) {
        *error = PLAT_ERR_NAME_TOO_LONG;
        return false;
    }
    struct stat info;
    if (stat(path, &info) == 0) return true;
    if (errno == ENAMETOOLONG) {
        *error = PLAT_ERR_NAME_TOO_LONG;
        return false;
    }

    // Split into directory and last component.
    const char* slash = strrchr(path, '/');
    const char* leaf = slash ? slash + 1 : path;
    if (*leaf == '\0') {
        *error = PLAT_ERR_NOT_FOUND;
        return false;
    }
    char dirName[PLAT_PATH_MAX];
    size_t dirLength = slash ? static_cast<size_t>(slash - path) : 0;
    if (slash && dirLength == 0) {
        strcpy(dirName, "/");
    } else if (slash) {
        memcpy(dirName, path, dirLength);
        dirName[dirLength] = '\0';
    } else {
        strcpy(dirName, ".");
    }

    DIR* dir = opendir(dirName);
    if (!dir) {
        *error = PLAT_ERR_NOT_FOUND;
        return false;
    }
    // Several entries may differ only in case; the smallest in byte order wins so the choice is stable.
    char best[256] = "";
    bool found = false;
    while (struct dirent* entry = readdir(dir)) {
        if (!PlatNamesEqualNoCase(entry->d_name, leaf)) continue;
        if (!found || strcmp(entry->d_name, best) < 0) {
            strncpy(best, entry->d_name, sizeof best - 1);
            best[sizeof best - 1] = '\0';
            found = true;
        }
    }
    closedir(dir);
    if (!found) {
        *error = PLAT_ERR_NOT_FOUND;
        return false;
    }
    // The matched name has the length of leaf, so it fits where leaf was.
    memcpy(out + (leaf - path), best, strlen(best) + 1);
    return true;
}

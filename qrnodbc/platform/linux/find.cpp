// Directory search by wildcard: "*" and "?" in the last component, matched without regard to case.
#include "platform/platform.h"
#include "file_internal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

// Searches one directory for names that fit a wildcard, keeping the open directory stream and the
// pattern's last component together in one heap record. PlatFindFirst builds the record and
// already delivers the first match, so PlatFindNext goes on with the second by reading further in
// the same stream. Both rely on Next to skip unsuitable entries. A record that was returned has to
// end in PlatFindClose, while a failed first search cleans up after itself.
struct PlatFindRec {
    DIR* Dir;
    char Pattern[256];
};

namespace {

unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Wildcard match with backtracking to the last '*'.
bool Matches(const char* pattern, const char* name) {
    // After a mismatch the last star takes one more character and matching restarts behind it:
    // "*.c" on "a.b.c" fails at "b", moves resume on to ".c" and then succeeds.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        // Tested before the literal comparison, so a star in the pattern stays a wildcard even
        // where the name itself contains one.
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// The next entry that matches and fits; false at the end.
bool Next(PlatFindRec* find, char* name, size_t nameMax) {
    while (struct dirent* entry = readdir(find->Dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (!Matches(find->Pattern, entry->d_name)) continue;
        if (strlen(entry->d_name) >= nameMax) continue;  // a name the caller cannot hold is no use to it
        strcpy(name, entry->d_name);
        return true;
    }
    return false;
}

}  // namespace

PLAT_FIND PlatFindFirst(const char* pattern, char* name, size_t nameMax) {
    if (!pattern || !name || nameMax == 0) {
        PlatSetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    size_t length = strlen(pattern);
    const char* slash = strrchr(pattern, '/');
    const char* leaf = slash ? slash + 1 : pattern;
    // These limits make the unchecked copies into dirName and Pattern fit; a last component may
    // have at most 255 bytes.
    if (length >= PLAT_PATH_MAX || strlen(leaf) >= sizeof(PlatFindRec::Pattern)) {
        PlatSetFileError(PLAT_ERR_NAME_TOO_LONG);
        return nullptr;
    }
    char dirName[PLAT_PATH_MAX];
    if (!slash) {
        strcpy(dirName, ".");
    } else if (slash == pattern) {
        strcpy(dirName, "/");
    } else {
        memcpy(dirName, pattern, static_cast<size_t>(slash - pattern));
        dirName[slash - pattern] = '\0';
    }
    PlatFindRec* find = static_cast<PlatFindRec*>(PlatAlloc(sizeof(PlatFindRec)));
    if (!find) {
        PlatSetFileError(PLAT_ERR_OTHER);
        return nullptr;
    }
    // "*.*" names every file, with or without an extension.
    strcpy(find->Pattern, strcmp(leaf, "*.*") == 0 ? "*" : leaf);
    find->Dir = opendir(dirName);
    if (!find->Dir) {
        // The error is taken from errno before PlatFree runs, since a later library call may
        // change it.
        PlatSetFileError(PlatErrorFromErrno(errno));
        PlatFree(find);
        return nullptr;
    }
    if (!Next(find, name, nameMax)) {
        PlatSetFileError(PLAT_ERR_NOT_FOUND);
        PlatFindClose(find);
        return nullptr;
    }
    PlatSetFileError(PLAT_ERR_NONE);
    return find;
}

bool PlatFindNext(PLAT_FIND find, char* name, size_t nameMax) {
    // False leaves the record open and the file error untouched, so the caller still closes the
    // search.
    if (!find || !name || nameMax == 0) return false;
    return Next(find, name, nameMax);
}

void PlatFindClose(PLAT_FIND find) {
    if (!find) return;
    if (find->Dir) closedir(find->Dir);
    PlatFree(find);
}

// Table check tool: lists the table names of a directory from the files found in it.
#include "tables.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "table/table.h"

bool CheckBuildPath(const char* directory, const char* name, const char* extension, char* out, size_t outMax) {
    size_t dirLength = strlen(directory);
    bool needSeparator = dirLength > 0 && directory[dirLength - 1] != PlatPathSeparator();
    size_t total = dirLength + (needSeparator ? 1 : 0) + strlen(name) + strlen(extension);
    if (total + 1 > outMax) return false;
    memcpy(out, directory, dirLength);
    size_t at = dirLength;
    if (needSeparator) out[at++] = PlatPathSeparator();
    strcpy(out + at, name);
    strcat(out + at, extension);
    return true;
}

// Adds the base name of fileName unless a name equal to it without regard to case is listed.
static void AddBaseName(const char* fileName, std::vector<std::string>* names) {
    std::string base(fileName);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return;
    base.resize(dot);
    // The driver lists no table under such a name, and neither do we.
    if (!TblIsValidTableName(base.c_str())) return;
    for (const std::string& known : *names)
        if (PlatCompareNoCase(known.c_str(), base.c_str()) == 0) return;
    names->push_back(base);
}

bool CheckListTables(const char* directory, std::vector<std::string>* names) {
    names->clear();
    static const char* const patterns[] = {"*.QRN", "*.DBF", "*.QRX", "*.PK?", "*.NW?"};
    for (const char* pattern : patterns) {
        char search[TBL_MAX_PATH + 8];
        if (!CheckBuildPath(directory, "", pattern, search, sizeof search)) return false;
        char name[TBL_MAX_PATH];
        PLAT_FIND find = PlatFindFirst(search, name, sizeof name);
        if (!find) continue;
        do AddBaseName(name, names);
        while (PlatFindNext(find, name, sizeof name));
        PlatFindClose(find);
    }
    std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
        return PlatCompareNoCase(a.c_str(), b.c_str()) < 0;
    });
    return true;
}

// Table names and the file paths built from them.
#include "table/tablepath.h"

#include <cstring>

#include "platform/platform.h"
#include "table/table.h"

bool TblIsValidTableName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    size_t length = strnlen(name, TBL_NAME_SIZE);
    if (length >= TBL_NAME_SIZE)
        return false;
    // A separator or drive mark would let the name reach outside the directory.
    if (strpbrk(name, "/\\:") != nullptr)
        return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool TblBuildPath(const char* directory, const char* tableName, const char* extension, char* out)
{
    out[0] = '\0';
    if (directory == nullptr || !TblIsValidTableName(tableName))
        return false;
    // Table names are ANSI text in memory; on disk, file names are in the OEM
    // code page. Every file of a table is created, opened and deleted through
    // this path, so the name is converted here and nowhere else.
    char diskName[TBL_NAME_SIZE];
    strcpy(diskName, tableName);
    PlatAnsiToOem(diskName);
    if (!TblIsValidTableName(diskName))
        return false;
    size_t dirLength = strnlen(directory, TBL_MAX_PATH);
    size_t nameLength = strlen(diskName);
    size_t extLength = strlen(extension);
    // An empty directory means the current one, never the root.
    size_t sepLength = dirLength > 0 ? 1 : 0;
    if (dirLength + sepLength + nameLength + extLength >= TBL_MAX_PATH)
        return false;
    memcpy(out, directory, dirLength);
    if (sepLength != 0)
        out[dirLength] = PlatPathSeparator();
    memcpy(out + dirLength + sepLength, diskName, nameLength);
    memcpy(out + dirLength + sepLength + nameLength, extension, extLength + 1);
    return true;
}

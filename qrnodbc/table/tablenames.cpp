// Enumeration of the table names of a database directory.
#include <cstring>

#include "convert/convert.h"
#include "platform/platform.h"
#include "table/table.h"
#include "table/tablepath.h"

// Lists the tables of a directory by walking its *.QRN files one by one and handing out the base
// names that fit a LIKE pattern. Beginning only stores the pattern and its length; the directory
// search starts with the first TblNextTable call. The search handle then stays in the record until
// TblEndEnum closes it, so that call is also needed after an enumeration stopped early.
TableEnumInfo* TblBeginEnum(DatabaseInfo* database, const char* pattern, int16_t patternLength)
{
    TableEnumInfo* tableEnum = static_cast<TableEnumInfo*>(PlatAlloc(sizeof(TableEnumInfo)));
    if (tableEnum == nullptr)
        return nullptr;
    if (patternLength < 0)
        patternLength = 0;
    if (patternLength > static_cast<int16_t>(sizeof(tableEnum->Pattern)))
        patternLength = static_cast<int16_t>(sizeof(tableEnum->Pattern));
    tableEnum->Database = database;
    if (pattern != nullptr)
        memcpy(tableEnum->Pattern, pattern, static_cast<size_t>(patternLength));
    else
        patternLength = 0;
    tableEnum->PatternLength = patternLength;
    tableEnum->FirstCall = 1;
    tableEnum->FindHandle = nullptr;
    return tableEnum;
}

int TblNextTable(TableEnumInfo* tableEnum, char* name)
{
    char found[TBL_MAX_PATH * 2];
    for (;;) {
        if (tableEnum->FirstCall) {
            char searchPath[TBL_MAX_PATH];
            // When the path does not fit, FirstCall stays 1 and the next call tries again from the
            // start.
            if (!TblBuildPath(tableEnum->Database->Directory, "*", ".QRN", searchPath))
                return 0;
            tableEnum->FindHandle = PlatFindFirst(searchPath, found, sizeof(found));
            if (tableEnum->FindHandle == nullptr)
                return 0;
            tableEnum->FirstCall = 0;
        } else {
            if (tableEnum->FindHandle == nullptr || !PlatFindNext(tableEnum->FindHandle, found, sizeof(found)))
                return 0;
        }
        size_t length = strnlen(found, sizeof(found));
        if (length < 4)
            continue;
        // ROADS.QRN has 9 characters, so the terminator goes to index 5; a bare .QRN becomes empty
        // and is refused below.
        found[length - 4] = '\0';  // drop the extension with its point
        PlatOemToAnsi(found);
        // A name that could not be opened as a table is not listed.
        if (!TblIsValidTableName(found))
            continue;
        if (MatchPattern(found, TBL_NTS, tableEnum->Pattern, tableEnum->PatternLength, TblNamesCaseSensitive()) != 1)
            continue;
        // The name check above limits found to 63 characters, which fits the caller's
        // TBL_NAME_SIZE bytes.
        strcpy(name, found);
        return 1;
    }
}

void TblEndEnum(TableEnumInfo* tableEnum)
{
    if (tableEnum == nullptr)
        return;
    if (tableEnum->FindHandle != nullptr)
        PlatFindClose(tableEnum->FindHandle);
    PlatFree(tableEnum);
}

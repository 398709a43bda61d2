// The database object and the layer's fixed answers about names.
#include <cstring>

#include "platform/platform.h"
#include "table/table.h"
#include "table/transaction.h"

// The user, password and other arguments are ignored, and the directory is not checked to exist.
// The caller ends the result with TblDisconnect.
DatabaseInfo* TblConnect(const char* directory, const char* user, const char* password, const char* other)
{
    if (directory == nullptr)
        directory = "";
    // The longest path accepted is TBL_MAX_PATH - 1 characters.
    size_t length = strnlen(directory, TBL_MAX_PATH);
    if (length >= TBL_MAX_PATH)
        return nullptr;  // the path would not fit
    DatabaseInfo* database = static_cast<DatabaseInfo*>(PlatAlloc(sizeof(DatabaseInfo)));
    if (database == nullptr)
        return nullptr;
    // No terminator is copied, so the block must come zeroed from PlatAlloc.
    memcpy(database->Directory, directory, length);
    return database;
}

int TblDisconnect(DatabaseInfo* database)
{
    // A transaction still open goes back (the caller refuses a disconnect that would lose one).
    if (database != nullptr && database->Transaction != nullptr) {
        TblRollback(database);
        PlatFree(database->Transaction);
    }
    // Every cursor is closed by now; a lock left by one that was not goes with the connection.
    for (int32_t i = 0; database != nullptr && i < TBL_SHARES_MAX; ++i)
        PlatTableLockRelease(database->Shares[i].Lock);
    PlatFree(database);
    return 0;
}

uint32_t* TblWriteCounter(DatabaseInfo* database, const char* tableName)
{
    uint32_t hash = 2166136261u;
    for (const char* c = tableName; c != nullptr && *c != '\0'; ++c) {
        unsigned char folded = static_cast<unsigned char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
        hash = (hash ^ folded) * 16777619u;
    }
    const size_t count = sizeof database->WriteCounters / sizeof database->WriteCounters[0];
    return &database->WriteCounters[hash % count];
}

int TblNamesCaseSensitive() { return 0; }
const char* TblDbmsName() { return "Quorin"; }
const char* TblDbmsVersion() { return "01"; }
const char* TblDriverFileName() { return "QRNODBC.DLL"; }
int TblMaxTableNameLength() { return 32; }
// A dBASE field name holds at most 10 characters.
int TblMaxColumnNameLength() { return 10; }
const char* TblUserName(DatabaseInfo*) { return ""; }
const char* TblDatabaseName(DatabaseInfo* database) { return database != nullptr ? database->Directory : ""; }

// Table check tool: the read-only health check of one table of a database directory.
#ifndef QRN_TOOLS_CHECK_H
#define QRN_TOOLS_CHECK_H

#include <cstddef>
#include <cstdint>

struct DatabaseInfo;

enum {
    CHECK_OK = 0,
    CHECK_DAMAGED = 1,   // something is wrong with the table's files
    CHECK_HELD = 2       // another process holds the table; nothing was checked
};

enum { CHECK_TEXT_SIZE = 1024 };

struct CheckReport {
    int Status;
    char Text[CHECK_TEXT_SIZE];  // "ok", or each problem found, separated by "; "
    bool Absent;                 // no NAME.QRN: the files found are leftovers, not a table
    // A sound table whose deleted rows wait for a pack (the attribute header's unfinished-change
    // flag, or rows marked deleted): how many, and the bytes of the packed copies the pack writes
    // beside the table. PackBytes is -1 when no pack is owed.
    uint32_t DeletedRows;
    int64_t PackBytes;
};

// Checks the table tableName (its base name as found on disk) of the database's
// directory without writing to any of its files.
void CheckTable(DatabaseInfo* database, const char* tableName, CheckReport* report);

#endif

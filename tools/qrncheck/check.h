// Table check tool: the read-only health check of one table of a database directory.
#ifndef QRN_TOOLS_CHECK_H
#define QRN_TOOLS_CHECK_H

#include <cstddef>

enum {
    CHECK_OK = 0,
    CHECK_DAMAGED = 1,   // something is wrong with the table's files
    CHECK_HELD = 2       // another process holds the table; nothing was checked
};

enum { CHECK_TEXT_SIZE = 1024 };

struct CheckReport {
    int Status;
    char Text[CHECK_TEXT_SIZE];  // "ok", or each problem found, separated by "; "
};

// Checks the table tableName (its base name as found on disk) of directory
// without writing to any of its files.
void CheckTable(const char* directory, const char* tableName, CheckReport* report);

#endif

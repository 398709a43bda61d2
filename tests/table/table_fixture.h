// Temporary database directories and file helpers for the table-layer tests.
#ifndef QRN_TESTS_TABLE_FIXTURE_H
#define QRN_TESTS_TABLE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table.h"

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool FileExists(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp) holding the database directory
// "db"; removed at the end of the test.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Root;   // the temporary directory
    std::string Dir;    // Root + "/db", the database
    DatabaseInfo* Database = nullptr;

    std::string PathOf(const std::string& name) const { return Dir + "/" + name; }
};

struct ColumnDef {
    const char* Name;
    int16_t SqlType;
    uint32_t Length;
};

// Creates a table with the given columns through the layer; false on any failure.
bool CreateTable(DatabaseInfo* database, const char* name, const std::vector<ColumnDef>& columns);

#endif

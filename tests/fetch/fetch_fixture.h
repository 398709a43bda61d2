// Test fixture: an ODBC 2 application connected through the driver manager to a small database of real table files.
#ifndef QRN_TESTS_FETCH_FIXTURE_H
#define QRN_TESTS_FETCH_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag_util.h"
#include "odbc_env.h"

namespace fetchtest {

// One value read with SQLGetData as text; "<NULL>" for NULL.
inline std::string Cell(SQLHSTMT stmt, SQLUSMALLINT column) {
    char buffer[300] = "untouched";
    SQLLEN length = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
    if (rc != SQL_SUCCESS) return "<rc " + std::to_string(rc) + ">";
    if (length == SQL_NULL_DATA) return "<NULL>";
    return buffer;
}

// Every remaining row of a result, each column read as text.
inline std::vector<std::vector<std::string>> Rows(SQLHSTMT stmt, SQLUSMALLINT columns) {
    std::vector<std::vector<std::string>> rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        std::vector<std::string> row;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) row.push_back(Cell(stmt, c));
        rows.push_back(row);
    }
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
    return rows;
}

// The database: ROADS and FOOTWAYS made through SQL, and BROKEN, a geometry file without an
// attribute file, which can be listed but never opened. One configuration per process: the
// manager keeps what it read of the profile.
class Database : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-fetch");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_FALSE(directory.empty());
        ASSERT_TRUE(odbc->AddDsn("fetch_dsn", directory));

        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"fetch_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        const char* script[] = {
            "CREATE TABLE ROADS (NAME CHAR(10), LANES DOUBLE, PAVED LOGICAL)",
            "INSERT INTO ROADS VALUES (0, 'Highway 12', 2, 1)",
            "INSERT INTO ROADS VALUES (0, 'Main', 4, 0)",
            "INSERT INTO ROADS (LANES) VALUES (1)",
            "CREATE TABLE FOOTWAYS (FLAG CHAR(5), WIDTH DOUBLE)",
        };
        for (const char* sql : script) {
            ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS) << sql;
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);

        std::FILE* broken = std::fopen((directory + "/BROKEN.QRN").c_str(), "wb");
        ASSERT_NE(broken, nullptr);
        std::fputs("not a geometry file", broken);
        std::fclose(broken);
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
        odbc = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);  // an ODBC 2 application
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"fetch_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override {
        if (stmt != SQL_NULL_HSTMT) SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }

    std::string StmtState() { return qrntest::PendingState(env, dbc, stmt); }
    std::string ConnState() { return qrntest::PendingState(env, dbc, SQL_NULL_HSTMT); }
    void Exec(const char* sql) { ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS) << sql; }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

inline qrntest::OdbcEnv* Database::odbc = nullptr;
inline std::string Database::directory;

}  // namespace fetchtest

#endif

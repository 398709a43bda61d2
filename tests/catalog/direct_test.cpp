// Description and catalog answers that the driver manager screens off (column 0, fresh statements,
// an unknown special-column type), checked on the driver's exports loaded with dlopen.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "diag_util.h"
#include "driver_lib.h"
#include "odbc_env.h"
#include "table/table.h"

namespace {

class DirectCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = qrntest::MakeTempDir("qrn-catalog-direct");
        ASSERT_FALSE(Dir.empty());
        DatabaseInfo* db = TblConnect(Dir.c_str(), "", "", "");
        ASSERT_NE(db, nullptr);
        TableCursor* handle = TblCreateTable(db, "ROADS");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(TblAddColumn(handle, "NAME", SQL_CHAR, 12, 0), TBL_OK);
        TblCloseTable(handle);
        TblDisconnect(db);

        std::string why;
        ASSERT_TRUE(D.Load(&why)) << why;
        ASSERT_EQ(D.AllocEnv(&Env), SQL_SUCCESS);
        ASSERT_EQ(D.AllocConnect(Env, &Dbc), SQL_SUCCESS);
        std::string in = "DBQ=" + Dir;
        SQLCHAR out[512];
        SQLSMALLINT outLength = 0;
        ASSERT_EQ(D.DriverConnect(Dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out, &outLength,
                                  SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        ASSERT_EQ(D.AllocStmt(Dbc, &Stmt), SQL_SUCCESS);
    }
    void TearDown() override {
        if (Env != nullptr) {
            EXPECT_EQ(D.FreeEnv(Env), SQL_SUCCESS);
        }
        D.Unload();
        if (!Dir.empty()) qrntest::RemoveTree(Dir);
    }
    std::string State() { return qrntest::PendingState(nullptr, nullptr, Stmt, D.Error); }
    void ExpectError(SQLRETURN rc, const char* state) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(State(), state);
    }
    SQLRETURN Tables() { return D.Tables(Stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }

    qrntest::OdbcEnv Profile;  // keeps the installer away from the machine's profiles
    qrntest::DriverLib D;
    std::string Dir;
    SQLHENV Env = nullptr;
    SQLHDBC Dbc = nullptr;
    SQLHSTMT Stmt = nullptr;
};

TEST_F(DirectCatalog, StatementWithoutResult) {
    SQLSMALLINT count = -1;
    EXPECT_EQ(D.NumResultCols(Stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(D.NumResultCols(Stmt, nullptr), SQL_SUCCESS);
    SQLLEN value = 0;
    ExpectError(D.ColAttributes(Stmt, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value), "24000");
    ExpectError(D.ColAttributes(Stmt, 1, 1000, nullptr, 0, nullptr, &value), "S1091");
    // With no destination SQLDescribeCol checks nothing, not even the column number.
    EXPECT_EQ(D.DescribeCol(Stmt, 9, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    SQLSMALLINT type = 0;
    ExpectError(D.DescribeCol(Stmt, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), "24000");
}

TEST_F(DirectCatalog, ColumnZero) {
    // A catalog result answers 0 and the empty text for column 0.
    ASSERT_EQ(Tables(), SQL_SUCCESS);
    SQLLEN value = -1;
    EXPECT_EQ(D.ColAttributes(Stmt, 0, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value), SQL_SUCCESS);
    EXPECT_EQ(value, 0);
    char name[8] = "x";
    SQLSMALLINT length = -1;
    EXPECT_EQ(D.ColAttributes(Stmt, 0, SQL_COLUMN_NAME, name, sizeof name, &length, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(length, 0);
    // A SELECT has no column 0.
    ASSERT_EQ(D.FreeStmt(Stmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(D.Prepare(Stmt, (SQLCHAR*)"SELECT * FROM ROADS", SQL_NTS), SQL_SUCCESS);
    ExpectError(D.ColAttributes(Stmt, 0, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value), "S1002");
}

TEST_F(DirectCatalog, BusyStatementAndUnknownSpecialColumnType) {
    ASSERT_EQ(Tables(), SQL_SUCCESS);
    ExpectError(Tables(), "24000");
    ASSERT_EQ(D.FreeStmt(Stmt, SQL_CLOSE), SQL_SUCCESS);

    // An unknown column type fails but leaves an empty result that must be closed.
    ExpectError(D.SpecialColumns(Stmt, 3, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, 0, 0), "IM001");
    SQLSMALLINT count = 0;
    EXPECT_EQ(D.NumResultCols(Stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 8);
    ExpectError(Tables(), "24000");
    ASSERT_EQ(D.FreeStmt(Stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(Tables(), SQL_SUCCESS);

    // An unsupported catalog function reports IM001 without touching the open result.
    ExpectError(D.PrimaryKeys(Stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS), "IM001");
    EXPECT_EQ(D.NumResultCols(Stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 5);
}

}  // namespace

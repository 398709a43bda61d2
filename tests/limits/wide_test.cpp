// Very wide select lists through the driver manager: every column of a 32,752-column SELECT * is
// found, and a list past the 16-bit column count is refused at analysis.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "diag_util.h"
#include "odbc_env.h"
#include "table_files.h"

namespace {

// The widest attribute file: 2,046 fields fill the 16-bit header length.
const int FIELDS = 2046;

class WideSelect : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-wide");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("wide_dsn", directory));
        // One row; field i holds the digit i % 10.
        std::vector<tablefiles::Field> fields;
        std::vector<std::string> row;
        for (int i = 0; i < FIELDS; ++i) {
            fields.push_back({"F" + std::to_string(i), 'N', 1, 0});
            row.push_back(std::to_string(i % 10));
        }
        tablefiles::WriteFile(directory + "/WIDE.DBF", tablefiles::DbfBytes(fields, {row}));
        tablefiles::WriteGeometryPair(directory, "WIDE", 1);
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
    }
    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"wide_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override {
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }

    // SELECT * over `aliases` aliases of WIDE: 2,047 columns each (FeatureId and the fields).
    static std::string SelectAll(int aliases) {
        std::string sql = "SELECT * FROM ";
        for (int i = 0; i < aliases; ++i) sql += (i ? ", WIDE W" : "WIDE W") + std::to_string(i);
        return sql;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

qrntest::OdbcEnv* WideSelect::odbc = nullptr;
std::string WideSelect::directory;

TEST_F(WideSelect, EveryColumnOfTheWidestListIsFound) {
    const int aliases = 16;
    const int columns = aliases * (FIELDS + 1);  // 32,752
    std::string sql = SelectAll(aliases);
    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, columns);
    // The last column bound, the others read with SQLGetData.
    double last = -1;
    SQLLEN lastLength = 0;
    ASSERT_EQ(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(columns), SQL_C_DOUBLE, &last, sizeof last, &lastLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(last, (FIELDS - 1) % 10);
    int wrong = 0;
    for (int c = 1; c < columns; ++c) {
        double value = -1;
        SQLLEN length = 0;
        ASSERT_EQ(SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_DOUBLE, &value, sizeof value, &length),
                  SQL_SUCCESS)
            << c;
        int field = (c - 1) % (FIELDS + 1);  // 0 = FeatureId
        double expected = field == 0 ? 1 : (field - 1) % 10;
        wrong += value != expected;
    }
    EXPECT_EQ(wrong, 0);
    double beyond = 0;
    EXPECT_EQ(SQLGetData(stmt, static_cast<SQLUSMALLINT>(columns + 1), SQL_C_DOUBLE, &beyond, sizeof beyond, nullptr),
              SQL_ERROR);
    EXPECT_EQ(qrntest::PendingState(env, dbc, stmt), "S1002");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

// 17 aliases give 34,799 columns, more than SQLNumResultCols can count.
TEST_F(WideSelect, ListPastTheColumnCountIsRefused) {
    std::string sql = SelectAll(17);
    EXPECT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(qrntest::PendingState(env, dbc, stmt), "S1C00");
    EXPECT_EQ(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(qrntest::PendingState(env, dbc, stmt), "S1C00");
    // The statement stays usable.
    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELECT F2045 FROM WIDE", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
}

}  // namespace

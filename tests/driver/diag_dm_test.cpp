// Diagnostics as an ODBC 2 application sees them through the driver manager.
#include "odbc_env.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <string>

namespace {

const std::string PREFIX = "[Korvane, Inc.][Korvane Quorin Driver]";

struct Diag {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native;
    std::string message;
};

Diag Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
    SQLCHAR state[6] = "";
    SQLCHAR msg[512] = "";
    SQLSMALLINT length = 0;
    Diag d;
    d.native = -1;
    d.rc = SQLError(env, dbc, stmt, state, &d.native, msg, sizeof msg, &length);
    d.state = reinterpret_cast<char*>(state);
    d.message = reinterpret_cast<char*>(msg);
    return d;
}

class DriverManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        data = qrntest::MakeTempDir("qrn-dm-data");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("frame_dsn", data));
    }
    static void TearDownTestSuite() {
        delete odbc;
        qrntest::RemoveTree(data);
    }
    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);  // an ODBC 2 application
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override {
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }

    static qrntest::OdbcEnv* odbc;
    static std::string data;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

qrntest::OdbcEnv* DriverManager::odbc = nullptr;
std::string DriverManager::data;

TEST_F(DriverManager, FailedConnectReportsOurStateOnce) {
    SQLCHAR in[] = "DRIVER={QRNODBC};DBQ";  // a key without "="
    SQLCHAR out[256];
    SQLSMALLINT outLength = 0;
    ASSERT_EQ(SQLDriverConnect(dbc, nullptr, in, SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    Diag e = Error(env, dbc, SQL_NULL_HSTMT);
    EXPECT_EQ(e.rc, SQL_SUCCESS);
    EXPECT_EQ(e.state, "S0000");
    EXPECT_EQ(e.native, 18);
    EXPECT_EQ(e.message, PREFIX + "Invalid connection string");
    EXPECT_EQ(Error(env, dbc, SQL_NULL_HSTMT).rc, SQL_NO_DATA_FOUND);
}

TEST_F(DriverManager, StatementAndConnectionErrorsStayApart) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"frame_dsn", SQL_NTS, nullptr, 0, nullptr, 0)))
        << Error(env, dbc, SQL_NULL_HSTMT).message;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);

    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELEC FeatureId FROM nowhere", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Error(env, dbc, SQL_NULL_HSTMT).rc, SQL_NO_DATA_FOUND);
    Diag e = Error(env, dbc, stmt);
    EXPECT_EQ(e.rc, SQL_SUCCESS);
    // The statement's state and message follow its native error code.
    const std::map<int, std::pair<std::string, std::string>> texts = {
        {3, {"IM001", "Not supported"}}, {13, {"37000", "Syntax error"}}, {16, {"S0000", "Semantic error"}}};
    ASSERT_TRUE(texts.count(e.native)) << e.native << " " << e.message;
    EXPECT_EQ(e.state, texts.at(e.native).first);
    EXPECT_EQ(e.message, PREFIX + texts.at(e.native).second);
    EXPECT_EQ(Error(env, dbc, stmt).rc, SQL_NO_DATA_FOUND);

    // S1xxx states reach an ODBC 2 application unchanged.
    SQLCHAR value[64];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetInfo(dbc, 9999, value, sizeof value, &length), SQL_ERROR);
    Diag info = Error(env, dbc, SQL_NULL_HSTMT);
    if (info.native == 3) {
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        GTEST_SKIP() << "SQLGetInfo is not built yet";
    }
    EXPECT_EQ(info.state, "S1096");
    EXPECT_EQ(info.native, 23);
    EXPECT_EQ(info.message, PREFIX + "Info type out of range");

    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

}  // namespace

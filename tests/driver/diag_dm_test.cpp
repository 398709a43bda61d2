// Diagnostics as an ODBC 2 application sees them through the driver manager.
#include "diag_util.h"
#include "odbc_env.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <string>

namespace {

// Messages are compared whole against this prefix plus the driver's text, so extra text added on
// the way through the driver manager would fail the tests.
const std::string PREFIX = "[Korvane, Inc.][Korvane Quorin Driver]";

using qrntest::DiagRecord;

// Reading consumes the record: a second call on the same handles is expected to give
// SQL_NO_DATA_FOUND.
DiagRecord Error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) { return qrntest::ReadDiag(env, dbc, stmt); }

// The ODBC setup and its data source are built once for the suite, while the environment and
// connection handles are new for every test.
class DriverManager : public ::testing::Test {
protected:
    // The directory must exist before AddDsn, which registers it as the data of frame_dsn.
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
    // SQLAllocEnv, unlike SQLAllocHandle, declares no ODBC 3 behaviour, so the driver manager
    // reports ODBC 2 states such as S1096.
    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);  // an ODBC 2 application
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    }
    // A test that connects must drop its statement and disconnect itself, because SQLFreeConnect
    // refuses a connection that is still open.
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
    DiagRecord e = Error(env, dbc, SQL_NULL_HSTMT);
    EXPECT_EQ(e.Rc, SQL_SUCCESS);
    EXPECT_EQ(e.State, "S0000");
    EXPECT_EQ(e.Native, 18);
    EXPECT_EQ(e.Message, PREFIX + "Invalid connection string");
    // The first read must have emptied the queue, which also proves that the driver manager added
    // no second record.
    EXPECT_EQ(Error(env, dbc, SQL_NULL_HSTMT).Rc, SQL_NO_DATA_FOUND);
}

TEST_F(DriverManager, StatementAndConnectionErrorsStayApart) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"frame_dsn", SQL_NTS, nullptr, 0, nullptr, 0)))
        << Error(env, dbc, SQL_NULL_HSTMT).Message;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);

    // The misspelt keyword makes the statement fail. The connection is read first, to show that
    // the error did not land there.
    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELEC FeatureId FROM nowhere", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(Error(env, dbc, SQL_NULL_HSTMT).Rc, SQL_NO_DATA_FOUND);
    DiagRecord e = Error(env, dbc, stmt);
    EXPECT_EQ(e.Rc, SQL_SUCCESS);
    // The statement's state and message follow its native error code.
    const std::map<int, std::pair<std::string, std::string>> texts = {
        {3, {"IM001", "Not supported"}}, {13, {"37000", "Syntax error"}}, {16, {"S0000", "Semantic error"}}};
    // This has to be an assertion that stops the test, since texts.at throws for a code that is
    // not in the map. With native code 13, for example, the state must be 37000 and the text
    // "Syntax error".
    ASSERT_TRUE(texts.count(e.Native)) << e.Native << " " << e.Message;
    EXPECT_EQ(e.State, texts.at(e.Native).first);
    EXPECT_EQ(e.Message, PREFIX + texts.at(e.Native).second);
    EXPECT_EQ(Error(env, dbc, stmt).Rc, SQL_NO_DATA_FOUND);

    // S1xxx states reach an ODBC 2 application unchanged.
    SQLCHAR value[64];
    SQLSMALLINT length = 0;
    // No statement is involved in SQLGetInfo, so its error is read from the connection.
    ASSERT_EQ(SQLGetInfo(dbc, 9999, value, sizeof value, &length), SQL_ERROR);
    DiagRecord info = Error(env, dbc, SQL_NULL_HSTMT);
    EXPECT_EQ(info.State, "S1096");
    EXPECT_EQ(info.Native, 23);
    EXPECT_EQ(info.Message, PREFIX + "Info type out of range");

    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

}  // namespace

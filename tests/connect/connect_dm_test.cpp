// Connecting through the driver manager: DSN and connection-string connects, output strings, diagnostics, setup via the installer.
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "attribute_list.h"
#include "diag_util.h"
#include "odbc_env.h"

namespace {

using qrntest::Attributes;

// Exercises connecting through the ODBC driver manager: return codes, completed connection
// strings, diagnostics and data source setup by the installer. The suite shares one private
// configuration with two data sources on a single temporary directory, while SetUp gives each test
// fresh handles. The DriverConnect helper makes the call and keeps the output string and its
// length; Error then reads the pending diagnostic, and reading it also removes it, so a test that
// needs several fields keeps the record in a variable. The constant here is the prefix expected in
// front of the driver's message texts.
const char VENDOR[] = "[Korvane, Inc.][Korvane Quorin Driver]";

// One private configuration for the whole suite: the manager keeps what it read of the
// profile for the life of the process, so the files must not change under it between tests.
class DriverManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env_ = new qrntest::OdbcEnv();
        dir_ = qrntest::MakeTempDir("qrn-connect");
        env_->AddDsn("roads", dir_);
        // This entry stores a user and a password, so the tests can tell a stored value from one
        // given in the connection string.
        env_->AddDsn("secured", dir_, {{"UID", "stored"}, {"PWD", "pw"}});
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(dir_);
        delete env_;
        env_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(env_->Ok());
        ASSERT_FALSE(dir_.empty());
        // A failed ASSERT here skips the test body but not TearDown, which is why both handles
        // start as null and are checked before they are freed.
        ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&henv_));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(henv_, &hdbc_));
    }
    void TearDown() override {
        if (hdbc_) {
            // The result is ignored because a test may have disconnected already. The order
            // matters: a connected handle cannot be freed, and the environment can go only after
            // its connection.
            SQLDisconnect(hdbc_);
            SQLFreeConnect(hdbc_);
        }
        if (henv_) SQLFreeEnv(henv_);
    }

    // outMax is the size told to the driver, not the real size of the buffer, so a test can force
    // truncation with a small value; it must not exceed 1024. The zeroed buffer makes the output
    // an empty string when nothing is written, and the length of -1 shows that no length was
    // returned.
    SQLRETURN DriverConnect(const std::string& in, SQLUSMALLINT completion, std::string* out = nullptr,
                            SQLSMALLINT outMax = 1024) {
        SQLCHAR buffer[1024] = {0};
        SQLSMALLINT length = -1;
        SQLRETURN rc = SQLDriverConnect(hdbc_, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, buffer, outMax, &length,
                                        completion);
        if (out) *out = reinterpret_cast<char*>(buffer);
        lastOutLength_ = length;
        return rc;
    }

    // The connection's pending error as an ODBC 2 application reads it.
    qrntest::DiagRecord Error() { return qrntest::ReadDiag(nullptr, hdbc_, nullptr); }

    static qrntest::OdbcEnv* env_;
    static std::string dir_;
    SQLHENV henv_ = nullptr;
    SQLHDBC hdbc_ = nullptr;
    // Length reported by the last DriverConnect call, which can be larger than the text that
    // fitted.
    SQLSMALLINT lastOutLength_ = 0;
};

qrntest::OdbcEnv* DriverManager::env_ = nullptr;
std::string DriverManager::dir_;

TEST_F(DriverManager, ConnectByDsnAndDisconnect) {
    EXPECT_EQ(SQL_SUCCESS, SQLConnect(hdbc_, (SQLCHAR*)"roads", SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ("00000", Error().State);  // nothing pending after success
    SQLHSTMT hstmt = nullptr;
    // The statement is not freed by the test, since SQLDisconnect releases the statements of its
    // connection.
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc_, &hstmt));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc_));
    // The handle can connect again after a disconnect.
    EXPECT_EQ(SQL_SUCCESS, SQLConnect(hdbc_, (SQLCHAR*)"secured", SQL_NTS, (SQLCHAR*)"joe", SQL_NTS, nullptr, 0));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc_));
}

TEST_F(DriverManager, CompletedConnectionStrings) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The output names the DSN or DRIVER first, then DBQ, UID and PWD, whatever the order or case
    // of the input keys. Values in the string win over stored ones: with "secured", UID=joe and
    // PWD=given replace "stored" and "pw", and DBQ still comes from the entry. Only the first
    // equals sign splits a pair, so DBQ=a=b gives the directory "a=b".
    const Case cases[] = {
        {"DRIVER=QRNODBC;DBQ=" + dir_, "DRIVER=QRNODBC;DBQ=" + dir_},
        {"DSN=roads;UID=joe", "DSN=roads;DBQ=" + dir_ + ";UID=joe"},
        {"dsn=roads", "DSN=roads;DBQ=" + dir_},
        {"DSN=secured", "DSN=secured;DBQ=" + dir_ + ";UID=stored;PWD=pw"},
        {"DSN=secured;UID=joe;PWD=given", "DSN=secured;DBQ=" + dir_ + ";UID=joe;PWD=given"},
        {"DSN=roads;DBQ=/explicit/dir", "DSN=roads;DBQ=/explicit/dir"},
        // Keys in any case, unknown keys dropped, an empty pair swallows the next key.
        {"Driver=QRNODBC;Other=1;dbq=" + dir_ + ";uid=u", "DRIVER=QRNODBC;DBQ=" + dir_ + ";UID=u"},
        {"DRIVER=QRNODBC;DBQ=" + dir_ + ";;UID=joe", "DRIVER=QRNODBC;DBQ=" + dir_},
        {"DRIVER=QRNODBC;DBQ=a=b", "DRIVER=QRNODBC;DBQ=a=b"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(SQL_SUCCESS, DriverConnect(c.in, SQL_DRIVER_NOPROMPT, &out)) << c.in << ": " << Error().Message;
        EXPECT_EQ(c.out, out) << c.in;
        // The length leaves out the closing NUL: "DRIVER=QRNODBC;DBQ=a=b" must report 22.
        EXPECT_EQ(SQLSMALLINT(c.out.size()), lastOutLength_);
        // The cases share one handle, so each must disconnect before the next can connect.
        EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc_));
    }
}

TEST_F(DriverManager, BadConnectionStringsAreRefused) {
    struct Case {
        std::string in;
        SQLUSMALLINT completion;
        std::string state;
        std::string message;
        SQLINTEGER native;
    };
    // 128 characters with the slash, a length the driver is expected to refuse.
    const std::string longDir = "/" + std::string(127, 'd');
    // Two kinds of failure: a string that is malformed or holds an overlong value gives S0000 with
    // native code 18, while a well-formed one without a directory gives 08001 with 19.
    // SQL_DRIVER_NOPROMPT matters for the second kind, because with completion allowed the driver
    // would prompt instead.
    const Case cases[] = {
        {"DRIVER=QRNODBC;junk", SQL_DRIVER_NOPROMPT, "S0000", "Invalid connection string", 18},
        {"DRIVER=QRNODBC;=x", SQL_DRIVER_NOPROMPT, "S0000", "Invalid connection string", 18},
        {"DRIVER=QRNODBC;DBQ=" + longDir, SQL_DRIVER_NOPROMPT, "S0000", "Invalid connection string", 18},
        {"DRIVER=QRNODBC;DBQ=/d;UID=" + std::string(64, 'u'), SQL_DRIVER_NOPROMPT, "S0000",
         "Invalid connection string", 18},
        {"DRIVER=QRNODBC;DBQ=/d;PWD=" + std::string(64, 'p'), SQL_DRIVER_NOPROMPT, "S0000",
         "Invalid connection string", 18},
        {"DRIVER=QRNODBC", SQL_DRIVER_NOPROMPT, "08001", "Unable to connect", 19},
        {"DRIVER=QRNODBC;DBQ=", SQL_DRIVER_NOPROMPT, "08001", "Unable to connect", 19},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQL_ERROR, DriverConnect(c.in, c.completion)) << c.in;
        // Read once into a variable, because the second Error call below must find nothing left.
        qrntest::DiagRecord d = Error();
        EXPECT_EQ(c.state, d.State) << c.in;
        EXPECT_EQ(std::string(VENDOR) + c.message, d.Message) << c.in;
        EXPECT_EQ(c.native, d.Native) << c.in;
        EXPECT_EQ("00000", Error().State) << "reported once";
    }
    // None of them left the handle connected.
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DRIVER=QRNODBC;DBQ=" + dir_, SQL_DRIVER_NOPROMPT));
}

TEST_F(DriverManager, PromptWithoutWindowIsCancelledAtOnce) {
    // No directory and completion allowed: the prompt has no owner window, so it answers Cancel.
    EXPECT_EQ(SQL_NO_DATA, DriverConnect("DRIVER=QRNODBC", SQL_DRIVER_COMPLETE));
    // Cancelling is not an error, so SQL_NO_DATA comes without a diagnostic.
    EXPECT_EQ("00000", Error().State);
    // An empty DBQ counts as a missing directory.
    EXPECT_EQ(SQL_NO_DATA, DriverConnect("DRIVER=QRNODBC;DBQ=", SQL_DRIVER_COMPLETE_REQUIRED));
    // A known directory needs no prompt.
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DRIVER=QRNODBC;DBQ=" + dir_, SQL_DRIVER_COMPLETE_REQUIRED));
}

TEST_F(DriverManager, TruncatedOutputStringStillConnects) {
    std::string out;
    // The size of 5 includes the closing NUL, so four characters of the string remain: "DSN=".
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, DriverConnect("DSN=roads", SQL_DRIVER_NOPROMPT, &out, 5));
    EXPECT_EQ("DSN=", out);
    // The full length is reported, not the four characters copied, so a caller can tell how large
    // a buffer it needs.
    EXPECT_EQ(SQLSMALLINT(std::string("DSN=roads;DBQ=" + dir_).size()), lastOutLength_);
    qrntest::DiagRecord d = Error();
    EXPECT_EQ("01004", d.State);
    EXPECT_EQ(std::string(VENDOR) + "Data truncated", d.Message);
    // Disconnecting succeeds only because the connection was made in spite of the warning.
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc_));
}

TEST_F(DriverManager, BrowseConnectIsNotSupported) {
    SQLCHAR out[100];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, SQLBrowseConnect(hdbc_, (SQLCHAR*)"DRIVER=QRNODBC", SQL_NTS, out, sizeof out, &length));
    qrntest::DiagRecord d = Error();
    // IM001 is the standard state for a function the driver does not support.
    EXPECT_EQ("IM001", d.State);
}

TEST_F(DriverManager, Odbc3ApplicationSeesTheSameStates) {
    SQLHENV env3 = nullptr;
    SQLHDBC dbc3 = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env3));
    // The version has to be set before a connection is allocated on the environment, so this test
    // cannot use the handles from SetUp.
    ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env3, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env3, &dbc3));
    struct Case {
        const char* in;
        const char* state;
        const char* message;
    };
    // BadConnectionStringsAreRefused expects the same states and texts for these two strings from
    // an ODBC 2 application.
    const Case cases[] = {
        {"DRIVER=QRNODBC;junk", "S0000", "Invalid connection string"},
        {"DRIVER=QRNODBC", "08001", "Unable to connect"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQL_ERROR, SQLDriverConnect(dbc3, nullptr, (SQLCHAR*)c.in, SQL_NTS, nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT));
        SQLCHAR state[6] = {0};
        SQLCHAR message[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRec(SQL_HANDLE_DBC, dbc3, 1, state, &native, message, sizeof message,
                                             &length));
        EXPECT_STREQ(c.state, (char*)state);
        EXPECT_EQ(std::string(VENDOR) + c.message, (char*)message);
    }
    // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, unlike the exact comparisons elsewhere in
    // the suite.
    EXPECT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc3, (SQLCHAR*)"roads", SQL_NTS, nullptr, 0, nullptr, 0)));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(dbc3));
    SQLFreeHandle(SQL_HANDLE_DBC, dbc3);
    SQLFreeHandle(SQL_HANDLE_ENV, env3);
}

TEST_F(DriverManager, InstallerLoadsSetupAndTheEntryConnects) {
    // The list has a NUL inside it after each item, so it is built as a std::string; the temporary
    // lives until the call returns, which keeps the c_str() pointer valid.
    ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "QRNODBC",
                                    Attributes({"DSN=made", "DBQ=" + dir_, "UID=maker", "PWD=hidden"}).c_str()));
    char value[256] = "";
    SQLGetPrivateProfileString("made", "DBQ", "", value, sizeof value, "ODBC.INI");
    EXPECT_EQ(dir_, value);
    SQLGetPrivateProfileString("made", "UID", "", value, sizeof value, "ODBC.INI");
    EXPECT_STREQ("maker", value);
    SQLGetPrivateProfileString("made", "PWD", "<none>", value, sizeof value, "ODBC.INI");
    EXPECT_STREQ("<none>", value);

    std::string out;
    EXPECT_EQ(SQL_SUCCESS, DriverConnect("DSN=made", SQL_DRIVER_NOPROMPT, &out));
    // The stored user is filled in, but no PWD appears because the entry has none.
    EXPECT_EQ("DSN=made;DBQ=" + dir_ + ";UID=maker", out);
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc_));

    // A malformed list is refused and changes nothing; removal goes through the same entry point.
    EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_ADD_DSN, "QRNODBC", Attributes({"DSN=other", "=x"}).c_str()));
    // The valid DSN item came before the malformed one, so this checks that no directory was
    // written for it.
    SQLGetPrivateProfileString("other", "DBQ", "<none>", value, sizeof value, "ODBC.INI");
    EXPECT_STREQ("<none>", value);
    EXPECT_TRUE(SQLConfigDataSource(nullptr, ODBC_REMOVE_DSN, "QRNODBC", Attributes({"DSN=made"}).c_str()));
    SQLGetPrivateProfileString("made", "DBQ", "<none>", value, sizeof value, "ODBC.INI");
    EXPECT_STREQ("<none>", value);
}

}  // namespace

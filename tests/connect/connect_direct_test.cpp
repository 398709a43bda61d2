// Connection calls made on the driver itself (loaded with dlopen), where the driver manager would hide the case.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "diag_util.h"
#include "driver/handles.h"
#include "driver_lib.h"
#include "odbc_env.h"
#include "table/table.h"

namespace {

// One private configuration for the whole suite: the installer library keeps what it read of
// the profile for the life of the process, so the files must not change under it between tests.
class DirectConnect : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env_ = new qrntest::OdbcEnv();
        dir_ = qrntest::MakeTempDir("qrn-direct");
        env_->AddDsn("roads", dir_);
        env_->AddDsn(LONG_NAME.substr(0, 32), dir_);
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(dir_);
        delete env_;
        env_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(env_->Ok());
        ASSERT_FALSE(dir_.empty());
        // Loaded once and kept, as a driver manager keeps it: unloading would drop the
        // installer library's profile cache with it.
        std::string why;
        const qrntest::DriverLib* loaded = qrntest::KeptDriverLib(&why);
        ASSERT_NE(nullptr, loaded) << why;
        driver_ = *loaded;
        ASSERT_EQ(SQL_SUCCESS, driver_.AllocEnv(&henv_));
        ASSERT_EQ(SQL_SUCCESS, driver_.AllocConnect(henv_, &hdbc_));
        dbc_ = static_cast<Connection*>(hdbc_);
    }
    void TearDown() override {
        if (henv_) {
            EXPECT_EQ(SQL_SUCCESS, driver_.FreeEnv(henv_));  // releases a connected handle too
        }
    }
    std::string State() { return qrntest::PendingState(nullptr, hdbc_, nullptr, driver_.Error); }

    static const std::string LONG_NAME;
    static qrntest::OdbcEnv* env_;
    static std::string dir_;
    qrntest::DriverLib driver_;
    SQLHENV henv_ = nullptr;
    SQLHDBC hdbc_ = nullptr;
    Connection* dbc_ = nullptr;
};

const std::string DirectConnect::LONG_NAME(40, 'n');
qrntest::OdbcEnv* DirectConnect::env_ = nullptr;
std::string DirectConnect::dir_;

TEST_F(DirectConnect, EmptyNameConnectsAndASecondConnectIsRefused) {
    ASSERT_EQ(SQL_SUCCESS, driver_.Connect(hdbc_, (SQLCHAR*)"", SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_STREQ("", dbc_->DataSourceName);
    ASSERT_NE(nullptr, dbc_->Database);
    EXPECT_STREQ(".", dbc_->Database->Directory);
    DatabaseInfo* first = dbc_->Database;

    // The empty name does not hide the database the handle holds.
    EXPECT_EQ(SQL_ERROR, driver_.Connect(hdbc_, (SQLCHAR*)"roads", SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ("08002", State());
    const std::string in = "DBQ=" + dir_;
    EXPECT_EQ(SQL_ERROR, driver_.DriverConnect(hdbc_, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("08002", State());
    EXPECT_EQ(first, dbc_->Database);

    EXPECT_EQ(SQL_SUCCESS, driver_.Disconnect(hdbc_));
    EXPECT_EQ(nullptr, dbc_->Database);
    EXPECT_EQ(SQL_SUCCESS, driver_.Connect(hdbc_, (SQLCHAR*)"roads", SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(dir_, dbc_->Database->Directory);
}

TEST_F(DirectConnect, LongNameIsCutAndLookedUpCut) {
    const std::string& name = LONG_NAME;
    ASSERT_EQ(SQL_SUCCESS, driver_.Connect(hdbc_, (SQLCHAR*)name.c_str(), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(name.substr(0, 32), dbc_->DataSourceName);
    EXPECT_EQ(dir_, dbc_->Database->Directory);
    EXPECT_EQ(SQL_SUCCESS, driver_.Disconnect(hdbc_));
    // A counted name is taken by its length, not up to a NUL.
    ASSERT_EQ(SQL_SUCCESS, driver_.Connect(hdbc_, (SQLCHAR*)"roadsXYZ", 5, nullptr, 0, nullptr, 0));
    EXPECT_STREQ("roads", dbc_->DataSourceName);
    EXPECT_EQ(dir_, dbc_->Database->Directory);
}

TEST_F(DirectConnect, ConnectionStringWithoutNameMarksTheHandle) {
    const std::string in = "DBQ=" + dir_;
    SQLCHAR out[300];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, driver_.DriverConnect(hdbc_, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                                 &length, SQL_DRIVER_NOPROMPT));
    EXPECT_STREQ(" ", dbc_->DataSourceName);
    EXPECT_EQ("DRIVER=;DBQ=" + dir_, (char*)out);
    EXPECT_EQ(dir_, dbc_->Database->Directory);

    // The input string is read only as far as its given length.
    EXPECT_EQ(SQL_SUCCESS, driver_.Disconnect(hdbc_));
    const std::string counted = in + ";UID=joe";
    ASSERT_EQ(SQL_SUCCESS, driver_.DriverConnect(hdbc_, nullptr, (SQLCHAR*)counted.c_str(), SQLSMALLINT(in.size()),
                                                 out, sizeof out, &length, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("DRIVER=;DBQ=" + dir_, (char*)out);

    // A counted string need not end in a NUL: nothing past its length is read.
    EXPECT_EQ(SQL_SUCCESS, driver_.Disconnect(hdbc_));
    std::unique_ptr<SQLCHAR[]> unterminated(new SQLCHAR[in.size()]);
    memcpy(unterminated.get(), in.data(), in.size());
    ASSERT_EQ(SQL_SUCCESS, driver_.DriverConnect(hdbc_, nullptr, unterminated.get(), SQLSMALLINT(in.size()), out,
                                                 sizeof out, &length, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("DRIVER=;DBQ=" + dir_, (char*)out);

    // Prompting always asks, but with no window to own the dialog it is cancelled at once.
    EXPECT_EQ(SQL_SUCCESS, driver_.Disconnect(hdbc_));
    EXPECT_EQ(SQL_NO_DATA, driver_.DriverConnect(hdbc_, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                                 &length, SQL_DRIVER_PROMPT));
    EXPECT_EQ(nullptr, dbc_->Database);
    EXPECT_STREQ("", dbc_->DataSourceName);
    EXPECT_EQ("00000", State());

    // A null input string is an empty one.
    EXPECT_EQ(SQL_ERROR,
              driver_.DriverConnect(hdbc_, nullptr, nullptr, 0, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("08001", State());
}

TEST_F(DirectConnect, NullHandleIsRefused) {
    SQLCHAR out[64];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_INVALID_HANDLE, driver_.Connect(nullptr, (SQLCHAR*)"roads", SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(SQL_INVALID_HANDLE, driver_.DriverConnect(nullptr, nullptr, (SQLCHAR*)"DSN=roads", SQL_NTS, out,
                                                        sizeof out, &length, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(SQL_INVALID_HANDLE,
              driver_.BrowseConnect(nullptr, (SQLCHAR*)"DSN=roads", SQL_NTS, out, sizeof out, &length));
    EXPECT_EQ(SQL_INVALID_HANDLE, driver_.Disconnect(nullptr));
}

TEST_F(DirectConnect, DisconnectReleasesPreparedStatements) {
    ASSERT_EQ(SQL_SUCCESS, driver_.Connect(hdbc_, (SQLCHAR*)"roads", SQL_NTS, nullptr, 0, nullptr, 0));
    SQLHSTMT hstmt = nullptr;
    ASSERT_EQ(SQL_SUCCESS, driver_.AllocStmt(hdbc_, &hstmt));
    Statement* stmt = static_cast<Statement*>(hstmt);
    SQLRETURN rc = driver_.Prepare(hstmt, (SQLCHAR*)"CREATE TABLE LATER (NAME CHAR(10))", SQL_NTS);
    ASSERT_EQ(SQL_SUCCESS, rc);
    ASSERT_NE(nullptr, stmt->ParseTree);

    EXPECT_EQ(SQL_SUCCESS, driver_.Disconnect(hdbc_));
    EXPECT_EQ(nullptr, stmt->ParseTree);
    EXPECT_EQ(0, stmt->Prepared);

    // Executing it now fails cleanly and never reaches the released database.
    EXPECT_EQ(SQL_ERROR, driver_.Execute(hstmt));
    struct stat st;
    EXPECT_NE(0, stat((dir_ + "/LATER.DBF").c_str(), &st));
    EXPECT_NE(0, stat((dir_ + "/LATER.QRN").c_str(), &st));
}

}  // namespace

// Test fixture: an ODBC 3 application connected through the driver manager to the Unicode driver,
// on a small database of real table files made through the driver.
#ifndef QRN_TESTS_ODBC3_FIXTURE_H
#define QRN_TESTS_ODBC3_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc_env.h"

namespace odbc3test {

inline SQLWCHAR* W(const std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// The first diagnostic record of a handle: its SQLSTATE, or "" when there is none.
inline std::string State(SQLSMALLINT type, SQLHANDLE handle) {
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLWCHAR message[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 512, &length))) return "";
    std::string out;
    for (int i = 0; i < 5; ++i) out += static_cast<char>(state[i]);
    return out;
}

// A column read with SQLGetData(SQL_C_WCHAR) in one piece; u"<NULL>" for NULL.
inline std::u16string WideCell(SQLHSTMT stmt, SQLUSMALLINT column) {
    char16_t buffer[512];
    SQLLEN length = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &length);
    if (rc != SQL_SUCCESS) return u"<rc>";
    if (length == SQL_NULL_DATA) return u"<NULL>";
    return std::u16string(buffer);
}

inline std::string Cell(SQLHSTMT stmt, SQLUSMALLINT column) {
    char buffer[512];
    SQLLEN length = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
    if (rc != SQL_SUCCESS) return "<rc " + std::to_string(rc) + ">";
    if (length == SQL_NULL_DATA) return "<NULL>";
    return buffer;
}

inline std::u16string TrimRight(std::u16string text) {
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

// The names of a result's columns, read with SQLDescribeColW.
inline std::vector<std::string> ColumnNames(SQLHSTMT stmt) {
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    std::vector<std::string> names;
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
        SQLWCHAR name[128];
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQLDescribeColW(stmt, c, name, 128, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
        std::string narrow;
        for (SQLSMALLINT i = 0; i < length; ++i) narrow += static_cast<char>(name[i]);
        names.push_back(narrow);
    }
    return names;
}

// One application's handles, connected to the Unicode driver with a connection string whose length
// is given in characters, as most clients give it.
struct Session {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;

    void Connect(const std::string& directory, SQLINTEGER version) {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(intptr_t(version)), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        std::u16string text = u"DRIVER={QRNODBC Unicode};DBQ=" + std::u16string(directory.begin(), directory.end());
        SQLWCHAR out[512];
        SQLSMALLINT outLength = 0;
        SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, W(text), static_cast<SQLSMALLINT>(text.size()), out, 512,
                                         &outLength, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << State(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    void Close() {
        if (stmt != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != nullptr) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, env);
        stmt = dbc = env = nullptr;
    }
    void Exec(const std::u16string& sql) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, W(sql), SQL_NTS))) << State(SQL_HANDLE_STMT, stmt);
    }
};

// The database: ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL) with names outside ASCII and
// outside the BMP, and a NULL name. Each test gets its own connection declared as ODBC 3.80.
class Odbc3Database : public ::testing::Test, public Session {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-odbc3");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_FALSE(directory.empty());
        ASSERT_TRUE(odbc->AddDsn("odbc3_dsn", directory, {}, "QRNODBC Unicode"));
        Session setup;
        setup.Connect(directory, SQL_OV_ODBC3_80);
        const char16_t* script[] = {
            u"CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)",
            u"INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Łódź Ring', 2, 1)",
            u"INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Straße', 4, 0)",
            u"INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('𝄞 São Paulo', 3, 1)",
            u"INSERT INTO ROADS (LANES, TOLL) VALUES (1, 0)",
        };
        for (const char16_t* sql : script) setup.Exec(sql);
        setup.Close();
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
        odbc = nullptr;
    }

    void SetUp() override { Connect(directory, SQL_OV_ODBC3_80); }
    void TearDown() override { Close(); }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
};

inline qrntest::OdbcEnv* Odbc3Database::odbc = nullptr;
inline std::string Odbc3Database::directory;

}  // namespace odbc3test

#endif

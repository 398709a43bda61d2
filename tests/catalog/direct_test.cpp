// Description and catalog answers that the driver manager screens off (column 0, fresh statements,
// an unknown special-column type), checked on the driver's exports loaded with dlopen.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "odbc_env.h"
#include "table/table.h"

namespace {

struct Driver {
    void* Lib = nullptr;
    SQLRETURN (*AllocEnv)(SQLHENV*);
    SQLRETURN (*AllocConnect)(SQLHENV, SQLHDBC*);
    SQLRETURN (*DriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                               SQLUSMALLINT);
    SQLRETURN (*AllocStmt)(SQLHDBC, SQLHSTMT*);
    SQLRETURN (*FreeStmt)(SQLHSTMT, SQLUSMALLINT);
    SQLRETURN (*FreeEnv)(SQLHENV);
    SQLRETURN (*Error)(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);
    SQLRETURN (*Prepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
    SQLRETURN (*Tables)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                        SQLSMALLINT);
    SQLRETURN (*SpecialColumns)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT);
    SQLRETURN (*PrimaryKeys)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT);
    SQLRETURN (*ColAttributes)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*, SQLLEN*);
    SQLRETURN (*NumResultCols)(SQLHSTMT, SQLSMALLINT*);
    SQLRETURN (*DescribeCol)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*,
                             SQLSMALLINT*, SQLSMALLINT*);

    template <typename F>
    void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(Lib, name));
        ASSERT_NE(f, nullptr) << name;
    }
    void Load() {
        Lib = dlopen(qrntest::DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Lib, nullptr) << dlerror();
        Bind(AllocEnv, "SQLAllocEnv");
        Bind(AllocConnect, "SQLAllocConnect");
        Bind(DriverConnect, "SQLDriverConnect");
        Bind(AllocStmt, "SQLAllocStmt");
        Bind(FreeStmt, "SQLFreeStmt");
        Bind(FreeEnv, "SQLFreeEnv");
        Bind(Error, "SQLError");
        Bind(Prepare, "SQLPrepare");
        Bind(Tables, "SQLTables");
        Bind(SpecialColumns, "SQLSpecialColumns");
        Bind(PrimaryKeys, "SQLPrimaryKeys");
        Bind(ColAttributes, "SQLColAttributes");
        Bind(NumResultCols, "SQLNumResultCols");
        Bind(DescribeCol, "SQLDescribeCol");
    }
};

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

        ASSERT_NO_FATAL_FAILURE(D.Load());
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
        if (D.Lib != nullptr) dlclose(D.Lib);
        if (!Dir.empty()) qrntest::RemoveTree(Dir);
    }
    std::string State() {
        SQLCHAR state[6] = "";
        SQLCHAR message[300];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        D.Error(nullptr, nullptr, Stmt, state, &native, message, sizeof message, &length);
        return reinterpret_cast<char*>(state);
    }
    void ExpectError(SQLRETURN rc, const char* state) {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(State(), state);
    }
    SQLRETURN Tables() { return D.Tables(Stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }

    qrntest::OdbcEnv Profile;  // keeps the installer away from the machine's profiles
    Driver D;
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

// Handle frame and SQLError through the library's exports, loaded with dlopen as a driver manager does.
#include "diag_util.h"
#include "driver/handles.h"
#include "driver_lib.h"
#include "odbc_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Each test loads the library afresh and calls it through d, with no driver manager between. The
// handles it returns are cast to the driver's own Environment, Connection and Statement records,
// so tests can both check fields and plant values in them. Statements and extra connections left
// over at the end are released by FreeEnv in TearDown.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // If loading fails, SetUp stops here and env stays null, which is why TearDown tests it
        // before calling FreeEnv.
        ASSERT_TRUE(d.Load(&why)) << why;
        ASSERT_EQ(d.AllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(d.AllocConnect(env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override {
        if (env != nullptr) {
            EXPECT_EQ(d.FreeEnv(env), SQL_SUCCESS);
        }
        // Unloading comes last because FreeEnv is itself code in the library.
        d.Unload();
    }
    // One diagnostic as the driver's SQLError returns it.
    qrntest::DiagRecord Error(SQLHENV e, SQLHDBC c, SQLHSTMT s, SQLSMALLINT bufferMax = 256) {
        return qrntest::ReadDiag(e, c, s, bufferMax, d.Error);
    }
    // The check is EXPECT_EQ because the ASSERT macros return without a value and cannot be used
    // in a function that returns a pointer.
    Statement* NewStmt() {
        SQLHSTMT s = nullptr;
        EXPECT_EQ(d.AllocStmt(dbc, &s), SQL_SUCCESS);
        return static_cast<Statement*>(s);
    }

    qrntest::DriverLib d;
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
};

const char* const PREFIX = "[Korvane, Inc.][Korvane Quorin Driver]";

// New records go in at the head of their list, so after two NewStmt calls the list reads newer,
// then older. The same holds for connections under an environment.
TEST_F(Frame, RecordsStartAsDescribedAndListNewestFirst) {
    Connection* c = static_cast<Connection*>(dbc);
    EXPECT_EQ(static_cast<Environment*>(env)->ConnectionList, c);
    EXPECT_EQ(c->Environment, env);
    EXPECT_STREQ(c->DataSourceName, "");
    EXPECT_EQ(c->Database, nullptr);

    Statement* older = NewStmt();
    Statement* newer = NewStmt();
    EXPECT_EQ(c->StatementList, newer);
    EXPECT_EQ(newer->Next, older);
    EXPECT_EQ(older->Connection, c);
    EXPECT_EQ(older->ResultKind, RESULT_NONE);
    // These starting values are the ones SQL_CLOSE must bring back, as the next test checks.
    EXPECT_EQ(older->RowNumber, -2);
    EXPECT_EQ(older->CurrentParam, -1);
    EXPECT_EQ(older->PutOffset, -1);
    EXPECT_EQ(older->RowCount, -1);

    // Dropping the older one keeps the newer reachable; then the list empties.
    EXPECT_EQ(d.FreeStmt(older, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(c->StatementList, newer);
    EXPECT_EQ(newer->Next, nullptr);
    Statement* third = NewStmt();
    // The list is third, newer at this point, so the drop has to clear third->Next and leave the
    // head alone.
    EXPECT_EQ(d.FreeStmt(newer, SQL_DROP), SQL_SUCCESS);  // unlinks from the middle... of two: the tail
    EXPECT_EQ(c->StatementList, third);
    EXPECT_EQ(third->Next, nullptr);

    // This connection is deliberately not freed here, to leave FreeEnv a list of two to walk.
    SQLHDBC second = nullptr;
    ASSERT_EQ(d.AllocConnect(env, &second), SQL_SUCCESS);
    EXPECT_EQ(static_cast<Environment*>(env)->ConnectionList, second);
    EXPECT_EQ(static_cast<Connection*>(second)->Next, c);
    // Freeing the environment releases both connections and the statement (the leak checker watches).
}

// Every field gets a value different from its idle one, so a field that SQL_CLOSE resets can be
// told from one that it keeps.
TEST_F(Frame, CloseEndsTheResultButKeepsNameBindingsAndPreparedTree) {
    Statement* s = NewStmt();
    // These addresses point at nothing and are only compared. A driver that followed or freed one
    // of them during the close would most likely crash the test.
    BoundColumn* fakeColumns = reinterpret_cast<BoundColumn*>(0x10);
    BoundParam* fakeParams = reinterpret_cast<BoundParam*>(0x20);
    ParseTree* fakeTree = reinterpret_cast<ParseTree*>(0x30);
    s->ResultKind = RESULT_TABLES;
    s->CatalogMode = 1;
    s->RowNumber = 4;
    s->TypeFilter = 8;
    std::strcpy(s->TableName, "ROADS");
    std::strcpy(s->ColumnPattern, "%");
    std::strcpy(s->CursorName, "C1");
    s->ParseTree = fakeTree;
    s->Prepared = 1;
    s->NeedData = 1;
    s->CurrentParam = 3;
    s->PutOffset = 10;
    s->RowCount = 7;
    s->GetDataColumn = 2;
    s->GetDataOffset = 5;
    s->BoundColumns = fakeColumns;
    s->BoundParams = fakeParams;
    s->ErrorCode = 9;

    // The pending error 9 goes too: the call clears the old error before doing its work.
    EXPECT_EQ(d.FreeStmt(s, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->ResultKind, RESULT_NONE);
    EXPECT_EQ(s->CatalogMode, 0);
    EXPECT_EQ(s->RowNumber, -2);
    EXPECT_EQ(s->TypeFilter, 0);
    EXPECT_STREQ(s->TableName, "");
    EXPECT_STREQ(s->ColumnPattern, "");
    EXPECT_EQ(s->NeedData, 0);
    EXPECT_EQ(s->CurrentParam, -1);
    EXPECT_EQ(s->PutOffset, -1);
    EXPECT_EQ(s->RowCount, -1);
    EXPECT_EQ(s->GetDataColumn, 0);
    EXPECT_EQ(s->GetDataOffset, 0);
    EXPECT_STREQ(s->CursorName, "C1");
    EXPECT_EQ(s->ParseTree, fakeTree);
    EXPECT_EQ(s->Prepared, 1);
    EXPECT_EQ(s->BoundColumns, fakeColumns);
    EXPECT_EQ(s->BoundParams, fakeParams);

    // Options past SQL_RESET_PARAMS change nothing but the pending error.
    s->ErrorCode = 9;
    s->RowNumber = 1;
    // SQL_RESET_PARAMS is 3, so 4 is the first value past the defined options. It is accepted with
    // success, not rejected.
    EXPECT_EQ(d.FreeStmt(s, 4), SQL_SUCCESS);
    EXPECT_EQ(d.FreeStmt(s, 200), SQL_SUCCESS);
    EXPECT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->RowNumber, 1);

    // Resetting parameters while data is awaited fails and frees nothing.
    s->NeedData = 1;
    // NeedData is the only thing set up to block this call. The unchanged BoundParams pointer
    // shows that the refusal comes before any parameter is released.
    EXPECT_EQ(d.FreeStmt(s, SQL_RESET_PARAMS), SQL_ERROR);
    EXPECT_EQ(s->BoundParams, fakeParams);
    qrntest::DiagRecord e = Error(nullptr, nullptr, s);
    EXPECT_EQ(e.Rc, SQL_SUCCESS);
    EXPECT_EQ(e.State, "24000");
    EXPECT_EQ(e.Native, 7);
    EXPECT_EQ(e.Message, std::string(PREFIX) + "Invaid cursor state");

    // The records above are not the driver's: take them back before the statement is dropped.
    s->NeedData = 0;
    s->ParseTree = nullptr;
    s->Prepared = 0;
    s->BoundColumns = nullptr;
    s->BoundParams = nullptr;
}

TEST_F(Frame, ErrorIsReportedOnceOnTheHandleItWasSetOn) {
    Statement* s = NewStmt();
    // Success leaves nothing pending.
    qrntest::DiagRecord none = Error(env, dbc, s);
    EXPECT_EQ(none.Rc, SQL_NO_DATA_FOUND);
    EXPECT_EQ(none.State, "00000");
    EXPECT_EQ(none.Native, 0);
    EXPECT_EQ(none.Message, "");
    EXPECT_EQ(none.Length, 0);

    EXPECT_EQ(d.SetPos(s, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);  // unsupported: IM001
    // The code is written straight into the record so that the statement and the connection both
    // have an error pending at once.
    static_cast<Connection*>(dbc)->ErrorCode = 19;

    qrntest::DiagRecord first = Error(env, dbc, s);  // statement first; the connection's error stays
    EXPECT_EQ(first.Rc, SQL_SUCCESS);
    EXPECT_EQ(first.State, "IM001");
    EXPECT_EQ(first.Native, 3);
    EXPECT_EQ(first.Message, std::string(PREFIX) + "Not supported");
    EXPECT_EQ(first.Length, static_cast<SQLSMALLINT>(first.Message.size()));
    // The connection's error 19 is still pending here, yet the result is no data. When a statement
    // is given, only that statement is looked at, with no fall back to dbc.
    EXPECT_EQ(Error(env, dbc, s).Rc, SQL_NO_DATA_FOUND);

    // With a null statement the connection is the handle that gets read, and the error planted
    // earlier is still there.
    qrntest::DiagRecord conn = Error(env, dbc, nullptr);
    EXPECT_EQ(conn.State, "08001");
    EXPECT_EQ(conn.Native, 19);
    EXPECT_EQ(conn.Message, std::string(PREFIX) + "Unable to connect");
    EXPECT_EQ(Error(env, nullptr, nullptr).Rc, SQL_NO_DATA_FOUND);  // never copied upward

    SQLCHAR state[6];
    // With three null handles there is nothing to read from, which is an invalid handle and not
    // merely no data.
    EXPECT_EQ(d.Error(nullptr, nullptr, nullptr, state, nullptr, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
}

// The returned length is that of the whole message, however little of it fits in the buffer.
TEST_F(Frame, ErrorMessageTruncation) {
    Statement* s = NewStmt();
    const std::string full = std::string(PREFIX) + "Data truncated";

    s->ErrorCode = 2;
    // A buffer of 10 holds nine characters and the terminator. The length still reports all 52: 38
    // for the prefix and 14 for the text.
    qrntest::DiagRecord cut = Error(nullptr, nullptr, s, 10);
    EXPECT_EQ(cut.Rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(cut.State, "01004");
    EXPECT_EQ(cut.Message, "[Korvane,");
    EXPECT_EQ(cut.Length, static_cast<SQLSMALLINT>(full.size()));
    // A cut message counts as delivered, so the rest cannot be fetched by a second call.
    EXPECT_EQ(s->ErrorCode, 0);

    s->ErrorCode = 2;
    SQLSMALLINT length = 0;
    // State, native code and message may all be null. With no message buffer nothing is cut, so
    // the result is plain success and the caller can still learn the length.
    EXPECT_EQ(d.Error(nullptr, nullptr, s, nullptr, nullptr, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(full.size()));

    // A few codes across the table, including the shared S0000 state.
    struct Row {
        int code;
        const char* state;
        const char* text;
    } rows[] = {{1, "S1001", "Memory allocation error"}, {15, "S0000", "ISAM error"},
                {18, "S0000", "Invalid connection string"}, {23, "S1096", "Info type out of range"}};
    for (const Row& r : rows) {
        // The codes are planted on the environment, so this loop also covers reading from that
        // handle. Each read clears the code before the next one is set.
        static_cast<Environment*>(env)->ErrorCode = static_cast<int16_t>(r.code);
        qrntest::DiagRecord e = Error(env, nullptr, nullptr);
        EXPECT_EQ(e.State, r.state);
        EXPECT_EQ(e.Native, r.code);
        EXPECT_EQ(e.Message, std::string(PREFIX) + r.text);
    }
}

TEST_F(Frame, ModuleEntryPoints) {
    // Reasons 1 and 0 are process attach and process detach in the Windows convention, and a
    // return of 1 means success.
    EXPECT_EQ(d.DllMain(d.Handle, 1, nullptr), 1);
    EXPECT_EQ(d.DllMain(d.Handle, 0, nullptr), 1);
    // There is no result to check: the test passes if the export was found and the call returns.
    d.LoadByOrdinal();
}

// The whole export table is compared in both directions, so adding or removing an entry point
// means changing this list too. The library file is only inspected, which is why the Frame fixture
// is not used.
TEST(Exports, ExactlyTheDriverEntryPoints) {
    const std::set<std::string> expected = {
        "SQLAllocConnect", "SQLAllocEnv", "SQLAllocStmt", "SQLBindCol", "SQLCancel", "SQLColAttributes",
        "SQLConnect", "SQLDescribeCol", "SQLDisconnect", "SQLError", "SQLExecDirect", "SQLExecute", "SQLFetch",
        "SQLFreeConnect", "SQLFreeEnv", "SQLFreeStmt", "SQLGetCursorName", "SQLNumResultCols", "SQLPrepare",
        "SQLRowCount", "SQLSetCursorName", "SQLTransact", "SQLColumns", "SQLDriverConnect",
        "SQLGetConnectOption", "SQLGetData", "SQLGetFunctions", "SQLGetInfo", "SQLGetStmtOption",
        "SQLGetTypeInfo", "SQLParamData", "SQLPutData", "SQLSetConnectOption", "SQLSetStmtOption",
        "SQLSpecialColumns", "SQLStatistics", "SQLTables", "SQLBrowseConnect", "SQLColumnPrivileges",
        "SQLDescribeParam", "SQLExtendedFetch", "SQLForeignKeys", "SQLMoreResults", "SQLNativeSql",
        "SQLNumParams", "SQLParamOptions", "SQLPrimaryKeys", "SQLProcedureColumns", "SQLProcedures",
        "SQLSetPos", "SQLSetScrollOptions", "SQLTablePrivileges", "SQLBindParameter", "LoadByOrdinal",
        "DllMain", "dlgDirectory", "dlgSetup", "ConfigDSN"};
    // A set silently drops duplicates, so the count catches a name entered twice in place of
    // another.
    ASSERT_EQ(expected.size(), 58u);
    // The -D option reads the dynamic symbols, and --defined-only leaves out those the library
    // merely imports. The quotes keep a path with spaces in one piece.
    std::string cmd = "nm -D --defined-only '" + qrntest::DriverLibraryPath() + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[400];
        // A symbol line has three fields: address, type letter and name. The widths are one less
        // than the arrays, to leave room for the terminator, and a line with fewer fields is
        // skipped.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) exported.insert(name);
    }
    // A failed nm run stops the test here, before its incomplete output could be reported as a
    // long list of missing exports.
    ASSERT_EQ(pclose(pipe), 0);
    for (const std::string& name : expected) EXPECT_TRUE(exported.count(name)) << "missing export " << name;
    for (const std::string& name : exported) EXPECT_TRUE(expected.count(name)) << "unexpected export " << name;
}

}  // namespace

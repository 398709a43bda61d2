// Statements of one connection share their tables, through the driver manager, for both
// libraries: reads and writes in any order, an open cursor over rows that others change, and the
// pack of deleted rows once the last statement lets the table go.
#include <gtest/gtest.h>

#include "sharing_fixture.h"

namespace sharetest {
namespace {

class SameConnection : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Odbc().Ok());
        Dir = qrntest::MakeTempDir("qrn-share");
        ASSERT_TRUE(C.Open(GetParam(), Dir));
        SQLHSTMT stmt = C.Statement();
        for (const char* sql : {"CREATE TABLE T (NAME CHAR(10), N DOUBLE)", "INSERT INTO T (NAME, N) VALUES ('a1', 1)",
                                "INSERT INTO T (NAME, N) VALUES ('a2', 2)", "INSERT INTO T (NAME, N) VALUES ('a3', 3)",
                                "INSERT INTO T (NAME, N) VALUES ('a4', 4)"})
            ASSERT_EQ(Exec(stmt, sql), SQL_SUCCESS) << sql << ": " << State(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    void TearDown() override {
        C.Close();
        qrntest::RemoveTree(Dir);
    }
    SQLHSTMT Prepared(const std::string& sql) {
        SQLHSTMT stmt = C.Statement();
        EXPECT_EQ(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << sql << ": "
                                                                                 << State(SQL_HANDLE_STMT, stmt);
        return stmt;
    }
    void Run(SQLHSTMT stmt, const std::string& sql) {
        EXPECT_EQ(Exec(stmt, sql), SQL_SUCCESS) << sql << ": " << State(SQL_HANDLE_STMT, stmt);
    }
    Rows All() { return Select(C, "SELECT FeatureId, NAME, N FROM T", 3); }
    long Records() { return DbfRecords(Dir + "/T.DBF"); }

    std::string Dir;
    Conn C;
};

// Each sequence leaves a statement holding the table while another writes it, then checks what a
// new reader of the same connection sees.
struct Sequence {
    const char* Name;
    const char* Holder;  // prepared and left holding the table (executed once when it writes)
    bool HolderWrites;
    const char* Writes[3];  // run on another statement while the holder is held
    bool HolderAgain;       // the holder is executed once more after them
    Rows After;
};

TEST_P(SameConnection, AStatementHoldingTheTableNeverShutsAnotherOut) {
    const Sequence sequences[] = {
        {"read then write", "SELECT NAME FROM T", false,
         {"UPDATE T SET N = 20 WHERE NAME = 'a2'", "INSERT INTO T (NAME, N) VALUES ('a5', 5)", nullptr}, false,
         {"1|a1|1", "2|a2|20", "3|a3|3", "4|a4|4", "5|a5|5"}},
        {"write then read", "INSERT INTO T (NAME, N) VALUES ('w', 9)", true, {nullptr}, false,
         {"1|a1|1", "2|a2|2", "3|a3|3", "4|a4|4", "5|w|9"}},
        // The writers share the table's files: neither writes back a header or record the other
        // has changed since.
        {"two writers", "INSERT INTO T (NAME, N) VALUES ('h', 8)", true,
         {"INSERT INTO T (NAME, N) VALUES ('a5', 5)", "UPDATE T SET N = 11 WHERE NAME = 'a1'",
          "DELETE FROM T WHERE NAME = 'a4'"},
         true, {"1|a1|11", "2|a2|2", "3|a3|3", "5|h|8", "6|a5|5", "7|h|8"}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.Name);
        TearDown();
        SetUp();
        SQLHSTMT holder = Prepared(s.Holder);
        if (s.HolderWrites) {
            EXPECT_EQ(SQLExecute(holder), SQL_SUCCESS) << State(SQL_HANDLE_STMT, holder);
        }
        SQLHSTMT writer = C.Statement();
        for (const char* sql : s.Writes)
            if (sql != nullptr) Run(writer, sql);
        if (s.HolderAgain) {
            EXPECT_EQ(SQLExecute(holder), SQL_SUCCESS) << State(SQL_HANDLE_STMT, holder);
        }
        EXPECT_EQ(All(), s.After);
        SQLFreeHandle(SQL_HANDLE_STMT, writer);
        SQLFreeHandle(SQL_HANDLE_STMT, holder);
    }
}

// A prepared SELECT executed again after writes of other statements reads them; the writer's
// statement, prepared before the SELECT's first execution, still holds the table.
TEST_P(SameConnection, APreparedReadSeesTheConnectionsLaterWrites) {
    SQLHSTMT insert = Prepared("INSERT INTO T (NAME, N) VALUES ('p', 7)");
    SQLHSTMT select = Prepared("SELECT NAME FROM T WHERE N = 7");
    ASSERT_EQ(SQLExecute(select), SQL_SUCCESS);
    EXPECT_EQ(FetchAll(select, 1), Rows{});
    for (Rows expected : {Rows{"p"}, Rows{"p", "p"}}) {
        ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << State(SQL_HANDLE_STMT, insert);
        ASSERT_EQ(SQLExecute(select), SQL_SUCCESS) << State(SQL_HANDLE_STMT, select);
        EXPECT_EQ(FetchAll(select, 1), expected);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, insert);
    SQLFreeHandle(SQL_HANDLE_STMT, select);
}

// A cursor part-way through its rows while another statement deletes, updates and appends: each
// later row as it stands when fetched, the deleted one skipped, every row with its own FeatureId;
// the deleted row stays in the file until the cursor lets the table go, and is then packed out.
TEST_P(SameConnection, AnOpenCursorSeesEachRowAsItStandsAndThePackWaitsForItsRelease) {
    SQLHSTMT cursor = C.Statement();
    ASSERT_EQ(Exec(cursor, "SELECT FeatureId, NAME, N FROM T"), SQL_SUCCESS);
    std::string row;
    ASSERT_TRUE(FetchRow(cursor, 3, &row));
    EXPECT_EQ(row, "1|a1|1");
    SQLHSTMT writer = C.Statement();
    Run(writer, "DELETE FROM T WHERE NAME = 'a3'");
    Run(writer, "UPDATE T SET NAME = 'b4', N = 40 WHERE NAME = 'a4'");
    Run(writer, "UPDATE T SET N = 10 WHERE NAME = 'a1'");
    Run(writer, "INSERT INTO T (NAME, N) VALUES ('a5', 5)");
    SQLFreeHandle(SQL_HANDLE_STMT, writer);
    EXPECT_EQ(Records(), 5);  // the deleted row waits for the cursor
    Rows rest;
    while (FetchRow(cursor, 3, &row)) rest.push_back(row);
    EXPECT_EQ(rest, (Rows{"2|a2|2", "4|b4|40"}));
    EXPECT_EQ(Records(), 5);
    SQLFreeStmt(cursor, SQL_CLOSE);
    EXPECT_EQ(Records(), 4);
    EXPECT_EQ(All(), (Rows{"1|a1|10", "2|a2|2", "3|b4|40", "4|a5|5"}));
    SQLFreeHandle(SQL_HANDLE_STMT, cursor);
}

// Statements still open at the disconnect: the pack runs when the disconnect closes them.
TEST_P(SameConnection, ThePackRunsAtTheDisconnectAtTheLatest) {
    SQLHSTMT holder = Prepared("SELECT NAME FROM T");
    SQLHSTMT writer = Prepared("DELETE FROM T WHERE N < 3");
    ASSERT_EQ(SQLExecute(writer), SQL_SUCCESS) << State(SQL_HANDLE_STMT, writer);
    EXPECT_EQ(Records(), 4);
    EXPECT_EQ(All(), (Rows{"3|a3|3", "4|a4|4"}));
    EXPECT_EQ(Records(), 4);
    C.Close();
    EXPECT_EQ(Records(), 2);
    ASSERT_TRUE(C.Open(GetParam(), Dir));
    EXPECT_EQ(All(), (Rows{"1|a3|3", "2|a4|4"}));
    (void)holder;
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, SameConnection, ::testing::Values("QRNODBC", "QRNODBC Unicode"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "QRNODBC" ? "Ansi" : "Unicode";
                         });

}  // namespace
}  // namespace sharetest

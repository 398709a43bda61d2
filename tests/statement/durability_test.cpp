// What SQL writes is on disk when the call returns: a killed writer loses nothing, and other readers of the files agree.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "diag_util.h"
#include "stmt_fixture.h"

using stmttest::Rows;
using stmttest::StatementTest;

TEST_F(StatementTest, InsertSurvivesAKilledWriter) {
    Script({"CREATE TABLE k (NAME CHAR(10), N DOUBLE)", "INSERT INTO k (NAME, N) VALUES ('first', 1)"});
    Disconnect();

    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The writer: connect, insert through a prepared statement, and die without closing anything.
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        std::string in = "DRIVER={QRNODBC};DBQ=" + Dir;
        if (SQLAllocEnv(&env) != SQL_SUCCESS || SQLAllocConnect(env, &dbc) != SQL_SUCCESS) _exit(2);
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT)))
            _exit(3);
        if (SQLAllocStmt(dbc, &stmt) != SQL_SUCCESS) _exit(4);
        char name[] = "second";
        SQLLEN nameLength = SQL_NTS;
        if (SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO k (NAME, N) VALUES (?, 2)", SQL_NTS) != SQL_SUCCESS) _exit(5);
        if (SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, name, 0, &nameLength) !=
            SQL_SUCCESS)
            _exit(6);
        if (SQLExecute(stmt) != SQL_SUCCESS) _exit(7);
        kill(getpid(), SIGKILL);
        _exit(8);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(stmttest::DbfRecordCount(Dir + "/k.DBF"), 2);
    EXPECT_EQ(stmttest::QrxRecordCount(Dir + "/k.QRX"), 2);
    Connect();
    EXPECT_EQ(Select("SELECT NAME, N FROM k ORDER BY N", 2), (Rows{{"first", "1.0"}, {"second", "2.0"}}));
}

TEST_F(StatementTest, WrittenFilesReadBackWithAnotherReader) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 with dbfread is not installed";
    Script({"CREATE TABLE w (NAME CHAR(12), N DOUBLE, OK LOGICAL)",
            "INSERT INTO w (NAME, N, OK) VALUES ('one', 1.5, 1)",
            "INSERT INTO w (NAME, N, OK) VALUES (NULL, NULL, 0)",
            "INSERT INTO w (NAME, N, OK) VALUES ('three', -3, 1)",
            "UPDATE w SET NAME = 'two' WHERE N IS NULL",
            "DELETE FROM w WHERE NAME = 'three'"});
    // A statement that holds the table open keeps nothing back from the other reader.
    SQLHSTMT open = NewStatement();
    ASSERT_EQ(SQLPrepare(open, (SQLCHAR*)"SELECT NAME FROM w", SQL_NTS), SQL_SUCCESS);

    std::string script = Dir + "/read.py";
    std::ofstream(script) << "import sys, dbfread\n"
                             "t = dbfread.DBF(sys.argv[1], load=True)\n"
                             "for r in t.records:\n"
                             "    print('|'.join(repr(v) for v in r.values()))\n"
                             "print('deleted', len(t.deleted))\n";
    std::string command = std::string(python) + " " + script + " " + Dir + "/w.DBF";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ASSERT_EQ(pclose(pipe), 0) << output;
    // The DELETE's table was closed with its statement, which packed the deleted row out.
    EXPECT_EQ(output, "'one'|1.5|True\n'two'|None|False\ndeleted 0\n");
}

namespace {

// Points geometry index entry recNum of the table's index past its main file, so a pack that
// keeps that row fails; the rows themselves still read.
void DamageIndexEntry(const std::string& qrxPath, int recNum) {
    std::fstream file(qrxPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100 + 8 * recNum);
    const char offset[4] = {0, 0, 0x13, (char)0x88};
    file.write(offset, 4);
}

}  // namespace

// The pack at close fails: the delete itself stands (its rows are marked and stay hidden), and the
// failure reaches the caller at SQLFreeStmt or SQLDisconnect, whichever closes the table.
TEST_F(StatementTest, AFailedPackIsReportedWhereTheTableIsClosed) {
    Script({"CREATE TABLE p (N DOUBLE)", "INSERT INTO p (N) VALUES (1)", "INSERT INTO p (N) VALUES (2)",
            "INSERT INTO p (N) VALUES (3)", "INSERT INTO p (N) VALUES (4)"});
    DamageIndexEntry(Dir + "/p.QRX", 2);  // the row of N = 3

    // Direct execution closes the table at its end; the next SQLFreeStmt tells.
    EXPECT_EQ(Exec("DELETE FROM p WHERE N = 1"), SQL_SUCCESS) << State();
    EXPECT_EQ(SQLFreeStmt(Stmt, SQL_CLOSE), SQL_ERROR);
    EXPECT_EQ(State(), "S0000");
    EXPECT_EQ(SQLFreeStmt(Stmt, SQL_CLOSE), SQL_SUCCESS);  // reported once
    EXPECT_EQ(Select("SELECT N FROM p", 1), (Rows{{"2.0"}, {"3.0"}, {"4.0"}}));
    EXPECT_EQ(stmttest::QrxRecordCount(Dir + "/p.QRX"), 4);  // neither file was packed
    EXPECT_EQ(stmttest::DbfRecordCount(Dir + "/p.DBF"), 4);

    // A prepared statement holds its table until SQL_DROP, which reports and keeps the handle. Its
    // open for update warns that the failed pack is still owed.
    SQLHSTMT prepared = NewStatement();
    ASSERT_EQ(SQLPrepare(prepared, (SQLCHAR*)"DELETE FROM p WHERE N = 2", SQL_NTS), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(prepared), "01000");
    ASSERT_EQ(SQLExecute(prepared), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(prepared, SQL_DROP), SQL_ERROR);
    EXPECT_EQ(State(prepared), "S0000");
    EXPECT_EQ(SQLFreeStmt(prepared, SQL_DROP), SQL_SUCCESS);

    // At disconnect.
    prepared = NewStatement();
    ASSERT_EQ(SQLPrepare(prepared, (SQLCHAR*)"DELETE FROM p WHERE N = 4", SQL_NTS), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(SQLExecute(prepared), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(Dbc), SQL_ERROR);
    EXPECT_EQ(qrntest::PendingState(Env, Dbc, SQL_NULL_HSTMT), "S0000");
    Disconnect();
    Connect();
    EXPECT_EQ(Select("SELECT N FROM p", 1), Rows{{"3.0"}});
}

// Files of a name without its geometry file are what an unfinished CREATE TABLE or DROP TABLE
// leaves: no table, and CREATE TABLE or DROP TABLE of that name removes them.
TEST_F(StatementTest, FilesOfATableWithoutItsGeometryFileAreNoTable) {
    auto listing = [&] {
        std::string names;
        std::string command = "ls " + Dir;
        FILE* pipe = popen(command.c_str(), "r");
        char line[256];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) names += line;
        if (pipe != nullptr) pclose(pipe);
        return names;
    };
    const struct {
        const char* Name;
        std::vector<std::string> Removed;  // of t's files
        const char* Extra;                 // a CREATE TABLE temporary left beside them, or null
    } cases[] = {
        {"attribute file alone", {"t.QRN", "t.QRX"}, nullptr},
        {"attribute file and index", {"t.QRN"}, nullptr},
        {"with a new geometry file not yet renamed", {"t.QRN"}, "t.NWQ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* statement : {"CREATE TABLE t (A CHAR(4), B DOUBLE)", "DROP TABLE t"}) {
            SCOPED_TRACE(statement);
            Script({"CREATE TABLE t (NAME CHAR(10))", "INSERT INTO t (NAME) VALUES ('old')"});
            if (c.Extra != nullptr) std::rename((Dir + "/t.QRN").c_str(), (Dir + "/" + c.Extra).c_str());
            for (const std::string& file : c.Removed) std::remove((Dir + "/" + file).c_str());
            EXPECT_EQ(Exec("SELECT NAME FROM t"), SQL_ERROR);
            ASSERT_TRUE(SQL_SUCCEEDED(Exec(statement))) << State();
            if (statement[0] == 'C') {
                EXPECT_EQ(listing(), "t.DBF\nt.QRN\nt.QRX\n");
                EXPECT_EQ(Select("SELECT A, B FROM t", 2), Rows{});
                ASSERT_EQ(Exec("DROP TABLE t"), SQL_SUCCESS);
            }
            EXPECT_EQ(listing(), "");
        }
    }
}

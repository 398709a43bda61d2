// The shared session through the driver manager on a real directory; the table files it leaves
// must equal the reference files in tests/golden/session, which the Windows build is held to too.
//
// Regenerating the reference files (only after a deliberate change of what the driver writes):
//   QRN_GOLDEN_REGENERATE=1 build-golden/tests/session/session_tests
// replaces the files in tests/golden/session with the ones this build writes; commit them together
// with the change that explains them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag_util.h"
#include "golden_compare.h"
#include "odbc_env.h"
#include "session_script.h"

namespace {

// Runs a scripted series of SQL steps through ODBC on an empty temporary directory and compares
// the resulting files with the stored ones. RunSession connects, checks each step's rows as text
// built by Rows and Joined, and disconnects; the files are read after that, since closing the
// connection finishes them. On request Regenerate overwrites the stored files before the
// comparison. A separate test changes single bytes to check how strict the comparison itself is.
std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    // readdir returns names in no fixed order, and the lists of two directories are later compared
    // as joined text.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string, so it appears as a difference in the
// comparison and not as an error here.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each name is followed by a semicolon, the last one too: A and B give "A;B;". The splitting loop
// in RunSession depends on that final semicolon.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + ";";
    return text;
}

// Removes trailing spaces alone, so padded character values compare equal to the short text in the
// script; leading spaces are kept.
std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The OdbcEnv is shared by the whole suite, while the directory and the connection handles belong
// to one test.
class SessionFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Odbc = new qrntest::OdbcEnv(); }
    static void TearDownTestSuite() {
        delete Odbc;
        Odbc = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Odbc->Ok());
        Dir = qrntest::MakeTempDir("qrn-session");
        ASSERT_FALSE(Dir.empty());
    }
    void TearDown() override {
        // RunSession resets both handles when it completes, so this releases something just when
        // it stopped early. The connection goes before its environment, and the directory last,
        // when its files are closed.
        if (Dbc != SQL_NULL_HDBC) {
            SQLDisconnect(Dbc);
            SQLFreeConnect(Dbc);
        }
        if (Env != SQL_NULL_HENV) SQLFreeEnv(Env);
        qrntest::RemoveTree(Dir);
    }

    std::string State(SQLHSTMT stmt) { return qrntest::PendingState(Env, Dbc, stmt); }

    // Every row of the open result, in the script's text form; column `only` alone when given.
    std::string Rows(SQLHSTMT stmt, SQLSMALLINT only = 0) {
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
        std::vector<std::string> rows;
        SQLRETURN rc;
        // The loop also ends on a warning or an error. The check after it then reports the
        // failure, because the sole accepted end is the one for no more data.
        while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
            std::string row;
            // With only = 0 this runs from 1 to the column count; with only = 3 it visits column 3
            // once.
            for (SQLSMALLINT c = only ? only : 1; c <= (only ? only : columns); ++c) {
                char value[256] = "";
                SQLLEN length = 0;
                EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, SQLUSMALLINT(c), SQL_C_CHAR, value, sizeof value, &length)))
                    << State(stmt);
                // The second test adds the bar even when the columns so far were empty: an empty
                // value followed by 5 gives "|5".
                if (!row.empty() || c > (only ? only : 1)) row += "|";
                // A database null is written as a marker of its own, which keeps it distinct from
                // an empty value.
                row += length == SQL_NULL_DATA ? "<null>" : TrimRight(value);
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << State(stmt);
        return Joined(rows);
    }

    // Runs the shared session on Dir and closes the connection, so every table is closed and packed.
    void RunSession() {
        ASSERT_EQ(SQLAllocEnv(&Env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(Env, &Dbc), SQL_SUCCESS);
        // The driver is named in the string itself, so no data source has to be configured, and
        // the NOPROMPT option below keeps the driver manager from opening a dialog.
        std::string in = "DRIVER={QRNODBC};DBQ=" + Dir;
        SQLCHAR out[512];
        SQLSMALLINT outLength = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                                   &outLength, SQL_DRIVER_NOPROMPT)))
            << State(SQL_NULL_HSTMT);
        for (const qrnsession::Step& step : qrnsession::SESSION_STEPS) {
            // The step for SQLTables has no SQL text, so a fixed label stands in for the null
            // pointer.
            SCOPED_TRACE(step.Sql ? step.Sql : "SQLTables");
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            ASSERT_EQ(SQLAllocStmt(Dbc, &stmt), SQL_SUCCESS);
            switch (step.Kind) {
            case qrnsession::STEP_EXEC:
                // Success with a warning does not count. EXPECT lets the session go on after a
                // failure, so the statement is still dropped.
                EXPECT_EQ(SQLExecDirect(stmt, (SQLCHAR*)step.Sql, SQL_NTS), SQL_SUCCESS) << State(stmt);
                break;
            case qrnsession::STEP_QUERY:
                EXPECT_EQ(SQLExecDirect(stmt, (SQLCHAR*)step.Sql, SQL_NTS), SQL_SUCCESS) << State(stmt);
                EXPECT_EQ(Rows(stmt), step.Expected);
                break;
            case qrnsession::STEP_TABLES: {
                EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS) << State(stmt);
                std::string names = Rows(stmt, 3);
                std::vector<std::string> sorted;
                // For "B;A;" this takes "B" at 0, then "A" at 2, and ends when no semicolon is
                // left. Sorting afterwards makes the check independent of the order in which the
                // driver lists tables.
                for (size_t start = 0, end; (end = names.find(';', start)) != std::string::npos; start = end + 1)
                    sorted.push_back(names.substr(start, end - start));
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(Joined(sorted), step.Expected);
                break;
            }
            case qrnsession::STEP_COLUMNS:
                // For this kind of step Sql holds a table name and not a statement. Column 4 of
                // the result is the column name, as column 3 of SQLTables is the table name.
                EXPECT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)step.Sql, SQL_NTS, nullptr, 0), SQL_SUCCESS)
                    << State(stmt);
                EXPECT_EQ(Rows(stmt, 4), step.Expected);
                break;
            }
            SQLFreeStmt(stmt, SQL_DROP);
        }
        // The result is checked because the tables are closed and packed here, so an error in that
        // work would otherwise pass unnoticed.
        EXPECT_EQ(SQLDisconnect(Dbc), SQL_SUCCESS) << State(SQL_NULL_HSTMT);
        SQLFreeConnect(Dbc);
        SQLFreeEnv(Env);
        // Cleared after freeing, so TearDown does not release the handles a second time.
        Dbc = SQL_NULL_HDBC;
        Env = SQL_NULL_HENV;
    }

    // Replaces the reference files with the files of Dir.
    void Regenerate() {
        // The old files are removed first; one that the session no longer writes would otherwise
        // stay behind and break the comparison of names.
        for (const std::string& name : FileNames(QRN_GOLDEN_DIR))
            ASSERT_EQ(std::remove((std::string(QRN_GOLDEN_DIR) + "/" + name).c_str()), 0) << name;
        for (const std::string& name : FileNames(Dir)) {
            std::ofstream out(std::string(QRN_GOLDEN_DIR) + "/" + name, std::ios::binary);
            out << ReadBytes(Dir + "/" + name);
            ASSERT_TRUE(out.good()) << name;
        }
        std::printf("reference files rewritten in %s\n", QRN_GOLDEN_DIR);
    }

    static qrntest::OdbcEnv* Odbc;
    std::string Dir;
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
};

qrntest::OdbcEnv* SessionFilesTest::Odbc = nullptr;

TEST_F(SessionFilesTest, FilesEqualTheReference) {
    RunSession();
    // A fatal assertion in RunSession returns from that function alone. Without this check an
    // incomplete session could go on to replace the reference files.
    if (HasFailure()) return;
    const char* regenerate = std::getenv("QRN_GOLDEN_REGENERATE");
    // Just the value 1 triggers the rewrite, and the comparison below then runs against the new
    // files.
    if (regenerate != nullptr && std::string(regenerate) == "1") Regenerate();

    std::vector<std::string> names = FileNames(Dir);
    // The names must agree before contents are compared, so a missing or additional file stops the
    // test here.
    ASSERT_EQ(Joined(names), Joined(FileNames(QRN_GOLDEN_DIR)));
    for (const std::string& name : names) {
        EXPECT_EQ(qrnsession::GoldenDifference(name, ReadBytes(std::string(QRN_GOLDEN_DIR) + "/" + name),
                                               ReadBytes(Dir + "/" + name)),
                  "");
    }
}

// The comparison lets through the date of last update and nothing else.
TEST(GoldenCompareTest, OnlyTheDbfDateIsMasked) {
    const std::string reference = ReadBytes(std::string(QRN_GOLDEN_DIR) + "/ROADS.DBF");
    // A missing reference reads as an empty string; this stops the test before bytes of it are
    // indexed.
    ASSERT_GT(reference.size(), 32u);
    struct Case {
        const char* File;
        size_t Offset;
        bool Passes;
    };
    // Offsets 1 to 3 are let through for a DBF name in either case, while their neighbours 0 and 4
    // are not. The last two cases use the same bytes under another extension, where those offsets
    // get no exception.
    const Case cases[] = {{"ROADS.DBF", 1, true},   {"ROADS.DBF", 2, true},   {"ROADS.DBF", 3, true},
                          {"roads.dbf", 3, true},   {"ROADS.DBF", 0, false},  {"ROADS.DBF", 4, false},
                          {"ROADS.DBF", 40, false}, {"ROADS.QRN", 1, false},  {"ROADS.QRX", 2, false}};
    for (const Case& c : cases) {
        std::string changed = reference;
        // The exclusive or with a non-zero value changes the byte whatever it was, so each case
        // really differs from the reference.
        changed[c.Offset] = char(changed[c.Offset] ^ 0x5A);
        EXPECT_EQ(qrnsession::GoldenDifference(c.File, reference, changed).empty(), c.Passes)
            << c.File << " @" << c.Offset;
    }
    // One byte more or one byte less must be reported, even though the bytes both contents share
    // are equal.
    EXPECT_NE(qrnsession::GoldenDifference("ROADS.DBF", reference, reference + '\x1A'), "");
    EXPECT_NE(qrnsession::GoldenDifference("ROADS.DBF", reference, reference.substr(0, reference.size() - 1)), "");
}

}  // namespace

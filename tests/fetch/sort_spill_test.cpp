// ORDER BY beyond its memory budget, through the driver manager: runs spilled to temporary files and
// merged give exactly the order of a sort in memory (texts, numbers, NULLs, duplicates, both
// directions), a static cursor repositions by rank over it, and no spill file stays behind; the
// SortMemory connection key sets the budget.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "diag_util.h"
#include "odbc_env.h"
#include "table_files.h"

namespace {

const int ROWS = 600;
const int WIDE_ROWS = 30000;

// Row i's NAME: NULL for every seventh, else one of texts that the collation ranks apart from
// their bytes (case, accents, blanks, prefixes), many of them repeated.
std::string NameOf(int i) {
    static const char* const BASES[] = {"b", "B", "a", "A", "apple", "Apple", "apricot", "\xC3\xA9t\xC3\xA9", "ete",
                                        "Ete", "f", "Road 0001", "Road 001", " x", "x", "zz"};
    if (i % 7 == 0) return "";
    std::string base = BASES[(i * 31) % 16];
    return i % 3 == 0 ? base : base + std::to_string(i % 17);
}

// Row i's VAL: NULL for every fifth, else a few halves on both sides of 0.
bool ValOf(int i, double* value) {
    *value = ((i * 37) % 23 - 11) * 0.5;
    return i % 5 != 0;
}

struct Row {
    long Id;
    std::string Name;
    std::string Val;
    bool operator==(const Row& o) const { return Id == o.Id && Name == o.Name && Val == o.Val; }
};

std::vector<std::string> SpillFiles(const std::string& dir) {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") found.push_back(name);
    }
    closedir(d);
    return found;
}

class SortSpill : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        root = qrntest::MakeTempDir("qrn-spill");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_FALSE(root.empty());
        directory = root + "/db";
        tmp = root + "/tmp";
        ASSERT_EQ(system(("mkdir -p " + directory + " " + tmp).c_str()), 0);
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        std::string connect = "DRIVER=QRNODBC;DBQ=" + directory;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0,
                                                   nullptr, SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE SPILL (NAME CHAR(12), VAL DOUBLE)", SQL_NTS),
                  SQL_SUCCESS);
        for (int i = 0; i < ROWS; ++i) {
            double value;
            std::string name = NameOf(i);
            std::string sql = "INSERT INTO SPILL (NAME, VAL) VALUES (" +
                              (name.empty() ? std::string("NULL") : "'" + name + "'") + ", " +
                              (ValOf(i, &value) ? std::to_string(value) : std::string("NULL")) + ")";
            ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << sql;
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);

        // WIDE: NAME keys of about 3 MB, more than 1 MB and far less than 64 MB.
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < WIDE_ROWS; ++i) {
            unsigned value = static_cast<unsigned>(i) * 2654435761u;
            rows.push_back({"Road " + std::to_string(value % 1000) + " of " +
                            std::string(30, static_cast<char>('a' + value % 26)) + std::to_string(value)});
        }
        tablefiles::WriteFile(directory + "/WIDE.DBF", tablefiles::DbfBytes({{"NAME", 'C', 60, 0}}, rows));
        tablefiles::WriteGeometryPair(directory, "WIDE", rows.size());
        ASSERT_TRUE(odbc->AddDsn("small_sort", directory, {{"SortMemory", "1"}}));
        ASSERT_TRUE(odbc->AddDsn("bad_sort", directory, {{"SortMemory", "many"}}));
        ASSERT_TRUE(odbc->AddDsn("small_sort_w", directory, {{"SortMemory", "1"}}, "QRNODBC Unicode"));
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(root);
        delete odbc;
        odbc = nullptr;
    }

    void SetUp() override {
        saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QRN_SORT_MEMORY");
        if (saved.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved.c_str(), 1);
    }

    // The rows of sql read forward through `driver` with the sort's memory at `memory` bytes
    // (empty: the default).
    static std::vector<Row> Read(const std::string& sql, const std::string& memory,
                                 const std::string& driver = "QRNODBC") {
        if (memory.empty()) unsetenv("QRN_SORT_MEMORY");
        else setenv("QRN_SORT_MEMORY", memory.c_str(), 1);
        std::vector<Row> rows;
        std::string state;
        EXPECT_TRUE(Run("DRIVER={" + driver + "};DBQ=" + directory, sql, &rows, &state)) << sql << " " << state;
        return rows;
    }

    // The rows of sql read forward over a connection made with `connect`; false, with the
    // diagnostics in *state, when the execution failed.
    static bool Run(const std::string& connect, const std::string& sql, std::vector<Row>* rows, std::string* state) {
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        EXPECT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0,
                                                   nullptr, SQL_DRIVER_NOPROMPT)))
            << connect;
        EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        bool ran = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS) == SQL_SUCCESS;
        if (!ran) *state = qrntest::PendingState(env, dbc, stmt);
        while (ran && SQLFetch(stmt) == SQL_SUCCESS) rows->push_back(Current(stmt));
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        return ran;
    }

    static Row Current(SQLHSTMT stmt) {
        Row row;
        char text[64];
        SQLLEN length = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
        row.Id = std::atol(text);
        SQLGetData(stmt, 2, SQL_C_CHAR, text, sizeof text, &length);
        row.Name = length == SQL_NULL_DATA ? "<NULL>" : text;
        SQLGetData(stmt, 3, SQL_C_CHAR, text, sizeof text, &length);
        row.Val = length == SQL_NULL_DATA ? "<NULL>" : text;
        return row;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string root, directory, tmp;
    std::string saved;
};

qrntest::OdbcEnv* SortSpill::odbc = nullptr;
std::string SortSpill::root, SortSpill::directory, SortSpill::tmp;

TEST_F(SortSpill, SpilledSortsGiveTheOrderOfASortInMemory) {
    const char* queries[] = {
        "SELECT FeatureId, NAME, VAL FROM SPILL ORDER BY NAME",
        "SELECT FeatureId, NAME, VAL FROM SPILL ORDER BY NAME DESC",
        "SELECT FeatureId, NAME, VAL FROM SPILL ORDER BY VAL",
        "SELECT FeatureId, NAME, VAL FROM SPILL ORDER BY VAL DESC",
        "SELECT FeatureId, NAME, VAL FROM SPILL WHERE VAL > 0 ORDER BY NAME",
    };
    // One key per run and two-way merges of many passes; a few keys per run; runs that a single
    // merge takes in.
    const char* budgets[] = {"1", "300", "5000", "100000"};
    for (const char* sql : queries) {
        SCOPED_TRACE(sql);
        std::vector<Row> inMemory = Read(sql, "");
        ASSERT_GT(inMemory.size(), 100u);
        for (const char* budget : budgets) {
            SCOPED_TRACE(budget);
            EXPECT_TRUE(Read(sql, budget) == inMemory);
            EXPECT_EQ(SpillFiles(tmp), std::vector<std::string>());
        }
        EXPECT_TRUE(Read(sql, "300", "QRNODBC Unicode") == inMemory);
    }
}

// The numbers' order is plain to state: NULLs first in record order, then by value, equal values
// in record order.
TEST_F(SortSpill, SpilledNumberSortRanksNullsFirstAndTiesByRecord) {
    for (int descending = 0; descending < 2; ++descending) {
        std::vector<long> ids;
        for (int i = 0; i < ROWS; ++i) ids.push_back(i + 1);
        std::stable_sort(ids.begin(), ids.end(), [descending](long a, long b) {
            double x, y;
            bool hasX = ValOf(static_cast<int>(a - 1), &x), hasY = ValOf(static_cast<int>(b - 1), &y);
            if (hasX != hasY) return !hasX;
            if (!hasX) return false;
            return descending ? x > y : x < y;
        });
        std::vector<Row> rows = Read(std::string("SELECT FeatureId, NAME, VAL FROM SPILL ORDER BY VAL") +
                                         (descending ? " DESC" : ""),
                                     "200");
        std::vector<long> got;
        for (const Row& row : rows) got.push_back(row.Id);
        EXPECT_EQ(got, ids) << descending;
    }
}

// A static cursor of the Unicode library goes back to rows by their rank in the spilled order.
TEST_F(SortSpill, StaticCursorRepositionsInASpilledOrder) {
    const std::string sql = "SELECT FeatureId, NAME, VAL FROM SPILL ORDER BY NAME DESC";
    std::vector<Row> forward = Read(sql, "");
    ASSERT_EQ(forward.size(), static_cast<size_t>(ROWS));
    setenv("QRN_SORT_MEMORY", "300", 1);
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    std::string connect = "DRIVER={QRNODBC Unicode};DBQ=" + directory;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT)));
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
    for (SQLLEN at : {ROWS, 1, ROWS / 2, 7, ROWS - 1, 300, 2}) {
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, at), SQL_SUCCESS) << at;
        EXPECT_TRUE(Current(stmt) == forward[at - 1]) << at;
    }
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_TRUE(Current(stmt) == forward[0]);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    EXPECT_EQ(SpillFiles(tmp), std::vector<std::string>());
}

// Whether a sort spills shows where no temporary file can be made: a sort in memory runs, a sort
// that spills fails. Where one can, every budget gives the same order and leaves no file behind.
TEST_F(SortSpill, SortMemoryKeySpillsASortAndKeepsItsOrder) {
    const std::string sql = "SELECT FeatureId, NAME, NAME FROM WIDE ORDER BY NAME";
    const std::string ansi = "DRIVER={QRNODBC};DBQ=" + directory + ";";
    const std::string unicode = "DRIVER={QRNODBC Unicode};DBQ=" + directory + ";";
    struct Case {
        std::string Connect;
        bool Spills;
    } cases[] = {
        {ansi, false},
        {ansi + "SortMemory=1", true},
        {unicode + "SORTMEMORY=1;", true},
        {ansi + "SortMemory=2", true},
        {ansi + "SortMemory=64", false},
        {"DSN=small_sort", true},
        {"DSN=small_sort_w", true},
        {"DSN=small_sort;SortMemory=64", false},  // the connection string before the data source
        {"DSN=bad_sort", false},
        // No number above 0: the default.
        {ansi + "SortMemory=0", false},
        {unicode + "SortMemory=-1", false},
        {ansi + "SortMemory=1MB", false},
        {ansi + "SortMemory=", false},
    };
    std::string state;
    std::vector<Row> inMemory, rows;
    ASSERT_TRUE(Run(ansi, sql, &inMemory, &state)) << state;
    ASSERT_EQ(inMemory.size(), static_cast<size_t>(WIDE_ROWS));
    const std::string missing = root + "/missing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Connect);
        rows.clear();
        EXPECT_TRUE(Run(c.Connect, sql, &rows, &state)) << state;
        EXPECT_TRUE(rows == inMemory);
        EXPECT_EQ(SpillFiles(tmp), std::vector<std::string>());
        setenv("TMPDIR", missing.c_str(), 1);
        EXPECT_EQ(Run(c.Connect, sql, &rows, &state), !c.Spills);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    // QRN_SORT_MEMORY in the environment overrides the key.
    setenv("TMPDIR", missing.c_str(), 1);
    setenv("QRN_SORT_MEMORY", "1000000000", 1);
    EXPECT_TRUE(Run(ansi + "SortMemory=1", sql, &rows, &state));
    setenv("QRN_SORT_MEMORY", "100000", 1);
    EXPECT_FALSE(Run(ansi + "SortMemory=64", sql, &rows, &state));
}

}  // namespace

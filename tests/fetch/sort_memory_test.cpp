// The SortMemory connection key (MB; connection string or data source, both libraries): a small
// budget makes ORDER BY spill its runs to temporary files, with the order of the sort in memory;
// values that are no number above 0 leave the default 64 MB, and QRN_SORT_MEMORY overrides the key.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "odbc_env.h"
#include "table_files.h"

namespace {

const int ROWS = 30000;  // NAME keys of about 3 MB: more than 1 MB, far less than 64 MB
const char* const SQL = "SELECT FeatureId, NAME FROM WIDE ORDER BY NAME";

std::vector<std::string> FilesIn(const std::string& dir) {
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

class SortMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        root = qrntest::MakeTempDir("qrn-sortmem");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_FALSE(root.empty());
        directory = root + "/db";
        tmp = root + "/tmp";
        ASSERT_EQ(system(("mkdir -p " + directory + " " + tmp).c_str()), 0);
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < ROWS; ++i) {
            unsigned value = static_cast<unsigned>(i) * 2654435761u;
            rows.push_back({"Road " + std::to_string(value % 1000) + " of " + std::string(30, static_cast<char>('a' + value % 26)) +
                            std::to_string(value)});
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
        unsetenv("QRN_SORT_MEMORY");
    }
    void TearDown() override {
        unsetenv("QRN_SORT_MEMORY");
        if (saved.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved.c_str(), 1);
    }

    // The FeatureIds of the sort over a connection made with `connect`; *ran false when the
    // execution failed.
    static std::vector<long> Sorted(const std::string& connect, bool* ran) {
        std::vector<long> ids;
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        EXPECT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0,
                                                   nullptr, SQL_DRIVER_NOPROMPT)))
            << connect;
        EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        *ran = SQLExecDirect(stmt, (SQLCHAR*)SQL, SQL_NTS) == SQL_SUCCESS;
        char text[32];
        SQLLEN length = 0;
        while (*ran && SQLFetch(stmt) == SQL_SUCCESS) {
            SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length);
            ids.push_back(std::atol(text));
        }
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        return ids;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string root, directory, tmp;
    std::string saved;
};

qrntest::OdbcEnv* SortMemory::odbc = nullptr;
std::string SortMemory::root, SortMemory::directory, SortMemory::tmp;

// Whether a sort spills shows where no temporary file can be made: a sort in memory runs, a sort
// that spills fails. Where one can, every budget gives the same order and leaves no file behind.
TEST_F(SortMemory, ASmallBudgetSpillsAndKeepsTheOrder) {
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
    setenv("TMPDIR", tmp.c_str(), 1);
    bool ran = false;
    std::vector<long> inMemory = Sorted(ansi, &ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(inMemory.size(), static_cast<size_t>(ROWS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Connect);
        setenv("TMPDIR", tmp.c_str(), 1);
        EXPECT_EQ(Sorted(c.Connect, &ran), inMemory);
        EXPECT_TRUE(ran);
        EXPECT_EQ(FilesIn(tmp), std::vector<std::string>());
        setenv("TMPDIR", (root + "/missing").c_str(), 1);
        Sorted(c.Connect, &ran);
        EXPECT_EQ(ran, !c.Spills);
    }
    // QRN_SORT_MEMORY in the environment overrides the key.
    setenv("QRN_SORT_MEMORY", "1000000000", 1);
    Sorted(ansi + "SortMemory=1", &ran);
    EXPECT_TRUE(ran);
    setenv("QRN_SORT_MEMORY", "100000", 1);
    Sorted(ansi + "SortMemory=64", &ran);
    EXPECT_FALSE(ran);
}

}  // namespace

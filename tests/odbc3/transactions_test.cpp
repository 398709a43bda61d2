// Manual commit in the Unicode driver through the driver manager: what a transaction's own
// connection and the others see, COMMIT and ROLLBACK over several tables, prepared statements
// across both, and the calls refused while a transaction has changed rows.
#include <sys/stat.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "odbc3_fixture.h"

using namespace odbc3test;

namespace {

class Transactions : public ::testing::Test {
protected:
    void SetUp() override {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-txn");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_FALSE(directory.empty());
        a.Connect(directory, SQL_OV_ODBC3_80);
        for (const char16_t* t : {u"TA", u"TB"}) {
            a.Exec(u"CREATE TABLE " + std::u16string(t) + u" (ID DOUBLE, NAME CHAR(8))");
            for (const char16_t* v : {u"1, 'one'", u"2, 'two'", u"3, 'three'"})
                a.Exec(u"INSERT INTO " + std::u16string(t) + u" (ID, NAME) VALUES (" + v + u")");
        }
        b.Connect(directory, SQL_OV_ODBC3_80);
    }
    void TearDown() override {
        a.Close();
        b.Close();
        qrntest::RemoveTree(directory);
        delete odbc;
    }

    void Manual(Session& s) {
        ASSERT_EQ(SQLSetConnectAttrW(s.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    }
    // "ID:NAME,..." of a table in record order, as s reads it.
    std::string Rows(Session& s, const std::u16string& table) {
        std::string out;
        if (!SQL_SUCCEEDED(SQLExecDirectW(s.stmt, W(u"SELECT ID, NAME FROM " + table), SQL_NTS)))
            return "<" + State(SQL_HANDLE_STMT, s.stmt) + ">";
        while (SQLFetch(s.stmt) == SQL_SUCCESS) {
            std::string name = Cell(s.stmt, 2);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            std::string id = Cell(s.stmt, 1);
            if (id.size() > 2 && id.compare(id.size() - 2, 2, ".0") == 0) id.resize(id.size() - 2);
            out += (out.empty() ? "" : ",") + id + ":" + name;
        }
        SQLCloseCursor(s.stmt);
        return out;
    }
    SQLRETURN Try(Session& s, const std::u16string& sql) { return SQLExecDirectW(s.stmt, W(sql), SQL_NTS); }
    // A statement of a's inserting into TA the ID *id and the name given as SQL; null on failure.
    SQLHSTMT PrepareInsert(const std::u16string& name, double* id) {
        SQLHSTMT insert = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, a.dbc, &insert) != SQL_SUCCESS) return nullptr;
        if (SQLPrepareW(insert, W(u"INSERT INTO TA (ID, NAME) VALUES (?, " + name + u")"), SQL_NTS) != SQL_SUCCESS ||
            SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, id, 0, nullptr) != SQL_SUCCESS) {
            SQLFreeHandle(SQL_HANDLE_STMT, insert);
            return nullptr;
        }
        return insert;
    }
    // Files of the directory other than the tables' own.
    std::set<std::string> Extra() {
        std::set<std::string> out;
        DIR* dir = opendir(directory.c_str());
        while (dirent* e = dir != nullptr ? readdir(dir) : nullptr) {
            std::string n = e->d_name;
            if (n == "." || n == ".." || n.size() < 4) continue;
            std::string ext = n.substr(n.size() - 4);
            if (ext != ".DBF" && ext != ".QRN" && ext != ".QRX") out.insert(n);
        }
        if (dir != nullptr) closedir(dir);
        return out;
    }
    void Change(Session& s, const std::u16string& t) {
        s.Exec(u"INSERT INTO " + t + u" (ID, NAME) VALUES (9, 'nine')");
        s.Exec(u"UPDATE " + t + u" SET NAME = 'TWO' WHERE ID = 2");
        s.Exec(u"DELETE FROM " + t + u" WHERE ID = 1");
    }

    qrntest::OdbcEnv* odbc = nullptr;
    std::string directory;
    Session a, b;
    const std::string before = "1:one,2:two,3:three";
    const std::string after = "2:TWO,3:three,9:nine";
};

TEST_F(Transactions, OwnReadsSeeTheChangesOthersSeeTheLastCommitAndCannotWrite) {
    Manual(a);
    Change(a, u"TA");
    EXPECT_EQ(Rows(a, u"TA"), "2:TWO,3:three,9:nine");
    EXPECT_EQ(Rows(b, u"TA"), before);
    // The writer waits for the transaction's tables up to its timeout, here shortened to a second.
    ASSERT_EQ(SQLSetStmtAttrW(b.stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)1, 0), SQL_SUCCESS);
    EXPECT_EQ(Try(b, u"INSERT INTO TA (ID, NAME) VALUES (5, 'five')"), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, b.stmt).substr(0, 5), "HYT00");
    ASSERT_EQ(SQLSetStmtAttrW(b.stmt, SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)0, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(Rows(b, u"TA"), after);  // packed at commit: the deleted row is gone from the files
    b.Exec(u"INSERT INTO TA (ID, NAME) VALUES (5, 'five')");
    EXPECT_EQ(Extra(), std::set<std::string>{});
}

// Another connection's write that arrives during the transaction goes through once it ends,
// on the tables as the COMMIT or ROLLBACK left them.
TEST_F(Transactions, AnotherConnectionsWriteWaitsForTheEndOfTheTransaction) {
    for (SQLSMALLINT end : {SQL_COMMIT, SQL_ROLLBACK}) {
        SCOPED_TRACE(end == SQL_COMMIT ? "commit" : "rollback");
        Manual(a);
        Change(a, u"TA");
        std::atomic<bool> ending{false};
        bool waited = false;
        SQLRETURN written = SQL_ERROR;
        std::thread writer([&] {
            written = Try(b, u"INSERT INTO TA (ID, NAME) VALUES (5, 'five')");
            waited = ending.load();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ending = true;
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, end), SQL_SUCCESS);
        writer.join();
        EXPECT_EQ(written, SQL_SUCCESS) << State(SQL_HANDLE_STMT, b.stmt);
        EXPECT_TRUE(waited);
        EXPECT_EQ(Rows(b, u"TA"), (end == SQL_COMMIT ? after : before) + ",5:five");
        EXPECT_EQ(Extra(), std::set<std::string>{});
        b.Exec(u"DELETE FROM TA WHERE ID = 5");
        if (end == SQL_COMMIT) {
            b.Exec(u"DELETE FROM TA");
            for (const char16_t* v : {u"1, 'one'", u"2, 'two'", u"3, 'three'"})
                b.Exec(u"INSERT INTO TA (ID, NAME) VALUES (" + std::u16string(v) + u")");
        }
    }
}

TEST_F(Transactions, RollbackRestoresEveryTableAndCommitKeepsEveryTable) {
    Manual(a);
    Change(a, u"TA");
    Change(a, u"TB");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(Rows(a, u"TA"), before);
    EXPECT_EQ(Rows(b, u"TB"), before);
    EXPECT_EQ(Extra(), std::set<std::string>{});
    Change(a, u"TA");
    Change(a, u"TB");
    // Through the environment, as SQLTransact reaches it.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, a.env, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(Rows(b, u"TA"), after);
    EXPECT_EQ(Rows(b, u"TB"), after);
    EXPECT_EQ(Extra(), std::set<std::string>{});
}

TEST_F(Transactions, PreparedStatementsWorkAcrossTheEndOfATransaction) {
    Manual(a);
    double id = 20;
    SQLHSTMT insert = PrepareInsert(u"'p'", &id);
    ASSERT_NE(insert, nullptr);
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    id = 21;
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << State(SQL_HANDLE_STMT, insert);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_COMMIT), SQL_SUCCESS);
    id = 22;
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << State(SQL_HANDLE_STMT, insert);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_STMT, insert);
    EXPECT_EQ(Rows(b, u"TA"), before + ",21:p");
}

// More rows than the files hold in memory, the last of them still held when the connection's own
// statements read, update and delete them: those see them all, the other connection none of them
// until the COMMIT; a ROLLBACK takes back what followed.
TEST_F(Transactions, ALoadLargerThanWhatTheFilesHoldIsSeenByItsOwnStatementsAndCommittedWhole) {
    Manual(a);
    double id = 0;
    SQLHSTMT insert = PrepareInsert(u"'bulk'", &id);
    ASSERT_NE(insert, nullptr);
    const int rows = 30000;  // over a megabyte of attribute records
    for (int i = 0; i < rows; ++i) {
        id = 100 + i;
        ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS) << i << " " << State(SQL_HANDLE_STMT, insert);
    }
    // "count:first:last:changed rows" of the rows with an ID of 99 or more.
    auto tail = [&](Session& s) {
        std::string out;
        int count = 0;
        if (!SQL_SUCCEEDED(SQLExecDirectW(s.stmt, W(u"SELECT ID, NAME FROM TA WHERE ID >= 99"), SQL_NTS)))
            return "<" + State(SQL_HANDLE_STMT, s.stmt) + ">";
        std::string first, last;
        while (SQLFetch(s.stmt) == SQL_SUCCESS) {
            std::string row = Cell(s.stmt, 1) + "=" + Cell(s.stmt, 2);
            while (!row.empty() && row.back() == ' ') row.pop_back();
            if (count++ == 0) first = row;
            last = row;
            if (row.find("early") != std::string::npos || row.find("late") != std::string::npos) out += row + ";";
        }
        SQLCloseCursor(s.stmt);
        return std::to_string(count) + ":" + first + ":" + last + ":" + out;
    };
    EXPECT_EQ(tail(a), std::to_string(rows) + ":100.0=bulk:30099.0=bulk:");
    id = 30100;
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS);
    a.Exec(u"DELETE FROM TA WHERE ID = 30100");
    id = 30101;
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS);
    a.Exec(u"UPDATE TA SET NAME = 'late' WHERE ID = 30101");
    a.Exec(u"UPDATE TA SET NAME = 'early' WHERE ID = 105");
    a.Exec(u"DELETE FROM TA WHERE ID = 30099");
    id = 99;
    ASSERT_EQ(SQLExecute(insert), SQL_SUCCESS);
    const std::string loaded = std::to_string(rows + 1) + ":100.0=bulk:99.0=bulk:105.0=early;30101.0=late;";
    EXPECT_EQ(tail(a), loaded);
    SQLFreeHandle(SQL_HANDLE_STMT, insert);  // its hold on the table would keep b waiting after the end
    EXPECT_EQ(tail(b), "0:::");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(tail(b), loaded);
    for (int i = 0; i < 3; ++i) a.Exec(u"INSERT INTO TA (ID, NAME) VALUES (" + std::u16string(1, u'5' + i) + u"0000, 'gone')");
    a.Exec(u"UPDATE TA SET NAME = 'gone' WHERE ID = 105");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(tail(a), loaded);
    EXPECT_EQ(tail(b), loaded);
    EXPECT_EQ(Rows(b, u"TB"), before);
    EXPECT_EQ(Extra(), std::set<std::string>{});
}

TEST_F(Transactions, DefinitionsAndDisconnectInAChangedTransactionFailWith25000) {
    Manual(a);
    // Before any change a definition runs as in autocommit mode.
    a.Exec(u"CREATE TABLE TC (ID DOUBLE)");
    Change(a, u"TA");
    EXPECT_EQ(Try(a, u"CREATE TABLE TD (ID DOUBLE)"), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, a.stmt), "25000");
    EXPECT_EQ(Try(a, u"  drop TABLE TC"), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, a.stmt), "25000");
    EXPECT_EQ(SQLDisconnect(a.dbc), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, a.dbc), "25000");
    // Still connected, the transaction intact.
    EXPECT_EQ(Rows(a, u"TA"), "2:TWO,3:three,9:nine");
    EXPECT_EQ(Rows(b, u"TA"), before);
    // Autocommit back on commits.
    EXPECT_EQ(SQLSetConnectAttrW(a.dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_SUCCESS);
    EXPECT_EQ(Rows(b, u"TA"), after);
    a.Exec(u"DROP TABLE TC");
    EXPECT_EQ(SQLDisconnect(a.dbc), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, a.dbc);
    a.dbc = nullptr;
    a.stmt = nullptr;
}

TEST_F(Transactions, AKilledConnectionsTransactionIsRolledBackAtTheNextWrite) {
    // A transaction whose owner is gone: the journal and the master stay, unheld. Made here by
    // copying the files while a transaction is open, then putting the copy back after it ended.
    Manual(a);
    Change(a, u"TA");
    std::vector<std::pair<std::string, std::string>> files;
    DIR* dir = opendir(directory.c_str());
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        FILE* f = fopen((directory + "/" + n).c_str(), "rb");
        std::string bytes;
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
        fclose(f);
        files.emplace_back(n, bytes);
    }
    closedir(dir);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, a.dbc, SQL_COMMIT), SQL_SUCCESS);
    a.Close();
    for (const auto& f : files) {
        FILE* out = fopen((directory + "/" + f.first).c_str(), "wb");
        fwrite(f.second.data(), 1, f.second.size(), out);
        fclose(out);
    }
    // A reader sees the state before the transaction; the next writer rolls it back.
    EXPECT_EQ(Rows(b, u"TA"), before);
    b.Exec(u"DELETE FROM TA WHERE ID = 0");
    EXPECT_EQ(Rows(b, u"TA"), before);
    EXPECT_EQ(Extra(), std::set<std::string>{});
}

}  // namespace

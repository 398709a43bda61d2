// Waits for a table another connection or process holds: the timeout and its error, the table
// handed over when the holder lets go or dies, and a writer among steady readers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sharing_fixture.h"

namespace sharetest {
namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

const char* const ANSI = "QRNODBC";
const char* const UNICODE_DRIVER = "QRNODBC Unicode";

class LockWait : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Odbc().Ok());
        Dir = qrntest::MakeTempDir("qrn-lock");
        Conn setup;
        ASSERT_TRUE(setup.Open(ANSI, Dir));
        SQLHSTMT stmt = setup.Statement();
        ASSERT_EQ(Exec(stmt, "CREATE TABLE T (NAME CHAR(10), N DOUBLE)"), SQL_SUCCESS);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(Exec(stmt, "INSERT INTO T (NAME, N) VALUES ('r', " + std::to_string(i) + ")"), SQL_SUCCESS);
    }
    void TearDown() override { qrntest::RemoveTree(Dir); }

    // Holds T for writing through a prepared INSERT of holder.
    SQLHSTMT Hold(Conn& holder) {
        EXPECT_TRUE(holder.Open(ANSI, Dir));
        SQLHSTMT stmt = holder.Statement();
        EXPECT_EQ(SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO T (NAME) VALUES ('h')", SQL_NTS), SQL_SUCCESS);
        return stmt;
    }

    std::string Dir;
};

// Past the timeout the statement fails, having waited at least that long; the Unicode library
// says why (HYT00, naming the table), the ANSI library keeps its ISAM error, and with no
// LockTimeout the ANSI library fails at once as it always did.
TEST_F(LockWait, AHeldTableFailsOnceTheTimeoutHasPassed) {
    Conn holder;
    Hold(holder);
    struct Case {
        const char* Driver;
        const char* Extra;
        long WaitMs;
        const char* State;
    } cases[] = {
        {UNICODE_DRIVER, "LockTimeout=300;", 300, "HYT00"},
        {ANSI, "LockTimeout=300;", 300, nullptr},
        {ANSI, "", 0, nullptr},
    };
    std::string ansiState;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Driver) + " " + c.Extra);
        Conn waiter;
        ASSERT_TRUE(waiter.Open(c.Driver, Dir, c.Extra));
        SQLHSTMT stmt = waiter.Statement();
        Clock::time_point start = Clock::now();
        EXPECT_EQ(Exec(stmt, "SELECT NAME FROM T"), SQL_ERROR);
        EXPECT_GE(ElapsedMs(start), c.WaitMs * 9 / 10);
        std::string state = State(SQL_HANDLE_STMT, stmt);
        if (c.State != nullptr) {
            EXPECT_EQ(state, c.State);
            std::string message = Message(SQL_HANDLE_STMT, stmt);
            EXPECT_NE(message.find("Timeout expired"), std::string::npos) << message;
            EXPECT_NE(message.find("table T is held by another connection"), std::string::npos) << message;
        } else {
            EXPECT_NE(state, "HYT00");
            if (ansiState.empty()) ansiState = state;
            EXPECT_EQ(state, ansiState);  // the same error with and without a wait
        }
    }
}

// SQL_ATTR_QUERY_TIMEOUT bounds the Unicode library's default wait of five seconds.
TEST_F(LockWait, TheQueryTimeoutBoundsTheWait) {
    Conn holder;
    Hold(holder);
    Conn waiter;
    ASSERT_TRUE(waiter.Open(UNICODE_DRIVER, Dir));
    SQLHSTMT stmt = waiter.Statement();
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Exec(stmt, "UPDATE T SET N = 1"), SQL_ERROR);
    long waited = ElapsedMs(start);
    EXPECT_GE(waited, 900);
    EXPECT_LT(waited, 4500);  // well short of the five seconds
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HYT00");
}

// Missing and damaged tables are told apart from a held one in the Unicode library.
TEST_F(LockWait, MissingAndDamagedTablesHaveTheirOwnStates) {
    Conn conn;
    ASSERT_TRUE(conn.Open(UNICODE_DRIVER, Dir));
    SQLHSTMT stmt = conn.Statement();
    EXPECT_EQ(Exec(stmt, "SELECT NAME FROM NOPE"), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "42S02");
    // A pack marker that matches nothing: the open for update refuses the table and says why.
    FILE* marker = fopen((Dir + "/T.PKM").c_str(), "wb");
    ASSERT_NE(marker, nullptr);
    fputs("not a marker", marker);
    fclose(marker);
    EXPECT_EQ(Exec(stmt, "DELETE FROM T"), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY000");
    std::string message = Message(SQL_HANDLE_STMT, stmt);
    EXPECT_NE(message.find("marker of an interrupted pack does not match"), std::string::npos) << message;
}

// A waiter gets the table as soon as the holder lets it go, well within its timeout.
TEST_F(LockWait, AWaiterGetsTheTableWhenTheHolderLetsGo) {
    for (const char* driver : {ANSI, UNICODE_DRIVER}) {
        SCOPED_TRACE(driver);
        Conn holder;
        SQLHSTMT held = Hold(holder);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            SQLFreeHandle(SQL_HANDLE_STMT, held);
        });
        Conn waiter;
        ASSERT_TRUE(waiter.Open(driver, Dir, "LockTimeout=10000;"));
        SQLHSTMT stmt = waiter.Statement();
        Clock::time_point start = Clock::now();
        EXPECT_EQ(Exec(stmt, "DELETE FROM T WHERE N = 0"), SQL_SUCCESS) << State(SQL_HANDLE_STMT, stmt);
        EXPECT_GE(ElapsedMs(start), 250);
        release.join();
        EXPECT_EQ(Select(waiter, "SELECT NAME FROM T WHERE N = 0", 1), Rows{});
    }
}

// A holder in another process: a wait shorter than its hold times out; once it is killed while
// holding the table for writing, the waiter gets the table at its death.
TEST_F(LockWait, AKilledHolderBlocksNoOneBeyondItsDeath) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Conn holder;
        SQLHSTMT stmt = Hold(holder);
        char byte = SQLExecute(stmt) == SQL_SUCCESS ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    {
        Conn impatient;
        ASSERT_TRUE(impatient.Open(UNICODE_DRIVER, Dir, "LockTimeout=200;"));
        SQLHSTMT stmt = impatient.Statement();
        EXPECT_EQ(Exec(stmt, "SELECT NAME FROM T"), SQL_ERROR);
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HYT00");
    }
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(child, SIGKILL);
    });
    Conn waiter;
    ASSERT_TRUE(waiter.Open(UNICODE_DRIVER, Dir, "LockTimeout=10000;"));
    SQLHSTMT stmt = waiter.Statement();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Exec(stmt, "UPDATE T SET N = 100 WHERE N = 1"), SQL_SUCCESS) << State(SQL_HANDLE_STMT, stmt);
    EXPECT_GE(ElapsedMs(start), 250);
    killer.join();
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    // The killed holder's committed row is there; the table takes writes.
    EXPECT_EQ(Select(waiter, "SELECT NAME FROM T WHERE NAME = 'h'", 1), Rows{"h"});
    EXPECT_EQ(Select(waiter, "SELECT N FROM T WHERE N = 100", 1), Rows{"100"});
}

// Eight connections read the table in a loop while one writes: once the writer waits, readers
// arriving after it wait behind it, so every write gets through within its timeout, and so does
// every read.
TEST_F(LockWait, AWriterAmongSteadyReadersIsNotStarved) {
    std::atomic<bool> stop{false};
    std::atomic<int> readFailures{0}, reads{0};
    std::string firstFailure;
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&] {
            Conn reader;
            if (!reader.Open(ANSI, Dir, "LockTimeout=5000;")) {
                ++readFailures;
                return;
            }
            SQLHSTMT stmt = reader.Statement();
            while (!stop) {
                if (Exec(stmt, "SELECT NAME, N FROM T") != SQL_SUCCESS) {
                    if (readFailures++ == 0) firstFailure = State(SQL_HANDLE_STMT, stmt) + " " + Message(SQL_HANDLE_STMT, stmt);
                    continue;
                }
                while (SQLFetch(stmt) == SQL_SUCCESS) {
                }
                SQLFreeStmt(stmt, SQL_CLOSE);
                ++reads;
            }
        });
    }
    Conn writer;
    ASSERT_TRUE(writer.Open(UNICODE_DRIVER, Dir));  // the default wait
    SQLHSTMT stmt = writer.Statement();
    int writes = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string sql = i % 2 == 0 ? "INSERT INTO T (NAME, N) VALUES ('w', 99)" : "DELETE FROM T WHERE N = 99";
        SQLRETURN rc = Exec(stmt, sql);
        EXPECT_EQ(rc, SQL_SUCCESS) << sql << ": " << State(SQL_HANDLE_STMT, stmt);
        if (rc == SQL_SUCCESS) ++writes;
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(writes, 40);
    EXPECT_EQ(readFailures.load(), 0) << firstFailure;
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(Select(writer, "SELECT NAME FROM T WHERE N = 99", 1), Rows{});
}

}  // namespace
}  // namespace sharetest

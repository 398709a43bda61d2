// Processes sharing one table through the Unicode library at its default lock timeout: 8 writers
// and 8 readers running short statements (statements refused, throughput, the 99th-percentile time
// of a statement, which is its wait for the table), then one writer's DELETEs and INSERTs among 8
// looping readers (the writer's statements against the readers').
// Usage: locks_bench [--seconds N] (60 unless given)
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measures how processes get on with one shared table, each client being a forked process with its
// own connection. main writes a private driver manager configuration, creates and fills T, and
// disconnects before Run forks, so no child inherits an open connection. Worker repeats one kind
// of statement until a common deadline and sends its Counts through a pipe; Run adds them up by
// group, and main prints rates and percentiles. g_dir must be set before the first Connect; the
// children get it through fork.
std::string g_dir;

// Crosses the pipe as raw bytes, so it must hold plain values only, no pointers or strings.
struct Counts {
    long Done = 0;
    long Refused = 0;
    long Waits = 0;             // entries of WaitUs
    long WaitUs[4096] = {};     // a sample of statement times in microseconds
};

bool Connect(SQLHENV* env, SQLHDBC* dbc) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, *env, dbc);
    std::string text = "DRIVER={QRNODBC Unicode};DBQ=" + g_dir;
    return SQL_SUCCEEDED(SQLDriverConnect(*dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                          SQL_DRIVER_NOPROMPT));
}

// One process: runs its statement kind until the deadline and writes its counts to fd.
void Worker(bool writer, bool deletes, Clock::time_point deadline, int fd, unsigned seed) {
    SQLHENV env;
    SQLHDBC dbc;
    Counts counts;
    // Nothing has been written yet, so the parent's read meets end of file and this process adds
    // nothing to the totals.
    if (!Connect(&env, &dbc)) _exit(3);
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    long n = 0;
    while (Clock::now() < deadline) {
        // Readers fetch the rows with N from 0 to 49, which no writer adds to or removes. The
        // deleting writer inserts at even n and deletes at odd n, so the table does not grow. An
        // updating writer moves on one row per statement, through N = 0 to 99.
        std::string sql;
        if (!writer) sql = "SELECT NAME, N FROM T WHERE N < 50";
        else if (deletes) sql = n % 2 == 0 ? "INSERT INTO T (NAME, N) VALUES ('d', 999)" : "DELETE FROM T WHERE N = 999";
        else sql = "UPDATE T SET NAME = 'w' WHERE N = " + std::to_string((seed + n) % 100);
        ++n;
        Clock::time_point start = Clock::now();
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        if (rc == SQL_SUCCESS && !writer) {
            while (SQLFetch(stmt) == SQL_SUCCESS) {
            }
        }
        // A reader's time runs to its last row, not just to the end of SQLExecDirect.
        long us = long(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            ++counts.Done;
            // Keeps an even sample of a run of unknown length: the first 4096 times fill the slots
            // in order, then each new time lands in a random slot with a chance of 4096 in Done.
            // At Done = 8192 about half are kept. Refused statements are not sampled.
            long slot = counts.Waits < 4096 ? counts.Waits : long(rand_r(&seed) % (counts.Done));
            if (slot < 4096) counts.WaitUs[slot] = us;
            if (counts.Waits < 4096) ++counts.Waits;
        } else {
            if (counts.Refused++ == 0) {
                SQLCHAR state[6] = {0}, message[256] = {0};
                SQLINTEGER native = 0;
                SQLSMALLINT length = 0;
                // The record must be read before SQLFreeStmt, as the next call on the handle
                // discards it.
                SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
                std::fprintf(stderr, "  first refusal of a %s: %s %s\n", writer ? "writer" : "reader", state, message);
            }
        }
        // A cursor left open would make the next SQLExecDirect on this handle fail with an invalid
        // cursor state.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    if (write(fd, &counts, sizeof counts) != ssize_t(sizeof counts)) _exit(4);
    // _exit, not exit: output the parent had buffered before the fork would otherwise be flushed
    // again by each child.
    _exit(0);
}

// Runs writers and readers for the given seconds; the counts of each group.
void Run(int writers, int readers, bool deletes, int seconds, Counts* writerTotal, Counts* readerTotal,
         std::vector<long>* writerWaits, std::vector<long>* readerWaits) {
    // Fixed before the first fork so that all processes stop together; steady_clock reads the same
    // in each. Forking and connecting use up part of the time, and a statement begun before the
    // deadline still runs to its end.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < writers + readers; ++i) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) std::exit(1);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            // The seed also picks a writer's first row: i = 0, 1, 2 give 1, 7920, 15839, so N = 1,
            // 20, 39.
            Worker(i < writers, deletes, deadline, pipeFds[1], unsigned(i * 7919 + 1));
        }
        // Must come before the next fork: a later child would inherit this write end and hold off
        // the end of file that tells the parent a child has died.
        close(pipeFds[1]);
        children.push_back({pid, pipeFds[0]});
    }
    for (size_t i = 0; i < children.size(); ++i) {
        Counts* counts = new Counts();
        size_t got = 0;
        // A pipe may deliver the struct in pieces. Reading comes before waitpid because a child
        // whose write finds the pipe full cannot exit until it is emptied.
        while (got < sizeof *counts) {
            ssize_t n = read(children[i].second, reinterpret_cast<char*>(counts) + got, sizeof *counts - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(children[i].second);
        waitpid(children[i].first, nullptr, 0);
        bool writer = int(i) < writers;
        Counts* total = writer ? writerTotal : readerTotal;
        total->Done += counts->Done;
        total->Refused += counts->Refused;
        // Samples are pooled unweighted, so a process counts by its sample, at most 4096 times,
        // not by its Done.
        for (long w = 0; w < counts->Waits; ++w) (writer ? writerWaits : readerWaits)->push_back(counts->WaitUs[w]);
        delete counts;
    }
}

// Takes a copy because it sorts. With 10 values, 0.99 gives index 9, the largest, and 0.5 index 5;
// an empty group gives 0.
long Percentile(std::vector<long> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    // A --seconds with nothing after it is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    // A writable array, since mkdtemp replaces the X's in place.
    char base[] = "/tmp/qrn-locks-XXXXXX";
    if (!mkdtemp(base)) return 1;
    std::string root = base;
    g_dir = root + "/db";
    mkdir(g_dir.c_str(), 0755);
    {
        // The enclosing block closes both files, so their text is on disk before Connect makes the
        // driver manager read them. The empty odbc.ini keeps the user's own data sources out.
        std::ofstream inst(root + "/odbcinst.ini");
        inst << "[QRNODBC Unicode]\nDriver = " << QRN_UNICODE_DRIVER_PATH << "\nThreading = 2\n";
        std::ofstream ini(root + "/odbc.ini");
    }
    // Needed before the first ODBC call, which looks for its configuration here. ODBCINSTINI is a
    // name within ODBCSYSINI, while ODBCINI is a full path.
    setenv("ODBCSYSINI", root.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (root + "/odbc.ini").c_str(), 1);
    SQLHENV env;
    SQLHDBC dbc;
    if (!Connect(&env, &dbc)) return 2;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, (SQLCHAR*)"CREATE TABLE T (NAME CHAR(10), N DOUBLE)", SQL_NTS);
    // N from 0 to 99 matches the range the workers' UPDATE and SELECT rely on.
    for (int i = 0; i < 100; ++i) {
        std::string sql = "INSERT INTO T (NAME, N) VALUES ('r', " + std::to_string(i) + ")";
        SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    Counts writers, readers;
    std::vector<long> writerWaits, readerWaits;
    Run(8, 8, false, seconds, &writers, &readers, &writerWaits, &readerWaits);
    std::printf("8 writers + 8 readers, %d s, lock timeout 5000 ms (the Unicode default):\n", seconds);
    std::printf("  statements refused: %ld (writers %ld, readers %ld)\n", writers.Refused + readers.Refused,
                writers.Refused, readers.Refused);
    // Rates count completed statements only, over the nominal seconds.
    std::printf("  throughput: %.1f statements/s (writers %.1f, readers %.1f)\n",
                double(writers.Done + readers.Done) / seconds, double(writers.Done) / seconds,
                double(readers.Done) / seconds);
    std::printf("  statement time p50 / p99: writers %ld / %ld us, readers %ld / %ld us\n",
                Percentile(writerWaits, 0.5), Percentile(writerWaits, 0.99), Percentile(readerWaits, 0.5),
                Percentile(readerWaits, 0.99));

    Counts writer, steady;
    std::vector<long> oneWaits, steadyWaits;
    // Runs on the same table: the first run changed only NAME, so the rows and their N are as
    // filled.
    Run(1, 8, true, seconds, &writer, &steady, &oneWaits, &steadyWaits);
    std::printf("1 writer (INSERT/DELETE) among 8 looping readers, %d s:\n", seconds);
    std::printf("  writer: %ld statements, %ld refused, p99 %ld us; readers: %ld statements, %ld refused\n",
                writer.Done, writer.Refused, Percentile(oneWaits, 0.99), steady.Done, steady.Refused);
    std::string cleanup = "rm -rf " + root;
    // The exit status tells whether the directory was removed; refused statements do not change
    // it.
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

// The writer the crash tests kill: runs one operation on a database directory through the driver
// manager and acknowledges every statement that succeeded in an ack file, flushed before it goes on.
//
//   crash_child OPERATION DIRECTORY ACKFILE
//
// Ack lines: "ok STEP", "err STEP SQLSTATE same" or "err STEP SQLSTATE changed:FILE@OFFSET(SIZES),..."
// (the files a failed statement changed, with the first changed byte), "ok STEP full" (a statement
// that succeeded although a growing write of it failed) and, at the end, "done CALLS GROWTHS". With the crash
// library preloaded, counting covers the operation only (not the connect), and is paused while an
// ack is written. When a statement fails, the files are compared with the bytes they had before
// it; the operation then stops, the full disk is lifted and the connection closed.
#include <sql.h>
#include <sqlext.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using EnableFn = void (*)(int);
using CountFn = long (*)();
using NoteFn = void (*)(const char*);

EnableFn g_enable = nullptr;
CountFn g_calls = nullptr;
CountFn g_growths = nullptr;
NoteFn g_note = nullptr;
std::string g_ackPath;
std::string g_dir;
long g_fullAt = 0;

SQLHENV g_env = SQL_NULL_HENV;
SQLHDBC g_dbc = SQL_NULL_HDBC;

bool g_counting = false;  // whether the operation's calls are being counted just now

// Counting as the operation wants it; Pause/Resume leave that wish alone around the test's own writes.
void Counting(bool on) {
    g_counting = on;
    if (g_enable != nullptr) g_enable(on ? 1 : 0);
}

void Pause() {
    if (g_enable != nullptr) g_enable(0);
}

void Resume() {
    if (g_enable != nullptr) g_enable(g_counting ? 1 : 0);
}

long Growths() {
    return g_growths != nullptr ? g_growths() : 0;
}

// Appends one line to the ack file and forces it to disk, uncounted.
void Ack(const std::string& line) {
    Pause();
    if (g_note != nullptr) g_note(line.c_str());
    int fd = open(g_ackPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) _exit(20);
    std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0) _exit(21);
    close(fd);
    Resume();
}

using Snapshot = std::map<std::string, std::vector<char>>;

// Every file of the directory with its bytes.
Snapshot TakeSnapshot() {
    Snapshot out;
    DIR* dir = opendir(g_dir.c_str());
    if (dir == nullptr) return out;
    while (struct dirent* entry = readdir(dir)) {
        std::string file(entry->d_name);
        if (file == "." || file == "..") continue;
        std::ifstream in(g_dir + "/" + file, std::ios::binary);
        out[file] = std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(dir);
    return out;
}

std::string State(SQLHSTMT stmt) {
    SQLCHAR state[6] = "00000";
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLError(g_env, g_dbc, stmt, state, &native, message, sizeof message, &length)))
        return "-----";
    return reinterpret_cast<char*>(state);
}

// Runs one step. On failure acks it, compares the files with `before` and returns false.
template <typename F>
bool Step(int step, F run, SQLHSTMT stmt) {
    Pause();
    Snapshot before = TakeSnapshot();
    long growths = Growths();
    Resume();
    SQLRETURN rc = run();
    bool full = g_fullAt > 0 && Growths() >= g_fullAt && growths < Growths();
    if (SQL_SUCCEEDED(rc)) {
        Ack("ok " + std::to_string(step) + (full ? " full" : ""));
        return true;
    }
    std::string state = State(stmt);
    Pause();
    Snapshot after = TakeSnapshot();
    std::string changed;
    for (const auto& file : before) {
        auto other = after.find(file.first);
        if (other == after.end()) {
            changed += (changed.empty() ? "-" : ",-") + file.first;
        } else if (other->second != file.second) {
            size_t at = 0;
            while (at < file.second.size() && at < other->second.size() && file.second[at] == other->second[at]) ++at;
            changed += (changed.empty() ? "" : ",") + file.first + "@" + std::to_string(at) + "(" +
                       std::to_string(file.second.size()) + "->" + std::to_string(other->second.size()) + ")";
        }
    }
    for (const auto& file : after)
        if (before.count(file.first) == 0) changed += (changed.empty() ? "+" : ",+") + file.first;
    Ack("err " + std::to_string(step) + " " + state + " " + (changed.empty() ? "same" : "changed:" + changed));
    Counting(false);
    return false;
}

SQLHSTMT NewStatement() {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (SQLAllocStmt(g_dbc, &stmt) != SQL_SUCCESS) _exit(5);
    return stmt;
}

SQLRETURN Exec(SQLHSTMT stmt, const char* sql) {
    return SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
}

// The statements of each operation on ROADS with IDs 1..rows (QRN_CHILD_ROWS, 120 unless set): rows
// near both ends and in the middle.
std::string g_deleteSql;
std::string g_updateSql;

// Runs the operation; false when a statement failed (the rest is skipped).
bool Run(const std::string& op) {
    SQLHSTMT stmt = NewStatement();
    if (op == "insert") {
        for (int i = 1; i <= 3; ++i) {
            std::string sql = "INSERT INTO ROADS (ID, NAME, VAL) VALUES (" + std::to_string(100000 + i) + ", 'new " +
                              std::to_string(100000 + i) + "', " + std::to_string(i) + ")";
            if (!Step(i, [&] { return Exec(stmt, sql.c_str()); }, stmt)) return false;
        }
    } else if (op == "prepared") {
        SQLINTEGER id = 0;
        SQLLEN idLength = 0;
        if (SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO ROADS (ID, NAME, VAL) VALUES (?, 'prepared', 7)", SQL_NTS) !=
                SQL_SUCCESS ||
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_DOUBLE, 15, 0, &id, 0, &idLength) !=
                SQL_SUCCESS)
            _exit(6);
        for (int i = 1; i <= 3; ++i) {
            id = 200000 + i;
            if (!Step(i, [&] { return SQLExecute(stmt); }, stmt)) return false;
        }
    } else if (op == "update") {
        if (!Step(1, [&] { return Exec(stmt, g_updateSql.c_str()); }, stmt)) return false;
    } else if (op == "delete") {
        // Executed directly, the statement closes (and packs) its table before it returns.
        if (!Step(1, [&] { return Exec(stmt, g_deleteSql.c_str()); }, stmt)) return false;
    } else if (op == "pack") {
        // Prepared, the statement keeps its table open until it is freed: only that close is counted,
        // but a recording needs every change from the files it started with.
        if (std::getenv("QRN_RECORD") == nullptr) Counting(false);
        if (SQLPrepare(stmt, (SQLCHAR*)g_deleteSql.c_str(), SQL_NTS) != SQL_SUCCESS) _exit(6);
        if (!Step(1, [&] { return SQLExecute(stmt); }, stmt)) return false;
        Counting(true);
        if (!Step(2, [&] { return SQLFreeStmt(stmt, SQL_DROP); }, stmt)) return false;
        return Step(3, [&] { return SQLDisconnect(g_dbc); }, SQL_NULL_HSTMT);
    } else if (op == "transaction") {
        // Through the Unicode library in manual-commit mode: the three changes reach the disk at
        // the COMMIT, all at once.
        if (SQLSetConnectOption(g_dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) != SQL_SUCCESS) _exit(6);
        // The INSERT comes after the DELETE, whose last rows it would take.
        if (!Step(1, [&] { return Exec(stmt, g_updateSql.c_str()); }, stmt) ||
            !Step(2, [&] { return Exec(stmt, g_deleteSql.c_str()); }, stmt) ||
            !Step(3, [&] { return Exec(stmt, "INSERT INTO ROADS (ID, NAME, VAL) VALUES (100001, 'new 100001', 1)"); },
                  stmt) ||
            !Step(4, [&] { return SQLTransact(SQL_NULL_HENV, g_dbc, SQL_COMMIT); }, stmt))
            return false;
    } else if (op == "transaction2") {
        // The same three changes in ROADS and in its copy TWIN, one COMMIT for both (step 7).
        if (SQLSetConnectOption(g_dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) != SQL_SUCCESS) _exit(6);
        int step = 0;
        for (const std::string table : {"ROADS", "TWIN"}) {
            std::string update = g_updateSql, remove = g_deleteSql;
            update.replace(update.find("ROADS"), 5, table);
            remove.replace(remove.find("ROADS"), 5, table);
            std::string insert = "INSERT INTO " + table + " (ID, NAME, VAL) VALUES (100001, 'new 100001', 1)";
            if (!Step(++step, [&] { return Exec(stmt, update.c_str()); }, stmt) ||
                !Step(++step, [&] { return Exec(stmt, remove.c_str()); }, stmt) ||
                !Step(++step, [&] { return Exec(stmt, insert.c_str()); }, stmt))
                return false;
        }
        if (!Step(7, [&] { return SQLTransact(SQL_NULL_HENV, g_dbc, SQL_COMMIT); }, stmt)) return false;
    } else if (op == "release" || op == "disconnect") {
        // A reader of the same connection holds the table while the DELETE runs, so the DELETE
        // marks its rows in place and the pack waits for the reader's release, or the disconnect.
        SQLHSTMT reader = NewStatement();
        Counting(false);
        if (Exec(reader, "SELECT ID FROM ROADS") != SQL_SUCCESS || SQLFetch(reader) != SQL_SUCCESS) _exit(6);
        Counting(true);
        if (!Step(1, [&] { return Exec(stmt, g_deleteSql.c_str()); }, stmt)) return false;
        if (op == "disconnect") return Step(2, [&] { return SQLDisconnect(g_dbc); }, SQL_NULL_HSTMT);
        if (!Step(2, [&] { return SQLFreeStmt(reader, SQL_DROP); }, reader)) return false;
    } else if (op == "touch") {
        // A writer's open that changes no row: what it writes is the repair of the table.
        if (!Step(1, [&] { return Exec(stmt, "DELETE FROM ROADS WHERE ID = -1"); }, stmt)) return false;
    } else if (op == "create") {
        if (!Step(1, [&] { return Exec(stmt, "CREATE TABLE NEWT (NAME CHAR(10), V DOUBLE)"); }, stmt)) return false;
    } else if (op == "drop") {
        if (!Step(1, [&] { return Exec(stmt, "DROP TABLE ROADS"); }, stmt)) return false;
    } else if (op == "sort") {
        // A text and a number ORDER BY, each read to its end (QRN_SORT_MEMORY sets how much spills).
        const char* sorts[] = {"SELECT ID, NAME FROM ROADS ORDER BY NAME DESC", "SELECT ID, VAL FROM ROADS ORDER BY VAL"};
        for (int i = 0; i < 2; ++i) {
            auto sortAndRead = [&] {
                SQLRETURN rc = Exec(stmt, sorts[i]);
                if (!SQL_SUCCEEDED(rc)) return rc;
                while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
                }
                if (rc != SQL_NO_DATA) return rc;
                return SQLFreeStmt(stmt, SQL_CLOSE);
            };
            if (!Step(i + 1, sortAndRead, stmt)) return false;
        }
    } else {
        _exit(7);
    }
    if (!Step(90, [&] { return SQLFreeStmt(stmt, SQL_DROP); }, stmt)) return false;
    return Step(91, [&] { return SQLDisconnect(g_dbc); }, SQL_NULL_HSTMT);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    alarm(120);  // a hung writer ends instead of holding up the test
    std::string op = argv[1];
    g_dir = argv[2];
    g_ackPath = argv[3];
    g_enable = reinterpret_cast<EnableFn>(dlsym(RTLD_DEFAULT, "QrnCrashEnable"));
    g_calls = reinterpret_cast<CountFn>(dlsym(RTLD_DEFAULT, "QrnCrashCount"));
    g_growths = reinterpret_cast<CountFn>(dlsym(RTLD_DEFAULT, "QrnCrashGrowthCount"));
    g_note = reinterpret_cast<NoteFn>(dlsym(RTLD_DEFAULT, "QrnCrashNote"));
    if (const char* full = std::getenv("QRN_FULL_AT")) g_fullAt = std::atol(full);
    long rows = 120;
    if (const char* count = std::getenv("QRN_CHILD_ROWS")) rows = std::atol(count);
    g_deleteSql = "DELETE FROM ROADS WHERE ID < 4 OR (ID > 50 AND ID < 56) OR ID > " + std::to_string(rows - 3);
    g_updateSql = "UPDATE ROADS SET NAME = 'changed' WHERE ID < 6 OR ID > " + std::to_string(rows - 30);
    if (const char* limit = std::getenv("QRN_CHILD_FSIZE")) {
        // A file-size limit: writes past it fail with EFBIG instead of raising SIGXFSZ.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl;
        rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(std::atol(limit));
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 3;
    }

    std::string in = (op.rfind("transaction", 0) == 0 ? "DRIVER={QRNODBC Unicode};DBQ=" : "DRIVER={QRNODBC};DBQ=") + g_dir;
    if (SQLAllocEnv(&g_env) != SQL_SUCCESS || SQLAllocConnect(g_env, &g_dbc) != SQL_SUCCESS) return 4;
    if (!SQL_SUCCEEDED(SQLDriverConnect(g_dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT)))
        return 4;
    Counting(true);
    bool ok = Run(op);
    Counting(false);
    long calls = g_calls != nullptr ? g_calls() : 0;
    long growths = Growths();
    if (!ok) {
        // Counting is off, so the disk has room again: what is left open closes normally.
        SQLDisconnect(g_dbc);
    }
    SQLFreeConnect(g_dbc);
    SQLFreeEnv(g_env);
    Ack("done " + std::to_string(calls) + " " + std::to_string(growths));
    return 0;
}

// Times one row of SELECT * over 1 to 16 aliases of a 2,046-field table (2,047 to 32,752 columns),
// fetched with SQLGetData on every column: the time per column stays flat when a column is found
// in constant time.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "table_files.h"

namespace fs = std::filesystem;

namespace {

// Prepare writes a one-row table and private ini files, then points the driver manager at them
// through environment variables, so it has to run before main connects. main keeps one connection
// for the whole run and, for each alias count, executes the generated query on a fresh statement
// per run, timing execution and retrieval separately. A failed statement ends the runs of that
// alias count and makes the exit status 1, but larger counts are still tried.
const int FIELDS = 2046;
const int RUNS = 3;

bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The table WIDE with one row, and a private driver-manager configuration naming the driver.
bool Prepare(const std::string& dir) {
    fs::create_directories(dir);
    std::vector<tablefiles::Field> fields;
    std::vector<std::string> row;
    for (int i = 0; i < FIELDS; ++i) {
        // The values run from 0 to 2045, so none needs more than the 4 digits given here.
        fields.push_back({"F" + std::to_string(i), 'N', 4, 0});
        row.push_back(std::to_string(i));
    }
    tablefiles::WriteFile(dir + "/WIDE.DBF", tablefiles::DbfBytes(fields, {row}));
    tablefiles::WriteGeometryPair(dir, "WIDE", 1);
    std::ofstream inst(dir + "/odbcinst.ini");
    inst << "[QRNODBC]\nDriver = " << QRN_DRIVER_PATH << "\nThreading = 2\n";
    std::ofstream ini(dir + "/odbc.ini");
    if (!inst || !ini) return false;
    setenv("ODBCSYSINI", dir.c_str(), 1);
    // ODBCINSTINI is a file name looked up inside ODBCSYSINI, while ODBCINI takes a full path.
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    return true;
}

}  // namespace

int main() {
    // The process id keeps simultaneous runs in separate directories.
    std::string dir = (fs::temp_directory_path() / ("qrn-wide-bench-" + std::to_string(getpid()))).string();
    if (!Prepare(dir)) return 1;
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    std::string connect = "DRIVER=QRNODBC;DBQ=" + dir;
    SQLCHAR out[1024];
    SQLSMALLINT outLength;
    if (!Ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof out, &outLength,
                             SQL_DRIVER_NOPROMPT))) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    std::printf("one row of SELECT *, every column read with SQLGetData; best of %d runs\n", RUNS);
    std::printf("aliases  columns   execute s   fetch s   ns per column\n");
    int status = 0;
    // 16 is the ceiling: 16 * 2047 = 32,752 columns still fit the signed 16-bit count, while 17
    // would give 34,799.
    for (int aliases : {1, 2, 4, 8, 16}) {
        std::string sql = "SELECT * FROM ";
        // Two aliases give "SELECT * FROM WIDE W0, WIDE W1"; with no join condition the product is
        // still one row, as each copy has one.
        for (int i = 0; i < aliases; ++i) sql += (i ? ", WIDE W" : "WIDE W") + std::to_string(i);
        double execute = 1e9, fetch = 1e9;
        SQLSMALLINT columns = 0;
        for (int run = 0; run < RUNS; ++run) {
            SQLHSTMT stmt;
            SQLAllocStmt(dbc, &stmt);
            auto start = std::chrono::steady_clock::now();
            bool ok = Ok(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
            execute = std::min(execute, Seconds(start));
            ok = ok && Ok(SQLNumResultCols(stmt, &columns));
            start = std::chrono::steady_clock::now();
            ok = ok && Ok(SQLFetch(stmt));
            double sum = 0;
            // A failed fetch or column read clears ok, which stops the loop.
            for (SQLUSMALLINT c = 1; ok && c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                double value = 0;
                ok = Ok(SQLGetData(stmt, c, SQL_C_DOUBLE, &value, sizeof value, nullptr));
                sum += value;
            }
            fetch = std::min(fetch, Seconds(start));
            // Dropped before ok is tested, so a failed run releases its statement too.
            SQLFreeStmt(stmt, SQL_DROP);
            if (!ok) {
                std::fprintf(stderr, "%d aliases: the statement failed\n", aliases);
                status = 1;
                break;
            }
        }
        // A fetch of 0.002 s over 2,047 columns prints as 977.0 ns; the SQLFetch call is part of
        // that time.
        std::printf("%7d  %7d  %10.4f  %8.4f  %14.1f\n", aliases, columns, execute, fetch, fetch * 1e9 / columns);
    }
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    fs::remove_all(dir);
    return status;
}

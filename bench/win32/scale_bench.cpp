// A plain 32-bit host for the driver DLL, as an application without a driver manager uses it:
// times calls on a large table and prints the process's memory and address space.
//
//   win32_scale scan DIR         SQLColumns, a filtered scan and SELECT * of DIR's ROADS, each fetched to the end
//   win32_scale sort DIR [RUNS]  SELECT NAME, LANES FROM ROADS ORDER BY NAME, best of RUNS (3)
//
// DIR may be a Windows path or the Linux path of the same directory (Z: under wine).
#include "wintest.h"

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using wintest::Driver;

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double Mb(SIZE_T bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The process's committed private memory and its address space in use (walked region by region:
// wine's summary counters leave them out), with the largest free block and the working set's peak.
void PrintMemory(const char* when) {
    SIZE_T privateBytes = 0, usedBytes = 0, largestFree = 0;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const char* at = static_cast<const char*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (at < static_cast<const char*>(system.lpMaximumApplicationAddress) &&
           VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_FREE) {
            largestFree = std::max(largestFree, region.RegionSize);
        } else {
            usedBytes += region.RegionSize;
            if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) privateBytes += region.RegionSize;
        }
        at = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    std::printf("  %-10s private committed %.1f MB, address space in use %.0f MB (largest free block %.0f MB), "
                "peak working set %.1f MB\n",
                when, Mb(privateBytes), Mb(usedBytes), Mb(largestFree), Mb(counters.PeakWorkingSetSize));
}

struct Session : wintest::Connection {
    bool Open(const Driver& driver, const std::string& dir) {
        SQLRETURN rc = Connect(driver, dir);
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return true;
        std::printf("connect %s: %s\n", dir.c_str(), wintest::Diagnostic(*D, nullptr, Dbc, nullptr).c_str());
        return false;
    }

    void Close() { Disconnect(); }
};

struct Timing {
    long Rows = -1;
    double FirstRow = 0;
    double Total = 0;
};

// Runs sql (SQLColumns on ROADS when it is null) and fetches every row with every column bound as
// text, as the Linux benchmark's fetch loop does.
Timing Run(const Session& s, const char* sql) {
    Timing t;
    const Driver& d = *s.D;
    SQLHSTMT stmt = nullptr;
    d.SQLAllocStmt(s.Dbc, &stmt);
    auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = sql ? d.SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)
                       : d.SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        std::printf("%s: %s\n", sql ? sql : "SQLColumns", wintest::Diagnostic(d, nullptr, nullptr, stmt).c_str());
        d.SQLFreeStmt(stmt, SQL_DROP);
        return t;
    }
    SQLSMALLINT columns = 0;
    d.SQLNumResultCols(stmt, &columns);
    std::vector<char> buffers(static_cast<size_t>(columns) * 256);
    std::vector<SQLLEN> lengths(columns);
    for (SQLSMALLINT c = 0; c < columns; ++c)
        d.SQLBindCol(stmt, c + 1, SQL_C_CHAR, &buffers[c * 256], 256, &lengths[c]);
    t.Rows = 0;
    while ((rc = d.SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        if (t.Rows++ == 0) t.FirstRow = Seconds(start);
    }
    t.Total = Seconds(start);
    if (rc != SQL_NO_DATA_FOUND) {
        std::printf("%s: fetch: %s\n", sql ? sql : "SQLColumns", wintest::Diagnostic(d, nullptr, nullptr, stmt).c_str());
        t.Rows = -1;
    }
    d.SQLFreeStmt(stmt, SQL_DROP);
    return t;
}

int Scan(const Driver& driver, const std::string& dir) {
    Session s;
    if (!s.Open(driver, dir)) return 1;
    PrintMemory("connected");
    struct Call {
        const char* Label;
        const char* Sql;
    } calls[] = {{"SQLColumns", nullptr},
                 {"filtered scan", "SELECT NAME, CODE FROM ROADS WHERE LANES = 3"},
                 {"SELECT *", "SELECT * FROM ROADS"}};
    bool ok = true;
    for (const Call& call : calls) {
        Timing t = Run(s, call.Sql);
        ok = ok && t.Rows > 0;
        std::printf("%-14s %10ld rows, first row %.4f s, all %.3f s\n", call.Label, t.Rows, t.FirstRow, t.Total);
        PrintMemory("after");
    }
    s.Close();
    return ok ? 0 : 1;
}

int Sort(const Driver& driver, const std::string& dir, int runs) {
    Session s;
    if (!s.Open(driver, dir)) return 1;
    const char* sql = "SELECT NAME, LANES FROM ROADS ORDER BY NAME";
    double best = 1e30;
    long rows = -1;
    for (int i = 0; i < runs; ++i) {
        Timing t = Run(s, sql);
        if (t.Rows < 0) return 1;
        rows = t.Rows;
        best = std::min(best, t.Total);
    }
    std::printf("%s: %ld rows, best of %d %.3f s\n", sql, rows, runs, best);
    PrintMemory("after");
    s.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "sort") != 0)) {
        std::fprintf(stderr, "usage: %s scan DIR | sort DIR [RUNS]\n", argv[0]);
        return 2;
    }
    Driver driver;
    if (!wintest::LoadDriver(QRN_DRIVER_FILE, &driver)) {
        std::printf("cannot load %s\n", QRN_DRIVER_FILE);
        return 1;
    }
    std::string dir = wintest::WinPath(argv[2]);
    if (std::strcmp(argv[1], "scan") == 0) return Scan(driver, dir);
    return Sort(driver, dir, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
}

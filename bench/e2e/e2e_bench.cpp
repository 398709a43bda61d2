// Times our driver against the SQLite ODBC driver through one driver manager on the same table,
// and measures the peak resident memory of a full fetch through our driver.
//
//   e2e_bench [--rows N] [--runs N] [--fixture DIR] [--fixture-only] [--profile SQL] [--profile-getdata SQL]
//             [--profile-inserts N] [--profile-lookups N] [--profile-wide-block] [--join-only] [--lookup-only]
//             [--unicode-only] [--transactions-only] [--scale] [--scale-rows N] [--write-scale-table DIR ROWS]
//             [--baseline LIB] [--floor]
//
// The table (1,000,000 rows by default) is built once per row count under the fixture directory:
// as .DBF/.QRN/.QRX files through the table layer, and as a SQLite database through the peer
// driver with prepared inserts in one transaction. Both are built in child processes so that the
// memory figure of this process covers the fetch alone. The equality join of ROADS and TOWNS runs
// after the single-table queries at two sizes of its own. The lookups by NAME run against the
// peer without and with an index on NAME; --lookup-only runs the single-table queries and these.
//
// --scale runs only the large-table check: a narrower ROADS of 10,000,000 rows (built once, about
// 0.5 GB of attribute file) where a statement and a catalog call must start without reading the
// geometry index: time to the first row and the anonymous memory of the process at that moment,
// each in a child process of its own. --write-scale-table writes that table anywhere and exits
// (the Windows scale run takes its table from it).
//
// --baseline LIB runs only the text sort, through this build's driver, through LIB (the driver
// library of an earlier build) and through the peer, the three in turns on the same table, and
// prints this build's time against the earlier one's.
//
// --floor runs only SELECT * value by value with SQLGetData through our ANSI library and through a
// do-nothing driver (bench/floor) that hands out as many rows of constant values, in turns: the
// driver manager's own cost is the floor our per-value cost is reported against.
//
// Loads in one transaction through the Unicode library (also alone with --transactions-only):
// 20,000 prepared INSERTs, and 100,000 rows through a parameter array of 1,000 sets, each
// committed once, against the peer doing the same.
//
// The Unicode library's SELECT * (also alone with --unicode-only) reads every value as UTF-16 text,
// once with SQLGetData value by value and once bound in blocks of 1,000 rows, against the ANSI
// library and the peer in the same run. --profile-wide-block runs only its bound block fetch through
// the Unicode library, for a profiler.
#include "table/table.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int INSERTS = 20000;
const char* const TABLE = "ROADS";

struct Options {
    long Rows = 1000000;
    int Runs = 3;
    bool FixtureOnly = false;
    std::string Profile;  // one query through our driver only, for a profiler run
    bool ProfileGetData = false;  // ... with every value read by SQLGetData
    long ProfileInserts = 0;  // or this many prepared INSERTs through our driver only
    int ProfileLookups = 0;   // or this many prepared lookups by NAME through our driver only
    bool ProfileWideBlock = false;  // or the Unicode library's bound block fetch only
    std::string Fixture = QRN_FIXTURE_DIR;
    bool JoinOnly = false;  // only the join runs
    bool UnicodeOnly = false;  // only the Unicode library's comparison runs
    bool Floor = false;        // only the comparison with the do-nothing driver runs
    bool TransactionsOnly = false;  // only the loads in one transaction run
    bool LookupOnly = false;  // only the single-table queries and the lookups run
    bool Scale = false;     // only the large-table check runs
    long ScaleRows = 10000000;
    std::string WriteScaleDir;  // write the large table there and stop
    std::string Baseline;       // an earlier build's driver library to time the text sort against
};

// The values of row i, the same for both databases.
struct RowValues {
    char Name[32];
    char Code[16];
    double Lanes;
    double Length;
    double Toll;
};

void MakeRow(long i, RowValues* row) {
    // A multiplicative hash gives names in no particular order, so ORDER BY really sorts.
    unsigned long key = (static_cast<unsigned long>(i) * 2654435761UL) % 100000000UL;
    std::snprintf(row->Name, sizeof(row->Name), "Road %08lu", key);
    std::snprintf(row->Code, sizeof(row->Code), "K%02ld", i % 100);
    row->Lanes = static_cast<double>((i * 7) % 10);
    row->Length = static_cast<double>((i * 37) % 100000) / 10.0;
    row->Toll = (i % 3 == 0) ? 1.0 : 0.0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

void PrintDiag(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (Ok(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof(text), &length)))
        std::fprintf(stderr, "%s: [%s] %s\n", what, state, text);
    else
        std::fprintf(stderr, "%s: failed without a diagnostic\n", what);
}

// ---------------------------------------------------------------------------
// Private driver-manager configuration naming both drivers.

bool WriteOdbcConfig(const std::string& dir, const std::string& baseline) {
    fs::create_directories(dir);
    std::ofstream inst(dir + "/odbcinst.ini");
    inst << "[QRNODBC]\nDriver = " << QRN_DRIVER_PATH << "\nSetup = " << QRN_DRIVER_PATH
         << "\nThreading = 2\n\n[QRNODBC Unicode]\nDriver = " << QRN_UNICODE_DRIVER_PATH
         << "\nThreading = 2\n\n[SQLITE3]\nDriver = " << QRN_PEER_DRIVER_PATH << "\nThreading = 2\n";
    if (!baseline.empty()) inst << "\n[QRNBASE]\nDriver = " << baseline << "\nThreading = 2\n";
#ifdef QRN_FLOOR_DRIVER_PATH
    inst << "\n[QRNFLOOR]\nDriver = " << QRN_FLOOR_DRIVER_PATH << "\nThreading = 2\n";
#endif
    std::ofstream ini(dir + "/odbc.ini");
    if (!inst || !ini) return false;
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    return true;
}

// One connection through the driver manager (ODBC 3 application, as modern clients are).
struct Link {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;

    bool Open(const std::string& connect) {
        if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env))) return false;
        SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc))) return false;
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        SQLRETURN rc = SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof(out),
                                        &outLength, SQL_DRIVER_NOPROMPT);
        if (!Ok(rc)) {
            PrintDiag(SQL_HANDLE_DBC, Dbc, connect.c_str());
            return false;
        }
        return true;
    }
    void Close() {
        if (Dbc != SQL_NULL_HDBC) {
            SQLDisconnect(Dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        }
        if (Env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, Env);
        Dbc = SQL_NULL_HDBC;
        Env = SQL_NULL_HENV;
    }
    bool Exec(const char* sql) {
        SQLHSTMT stmt;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &stmt))) return false;
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
        if (!Ok(rc)) PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return Ok(rc);
    }
};

// The fetch loop of every query: every column bound as text, rows counted and their lengths summed.
struct FetchResult {
    long Rows = -1;
    long long Bytes = 0;
};

FetchResult RunSelect(Link& link, const char* sql) {
    FetchResult result;
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return result;
    if (!Ok(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<char> buffers(static_cast<size_t>(columns) * 256);
    std::vector<SQLLEN> lengths(columns);
    for (SQLSMALLINT c = 0; c < columns; ++c)
        SQLBindCol(stmt, c + 1, SQL_C_CHAR, &buffers[c * 256], 256, &lengths[c]);
    result.Rows = 0;
    SQLRETURN rc;
    while (Ok(rc = SQLFetch(stmt))) {
        ++result.Rows;
        for (SQLSMALLINT c = 0; c < columns; ++c)
            if (lengths[c] > 0) result.Bytes += lengths[c];
    }
    if (rc != SQL_NO_DATA) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        result.Rows = -1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

// The fetch loop of a client that reads every value with SQLGetData as text.
FetchResult RunSelectGetData(Link& link, const char* sql) {
    FetchResult result;
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return result;
    if (!Ok(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    char buffer[256];
    result.Rows = 0;
    SQLRETURN rc;
    while (Ok(rc = SQLFetch(stmt))) {
        ++result.Rows;
        for (SQLSMALLINT c = 0; c < columns; ++c) {
            SQLLEN length = 0;
            SQLGetData(stmt, c + 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
            if (length > 0) result.Bytes += length;
        }
    }
    if (rc != SQL_NO_DATA) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        result.Rows = -1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

// One prepared SELECT * ... WHERE NAME = ? executed for `keys` names of existing rows, every value
// read with SQLGetData; the rows found in *rows.
bool RunLookups(Link& link, long tableRows, int keys, long* rows) {
    const char* sql = "SELECT * FROM ROADS WHERE NAME = ?";
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return false;
    if (!Ok(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return false;
    }
    RowValues row;
    SQLLEN nts = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 24, 0, row.Name, sizeof(row.Name), &nts);
    *rows = 0;
    bool ok = true;
    for (int k = 0; k < keys && ok; ++k) {
        MakeRow((static_cast<long>(k) * 7919) % tableRows, &row);
        if (!Ok(SQLExecute(stmt))) {
            PrintDiag(SQL_HANDLE_STMT, stmt, sql);
            ok = false;
            break;
        }
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        char buffer[256];
        while (Ok(SQLFetch(stmt))) {
            ++*rows;
            for (SQLSMALLINT c = 0; c < columns; ++c) {
                SQLLEN length = 0;
                SQLGetData(stmt, c + 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
            }
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

// Lookups by NAME: one literal lookup against the peer without an index, then 1,000 prepared
// lookups against the peer with an index on NAME (dropped again afterwards).
bool CompareLookups(Link& ours, Link& peer, const Options& o) {
    RowValues row;
    MakeRow(o.Rows / 3, &row);
    std::string single = std::string("SELECT * FROM ROADS WHERE NAME = '") + row.Name + "'";
    FetchResult mine, theirs;
    double tOurs = 1e30, tPeer = 1e30;
    for (int i = 0; i < o.Runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        mine = RunSelectGetData(ours, single.c_str());
        tOurs = std::min(tOurs, Seconds(start));
        start = std::chrono::steady_clock::now();
        theirs = RunSelectGetData(peer, single.c_str());
        tPeer = std::min(tPeer, Seconds(start));
    }
    bool allMet = mine.Rows == 1 && theirs.Rows == 1;
    double ratio = tOurs / tPeer;
    allMet = allMet && ratio <= 0.8;
    std::printf("%-16s %12.4f %12.4f %10ld %8.2f <= 0.8 %s (peer without an index)\n", "NAME = literal", tOurs,
                tPeer, mine.Rows, ratio, ratio <= 0.8 ? "met" : "MISSED");

    const int KEYS = 1000;
    if (!peer.Exec("CREATE INDEX ROADS_NAME ON ROADS (NAME)")) return false;
    long rowsOurs = 0, rowsPeer = 0;
    tOurs = tPeer = 1e30;
    bool ran = true;
    for (int i = 0; i < o.Runs && ran; ++i) {
        auto start = std::chrono::steady_clock::now();
        ran = RunLookups(ours, o.Rows, KEYS, &rowsOurs);
        tOurs = std::min(tOurs, Seconds(start));
        start = std::chrono::steady_clock::now();
        ran = ran && RunLookups(peer, o.Rows, KEYS, &rowsPeer);
        tPeer = std::min(tPeer, Seconds(start));
    }
    peer.Exec("DROP INDEX ROADS_NAME");
    ratio = tOurs / tPeer;
    bool met = ran && rowsOurs == rowsPeer && rowsOurs >= KEYS && ratio <= 2.0;
    std::printf("%-16s %12.4f %12.4f %10ld %8.2f <= 2.0 %s (%d prepared executions; peer with an index)\n",
                "NAME = ?", tOurs, tPeer, rowsOurs, ratio, met ? "met" : "MISSED", KEYS);
    return allMet && met;
}

// n prepared INSERTs, each its own statement execution (autocommit on both sides).
bool RunInserts(Link& link, const char* table, long n) {
    std::string sql = std::string("INSERT INTO ") + table + " (NAME, CODE, LANES, LENGTH, TOLL) VALUES (?, ?, ?, ?, ?)";
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return false;
    if (!Ok(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql.c_str());
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return false;
    }
    RowValues row;
    SQLLEN nts = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 24, 0, row.Name, sizeof(row.Name), &nts);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, row.Code, sizeof(row.Code), &nts);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &row.Lanes, 0, nullptr);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &row.Length, 0, nullptr);
    SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &row.Toll, 0, nullptr);
    bool ok = true;
    for (long i = 0; i < n && ok; ++i) {
        MakeRow(i, &row);
        if (!Ok(SQLExecute(stmt))) {
            PrintDiag(SQL_HANDLE_STMT, stmt, sql.c_str());
            ok = false;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

// ---------------------------------------------------------------------------
// Fixtures.

std::string OurDir(const Options& o) { return o.Fixture + "/rows-" + std::to_string(o.Rows) + "/qrn"; }
std::string PeerFile(const Options& o) { return o.Fixture + "/rows-" + std::to_string(o.Rows) + "/peer.db"; }
std::string OurConnect(const Options& o) { return "DRIVER=QRNODBC;DBQ=" + OurDir(o); }
std::string PeerConnect(const Options& o) { return "DRIVER=SQLITE3;Database=" + PeerFile(o); }

// Creates one of our tables with the benchmark's columns; false on failure.
bool CreateOurTable(DatabaseInfo* db, const char* name) {
    TableCursor* handle = TblCreateTable(db, name);
    if (handle == nullptr) return false;
    bool ok = TblAddColumn(handle, "NAME", SQL_CHAR, 24, 0) == TBL_OK &&
              TblAddColumn(handle, "CODE", SQL_CHAR, 8, 0) == TBL_OK &&
              TblAddColumn(handle, "LANES", SQL_DOUBLE, 0, 0) == TBL_OK &&
              TblAddColumn(handle, "LENGTH", SQL_DOUBLE, 0, 0) == TBL_OK &&
              TblAddColumn(handle, "TOLL", SQL_BIT, 0, 0) == TBL_OK;
    return TblCloseTable(handle) == TBL_OK && ok;
}

// Writes the rows straight through the table layer, no SQL. The engine flushes every record to
// disk as it goes, so the files are written in a RAM-backed directory when there is one and
// copied into the cache afterwards.
bool WriteOurs(const Options& o, const std::string& dir) {
    DatabaseInfo* db = TblConnect(dir.c_str(), "", "", "");
    if (db == nullptr || !CreateOurTable(db, TABLE)) return false;
    TableCursor* table = TblOpenTable(db, TABLE, 0);
    if (table == nullptr) return false;
    RowValues row;
    bool ok = true;
    for (long i = 0; i < o.Rows && ok; ++i) {
        MakeRow(i, &row);
        // The numbers go in as field text: the values are tenths, so "%.4f" is exact, and it
        // spares the engine's general correctly-rounded formatting of a double.
        char lanes[32], length[32];
        std::snprintf(lanes, sizeof(lanes), "%.4f", row.Lanes);
        std::snprintf(length, sizeof(length), "%.4f", row.Length);
        ok = TblInsertRow(table) == TBL_OK &&
             TblSetValue(table, 1, TBL_VALUE_TEXT, row.Name, TBL_NTS) == TBL_OK &&
             TblSetValue(table, 2, TBL_VALUE_TEXT, row.Code, TBL_NTS) == TBL_OK &&
             TblSetValue(table, 3, TBL_VALUE_TEXT, lanes, TBL_NTS) == TBL_OK &&
             TblSetValue(table, 4, TBL_VALUE_TEXT, length, TBL_NTS) == TBL_OK &&
             TblSetValue(table, 5, TBL_VALUE_TEXT, row.Toll != 0.0 ? "T" : "F", TBL_NTS) == TBL_OK &&
             TblUpdateRow(table) == TBL_OK;
    }
    ok = TblCloseTable(table) == TBL_OK && ok;
    TblDisconnect(db);
    return ok;
}

bool BuildOurs(const Options& o) {
    std::string dir = OurDir(o);
    fs::remove_all(dir);
    fs::create_directories(dir);
    char staging[] = "/dev/shm/qrn-e2e-XXXXXX";
    if (!fs::is_directory("/dev/shm") || mkdtemp(staging) == nullptr) return WriteOurs(o, dir);
    bool ok = WriteOurs(o, staging);
    std::error_code ec;
    for (const char* ext : {".DBF", ".QRN", ".QRX"}) {
        std::string name = std::string("/") + TABLE + ext;
        ok = ok && fs::copy_file(staging + name, dir + name, ec);
    }
    fs::remove_all(staging, ec);
    return ok;
}

// The peer database through the peer driver: prepared inserts inside one transaction.
bool BuildPeer(const Options& o) {
    fs::remove(PeerFile(o));
    Link link;
    if (!link.Open(PeerConnect(o))) return false;
    bool ok = link.Exec("CREATE TABLE ROADS (FeatureId INTEGER PRIMARY KEY, NAME VARCHAR(24), CODE VARCHAR(8), "
                        "LANES DOUBLE, LENGTH DOUBLE, TOLL BIT)");
    ok = ok && Ok(SQLSetConnectAttr(link.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    ok = ok && RunInserts(link, TABLE, o.Rows);
    ok = ok && Ok(SQLEndTran(SQL_HANDLE_DBC, link.Dbc, SQL_COMMIT));
    link.Close();
    return ok;
}

// One fixture to build: its label, the marker file written once it is complete, and its builder.
struct FixtureJob {
    const char* Label;
    std::string Marker;
    std::function<bool()> Build;
    pid_t Pid;
};

// Builds whichever fixtures lack their marker, all at once, each in its own child process. The
// marker (holding `stamp`), written only after success, keeps a half-built fixture from being used.
bool BuildFixtures(std::vector<FixtureJob>& jobs, const char* kind, const std::string& size, const std::string& stamp) {
    auto start = std::chrono::steady_clock::now();
    for (FixtureJob& job : jobs) {
        job.Pid = -1;
        if (fs::exists(job.Marker)) continue;
        std::printf("building the %s %s (%s)\n", job.Label, kind, size.c_str());
        std::fflush(nullptr);
        job.Pid = fork();
        if (job.Pid == 0) _exit(job.Build() ? 0 : 1);
        if (job.Pid < 0) return false;
    }
    bool ok = true;
    for (FixtureJob& job : jobs) {
        if (job.Pid <= 0) continue;
        int status = 0;
        bool built = waitpid(job.Pid, &status, 0) == job.Pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (built) std::ofstream(job.Marker) << stamp << "\n";
        std::printf("%s %s: %s after %.1f s\n", job.Label, kind, built ? "built" : "FAILED", Seconds(start));
        ok = ok && built;
    }
    return ok;
}

// Builds whichever of the two fixtures is missing.
bool EnsureFixtures(const Options& o) {
    std::string base = o.Fixture + "/rows-" + std::to_string(o.Rows);
    fs::create_directories(base);
    std::vector<FixtureJob> jobs = {{"table-file", base + "/qrn.complete", [&] { return BuildOurs(o); }, -1},
                                    {"SQLite", base + "/peer.complete", [&] { return BuildPeer(o); }, -1}};
    return BuildFixtures(jobs, "fixture", std::to_string(o.Rows) + " rows", std::to_string(o.Rows));
}

// ---------------------------------------------------------------------------
// Measurements.

long PeakRssKb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long long TableFileBytes(const Options& o) {
    long long total = 0;
    for (const char* ext : {".DBF", ".QRN", ".QRX"}) {
        std::error_code ec;
        auto size = fs::file_size(OurDir(o) + "/" + TABLE + ext, ec);
        if (!ec) total += static_cast<long long>(size);
    }
    return total;
}

// Peak RSS across a full fetch of every row and column; returns false when it grows past the
// table files plus a small allowance.
bool MeasureMemory(const Options& o) {
    long before = PeakRssKb();
    Link link;
    if (!link.Open(OurConnect(o))) return false;
    long connected = PeakRssKb();
    FetchResult r = RunSelect(link, "SELECT * FROM ROADS");
    long after = PeakRssKb();
    link.Close();
    if (r.Rows != o.Rows) {
        std::printf("memory: fetched %ld rows, expected %ld\n", r.Rows, o.Rows);
        return false;
    }
    double filesMb = static_cast<double>(TableFileBytes(o)) / (1024.0 * 1024.0);
    double growthMb = static_cast<double>(after - connected) / 1024.0;
    const double allowanceMb = 8.0;
    bool bounded = growthMb <= filesMb + allowanceMb;
    std::printf("memory: peak RSS %.1f MB (%.1f MB at start, %.1f MB connected), growth over the full "
                "fetch %.1f MB; table files %.1f MB -> %s (limit files + %.0f MB)\n",
                after / 1024.0, before / 1024.0, connected / 1024.0, growthMb, filesMb,
                bounded ? "bounded" : "TOO HIGH", allowanceMb);
    return bounded;
}

struct Query {
    const char* Label;
    const char* Sql;
    double Target;  // ratio ours / peer at most this
};

// Best of o.Runs executions of sql on one link; rows and bytes of the last run in *result.
double TimeSelect(Link& link, const char* sql, int runs, FetchResult* result) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        *result = RunSelect(link, sql);
        best = std::min(best, Seconds(start));
        if (result->Rows < 0) return -1;
    }
    return best;
}

bool Compare(Link& ours, Link& peer, const Options& o) {
    const Query queries[] = {
        {"filtered scan", "SELECT NAME, LENGTH FROM ROADS WHERE LANES = 3", 0.6},
        {"SELECT *", "SELECT * FROM ROADS", 0.6},
        {"ORDER BY text", "SELECT NAME, LANES FROM ROADS ORDER BY NAME", 1.0},
    };
    bool allMet = true;
    std::printf("%-16s %12s %12s %10s %8s %s\n", "query", "ours s", "peer s", "rows", "ratio", "target");
    for (const Query& q : queries) {
        FetchResult mine, theirs;
        double tOurs = TimeSelect(ours, q.Sql, o.Runs, &mine);
        double tPeer = TimeSelect(peer, q.Sql, o.Runs, &theirs);
        if (tOurs < 0 || tPeer < 0 || mine.Rows != theirs.Rows) {
            std::printf("%-16s failed: rows ours %ld, peer %ld\n", q.Label, mine.Rows, theirs.Rows);
            allMet = false;
            continue;
        }
        double ratio = tOurs / tPeer;
        bool met = ratio <= q.Target;
        allMet = allMet && met;
        std::printf("%-16s %12.3f %12.3f %10ld %8.2f <= %.1f %s\n", q.Label, tOurs, tPeer, mine.Rows, ratio,
                    q.Target, met ? "met" : "MISSED");
    }

    // The same with every value read by SQLGetData.
    for (const Query& q : {Query{"SELECT * (get)", "SELECT * FROM ROADS", 0.6},
                           Query{"filtered (get)", "SELECT NAME, LENGTH FROM ROADS WHERE LANES = 3", 0.6}}) {
        FetchResult mine, theirs;
        double tOurs = 1e30, tPeer = 1e30;
        for (int i = 0; i < o.Runs; ++i) {
            auto start = std::chrono::steady_clock::now();
            mine = RunSelectGetData(ours, q.Sql);
            tOurs = std::min(tOurs, Seconds(start));
            start = std::chrono::steady_clock::now();
            theirs = RunSelectGetData(peer, q.Sql);
            tPeer = std::min(tPeer, Seconds(start));
        }
        if (mine.Rows < 0 || mine.Rows != theirs.Rows) {
            std::printf("%-16s failed: rows ours %ld, peer %ld\n", q.Label, mine.Rows, theirs.Rows);
            allMet = false;
            continue;
        }
        double ratio = tOurs / tPeer;
        std::printf("%-16s %12.3f %12.3f %10ld %8.2f <= %.1f %s\n", q.Label, tOurs, tPeer, mine.Rows, ratio, q.Target,
                    ratio <= q.Target ? "met" : "MISSED");
        allMet = allMet && ratio <= q.Target;
    }
    allMet = CompareLookups(ours, peer, o) && allMet;
    if (o.LookupOnly) return allMet;

    // Prepared INSERTs into an empty table of the same shape, each execution committed.
    DatabaseInfo* db = TblConnect(OurDir(o).c_str(), "", "", "");
    bool made = db != nullptr && CreateOurTable(db, "INSERTS");
    if (db != nullptr) TblDisconnect(db);
    made = made && peer.Exec("DROP TABLE IF EXISTS INSERTS") &&
           peer.Exec("CREATE TABLE INSERTS (FeatureId INTEGER PRIMARY KEY, NAME VARCHAR(24), CODE VARCHAR(8), "
                     "LANES DOUBLE, LENGTH DOUBLE, TOLL BIT)");
    if (!made) {
        std::printf("%-16s failed to create the tables\n", "INSERT");
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    bool okOurs = RunInserts(ours, "INSERTS", INSERTS);
    double tOurs = Seconds(start);
    start = std::chrono::steady_clock::now();
    bool okPeer = RunInserts(peer, "INSERTS", INSERTS);
    double tPeer = Seconds(start);
    FetchResult check = RunSelect(ours, "SELECT FeatureId FROM INSERTS");
    ours.Exec("DROP TABLE INSERTS");
    peer.Exec("DROP TABLE INSERTS");
    if (!okOurs || !okPeer || check.Rows != INSERTS) {
        std::printf("%-16s failed (ours %s, peer %s, rows %ld)\n", "INSERT", okOurs ? "ok" : "failed",
                    okPeer ? "ok" : "failed", check.Rows);
        return false;
    }
    double ratio = tOurs / tPeer;
    bool met = ratio <= 1.0;
    std::printf("%-16s %12.3f %12.3f %10d %8.2f <= 1.0 %s (ours %.0f rows/s, peer %.0f rows/s)\n",
                "20000 INSERTs", tOurs, tPeer, INSERTS, ratio, met ? "met" : "MISSED", INSERTS / tOurs,
                INSERTS / tPeer);
    return allMet && met;
}

// The text sort through this build, an earlier build and the peer, in turns so that the machine's
// load falls on all three alike; best of o.Runs each. Met when this build takes at most 1.2 times
// the earlier one's time and stays ahead of the peer.
bool CompareWithBaseline(const Options& o) {
    const char* sql = "SELECT NAME, LANES FROM ROADS ORDER BY NAME";
    Link ours, base, peer;
    if (!ours.Open(OurConnect(o)) || !base.Open("DRIVER=QRNBASE;DBQ=" + OurDir(o)) || !peer.Open(PeerConnect(o)))
        return false;
    double best[3] = {1e30, 1e30, 1e30};
    long rows[3] = {0, 0, 0};
    Link* links[3] = {&ours, &base, &peer};
    for (int run = 0; run < o.Runs; ++run)
        for (int k = 0; k < 3; ++k) {
            auto start = std::chrono::steady_clock::now();
            rows[k] = RunSelect(*links[k], sql).Rows;
            best[k] = std::min(best[k], Seconds(start));
        }
    ours.Close();
    base.Close();
    peer.Close();
    if (rows[0] != o.Rows || rows[1] != o.Rows || rows[2] != o.Rows) {
        std::printf("%s: rows ours %ld, earlier build %ld, peer %ld\n", sql, rows[0], rows[1], rows[2]);
        return false;
    }
    double ratio = best[0] / best[1];
    bool met = ratio <= 1.2 && best[0] < best[2];
    std::printf("%s, %ld rows, best of %d runs\n  this build %.3f s, earlier build %.3f s (%s), peer %.3f s\n"
                "  this / earlier %.2f (<= 1.2), this / peer %.2f (< 1.0): %s\n",
                sql, o.Rows, o.Runs, best[0], best[1], o.Baseline.c_str(), best[2], ratio, best[0] / best[2],
                met ? "met" : "MISSED");
    return met;
}

// ---------------------------------------------------------------------------
// The equality join: ROADS with a TOWN key against TOWNS by ID, at two sizes, in a fixture of its
// own per size. Every tenth road's TOWN is NULL and about one in eleven of the others names no town.

const char* const JOIN_SQL = "SELECT R.NAME, T.NAME FROM ROADS R, TOWNS T WHERE R.TOWN = T.ID";

struct JoinSize {
    long Roads;
    long Towns;
};

std::string JoinBase(const Options& o, const JoinSize& size) {
    return o.Fixture + "/join-" + std::to_string(size.Roads) + "x" + std::to_string(size.Towns);
}

// Town key of road i: 0..towns*1.1, so about one in eleven names no town; -1 stands for NULL.
long RoadTown(long i, long towns) {
    if (i % 10 == 7) return -1;
    return static_cast<long>((static_cast<unsigned long>(i) * 2654435761UL) % static_cast<unsigned long>(towns + towns / 10));
}

bool WriteJoinOurs(const std::string& dir, const JoinSize& size) {
    DatabaseInfo* db = TblConnect(dir.c_str(), "", "", "");
    if (db == nullptr) return false;
    bool ok = true;
    for (int t = 0; t < 2 && ok; ++t) {
        const char* name = t == 0 ? "ROADS" : "TOWNS";
        TableCursor* handle = TblCreateTable(db, name);
        ok = handle != nullptr && TblAddColumn(handle, t == 0 ? "TOWN" : "ID", SQL_DOUBLE, 0, 0) == TBL_OK &&
             TblAddColumn(handle, "NAME", SQL_CHAR, 24, 0) == TBL_OK;
        ok = handle != nullptr && TblCloseTable(handle) == TBL_OK && ok;
        TableCursor* table = ok ? TblOpenTable(db, name, 0) : nullptr;
        ok = table != nullptr;
        long rows = t == 0 ? size.Roads : size.Towns;
        for (long i = 0; i < rows && ok; ++i) {
            char key[32], text[32];
            long value = t == 0 ? RoadTown(i, size.Towns) : i;
            std::snprintf(key, sizeof(key), "%ld.0000", value);
            std::snprintf(text, sizeof(text), t == 0 ? "Road %08ld" : "Town %06ld", i);
            ok = TblInsertRow(table) == TBL_OK &&
                 (value < 0 ? TblSetValue(table, 1, TBL_VALUE_TEXT, nullptr, TBL_NULL_DATA)
                            : TblSetValue(table, 1, TBL_VALUE_TEXT, key, TBL_NTS)) == TBL_OK &&
                 TblSetValue(table, 2, TBL_VALUE_TEXT, text, TBL_NTS) == TBL_OK && TblUpdateRow(table) == TBL_OK;
        }
        if (table != nullptr) ok = TblCloseTable(table) == TBL_OK && ok;
    }
    TblDisconnect(db);
    return ok;
}

bool BuildJoinOurs(const std::string& base, const JoinSize& size) {
    std::string dir = base + "/qrn";
    fs::remove_all(dir);
    fs::create_directories(dir);
    char staging[] = "/dev/shm/qrn-e2e-XXXXXX";
    if (!fs::is_directory("/dev/shm") || mkdtemp(staging) == nullptr) return WriteJoinOurs(dir, size);
    bool ok = WriteJoinOurs(staging, size);
    std::error_code ec;
    for (const char* table : {"/ROADS", "/TOWNS"})
        for (const char* ext : {".DBF", ".QRN", ".QRX"})
            ok = ok && fs::copy_file(staging + std::string(table) + ext, dir + table + ext, ec);
    fs::remove_all(staging, ec);
    return ok;
}

// The peer's tables, TOWNS with an index on ID as an indexed database would have it.
bool BuildJoinPeer(const std::string& base, const JoinSize& size) {
    std::string file = base + "/peer.db";
    fs::remove(file);
    Link link;
    if (!link.Open("DRIVER=SQLITE3;Database=" + file)) return false;
    bool ok = link.Exec("CREATE TABLE ROADS (FeatureId INTEGER PRIMARY KEY, TOWN DOUBLE, NAME VARCHAR(24))") &&
              link.Exec("CREATE TABLE TOWNS (FeatureId INTEGER PRIMARY KEY, ID DOUBLE, NAME VARCHAR(24))");
    ok = ok && Ok(SQLSetConnectAttr(link.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    for (int t = 0; t < 2 && ok; ++t) {
        std::string sql = std::string("INSERT INTO ") + (t == 0 ? "ROADS (TOWN, NAME)" : "TOWNS (ID, NAME)") + " VALUES (?, ?)";
        SQLHSTMT stmt;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return false;
        ok = Ok(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
        double key = 0;
        SQLLEN keyLength = 0, nts = SQL_NTS;
        char text[32];
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &key, 0, &keyLength);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 24, 0, text, sizeof(text), &nts);
        long rows = t == 0 ? size.Roads : size.Towns;
        for (long i = 0; i < rows && ok; ++i) {
            long value = t == 0 ? RoadTown(i, size.Towns) : i;
            key = static_cast<double>(value);
            keyLength = value < 0 ? SQL_NULL_DATA : 0;
            std::snprintf(text, sizeof(text), t == 0 ? "Road %08ld" : "Town %06ld", i);
            ok = Ok(SQLExecute(stmt));
            if (!ok) PrintDiag(SQL_HANDLE_STMT, stmt, sql.c_str());
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    ok = ok && link.Exec("CREATE INDEX TOWNS_ID ON TOWNS (ID)");
    ok = ok && Ok(SQLEndTran(SQL_HANDLE_DBC, link.Dbc, SQL_COMMIT));
    link.Close();
    return ok;
}

// Builds the missing fixtures of one join size, ours and the peer's.
bool EnsureJoinFixtures(const Options& o, const JoinSize& size) {
    std::string base = JoinBase(o, size);
    fs::create_directories(base);
    std::vector<FixtureJob> jobs = {{"table-file", base + "/qrn.complete", [&] { return BuildJoinOurs(base, size); }, -1},
                                    {"SQLite", base + "/peer.complete", [&] { return BuildJoinPeer(base, size); }, -1}};
    std::string stamp = std::to_string(size.Roads) + "x" + std::to_string(size.Towns);
    return BuildFixtures(jobs, "join fixture", std::to_string(size.Roads) + " x " + std::to_string(size.Towns) + " rows",
                         stamp);
}

// Peak RSS growth of one join through our driver, in a child process so that nothing else counts.
double JoinPeakGrowthMb(const std::string& connect) {
    pid_t pid = fork();
    if (pid == 0) {
        Link link;
        if (!link.Open(connect)) _exit(1);
        long connected = PeakRssKb();
        FetchResult r = RunSelect(link, JOIN_SQL);
        long growthKb = PeakRssKb() - connected;
        link.Close();
        // The growth leaves through the exit status in MB (capped), a failure as 255.
        _exit(r.Rows < 0 ? 255 : static_cast<int>(std::min(254L, growthKb / 1024)));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

long long JoinFileBytes(const std::string& dir) {
    long long total = 0;
    for (const char* table : {"/ROADS", "/TOWNS"})
        for (const char* ext : {".DBF", ".QRN", ".QRX"}) {
            std::error_code ec;
            auto bytes = fs::file_size(dir + table + ext, ec);
            if (!ec) total += static_cast<long long>(bytes);
        }
    return total;
}

// Our driver against the peer on the join at both sizes, runs interleaved: best of o.Runs each.
bool CompareJoins(const Options& o) {
    const JoinSize sizes[] = {{100000, 10000}, {1000000, 50000}};
    bool allMet = true;
    std::printf("%-22s %10s %10s %10s %8s %s\n", "join", "ours s", "peer s", "rows", "ratio", "target");
    for (const JoinSize& size : sizes) {
        if (!EnsureJoinFixtures(o, size)) return false;
        std::string base = JoinBase(o, size);
        Link ours, peer;
        if (!ours.Open("DRIVER=QRNODBC;DBQ=" + base + "/qrn") || !peer.Open("DRIVER=SQLITE3;Database=" + base + "/peer.db"))
            return false;
        double bestOurs = 1e30, bestPeer = 1e30;
        FetchResult mine, theirs;
        for (int i = 0; i < o.Runs; ++i) {
            auto start = std::chrono::steady_clock::now();
            mine = RunSelect(ours, JOIN_SQL);
            bestOurs = std::min(bestOurs, Seconds(start));
            start = std::chrono::steady_clock::now();
            theirs = RunSelect(peer, JOIN_SQL);
            bestPeer = std::min(bestPeer, Seconds(start));
            if (mine.Rows < 0 || theirs.Rows < 0) break;
        }
        ours.Close();
        peer.Close();
        char label[64];
        std::snprintf(label, sizeof(label), "join %ld x %ld", size.Roads, size.Towns);
        if (mine.Rows < 0 || mine.Rows != theirs.Rows) {
            std::printf("%-22s failed: rows ours %ld, peer %ld\n", label, mine.Rows, theirs.Rows);
            allMet = false;
            continue;
        }
        double ratio = bestOurs / bestPeer;
        bool met = ratio <= 1.0;
        allMet = allMet && met;
        std::printf("%-22s %10.3f %10.3f %10ld %8.2f <= 1.0 %s\n", label, bestOurs, bestPeer, mine.Rows, ratio,
                    met ? "met" : "MISSED");
        double growthMb = JoinPeakGrowthMb("DRIVER=QRNODBC;DBQ=" + base + "/qrn");
        double filesMb = static_cast<double>(JoinFileBytes(base + "/qrn")) / (1024.0 * 1024.0);
        // The index: per keyed road an entry of 20 bytes, its 8 key bytes and two 4-byte buckets.
        double indexMb = static_cast<double>(size.Roads) * 36.0 / (1024.0 * 1024.0);
        const double allowanceMb = 8.0;
        bool bounded = growthMb >= 0 && growthMb <= filesMb + indexMb + allowanceMb;
        allMet = allMet && bounded;
        std::printf("%-22s peak RSS growth %.0f MB; table files %.1f MB + index %.1f MB -> %s (limit + %.0f MB)\n",
                    "", growthMb, filesMb, indexMb, bounded ? "bounded" : "TOO HIGH", allowanceMb);
    }
    return allMet;
}

// One changing statement on a fresh copy of each database, ours and the peer's runs interleaved:
// the best time of o.Runs for each, the statement and the disconnect (our pack at its close) included.
struct ChangeQuery {
    const char* Label;
    const char* Sql;
    double Target;
};

// Copies the fixture, opens a link to the copy, times sql and the disconnect; rows changed in *rows.
double TimeChangeOnCopy(const Options& o, bool oursSide, const char* sql, long* rows) {
    std::string base = o.Fixture + "/rows-" + std::to_string(o.Rows);
    std::string copy = base + (oursSide ? "/change-qrn" : "/change-peer.db");
    std::error_code ignored;
    fs::remove_all(copy, ignored);
    if (oursSide)
        fs::copy(OurDir(o), copy, fs::copy_options::recursive, ignored);
    else
        fs::copy_file(PeerFile(o), copy, ignored);
    if (ignored) return -1;
    Link link;
    if (!link.Open(oursSide ? "DRIVER=QRNODBC;DBQ=" + copy : "DRIVER=SQLITE3;Database=" + copy)) return -1;
    auto start = std::chrono::steady_clock::now();
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return -1;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    SQLLEN count = -1;
    if (Ok(rc)) SQLRowCount(stmt, &count);
    else PrintDiag(SQL_HANDLE_STMT, stmt, sql);
    bool freed = Ok(SQLFreeHandle(SQL_HANDLE_STMT, stmt));
    link.Close();
    double seconds = Seconds(start);
    fs::remove_all(copy, ignored);
    *rows = static_cast<long>(count);
    return Ok(rc) && freed ? seconds : -1;
}

bool CompareChanges(const Options& o) {
    const ChangeQuery changes[] = {
        {"DELETE 10%", "DELETE FROM ROADS WHERE LENGTH < 1000", 2.0},
        {"UPDATE 1%", "UPDATE ROADS SET TOLL = 1, LANES = 9 WHERE LENGTH >= 5000 AND LENGTH < 5100", 2.0},
    };
    bool allMet = true;
    for (const ChangeQuery& q : changes) {
        double best[2] = {-1, -1};
        long rows[2] = {-1, -1};
        for (int run = 0; run < o.Runs; ++run) {
            for (int side = 0; side < 2; ++side) {
                double t = TimeChangeOnCopy(o, side == 0, q.Sql, &rows[side]);
                if (t >= 0 && (best[side] < 0 || t < best[side])) best[side] = t;
            }
        }
        if (best[0] < 0 || best[1] < 0 || rows[0] != rows[1]) {
            std::printf("%-16s failed: rows ours %ld, peer %ld\n", q.Label, rows[0], rows[1]);
            allMet = false;
            continue;
        }
        double ratio = best[0] / best[1];
        bool met = ratio <= q.Target;
        allMet = allMet && met;
        std::printf("%-16s %12.3f %12.3f %10ld %8.2f <= %.1f %s\n", q.Label, best[0], best[1], rows[0], ratio,
                    q.Target, met ? "met" : "MISSED");
    }
    return allMet;
}

// ---------------------------------------------------------------------------
// The large table: NAME, CODE and LANES of the benchmark's rows (52 bytes a record), no geometry.

const char* const SCALE_SQL_FILTER = "SELECT NAME, CODE FROM ROADS WHERE LANES = 3";
const char* const SCALE_SQL_ALL = "SELECT * FROM ROADS";
const char* const SCALE_SQL_SORT = "SELECT NAME, CODE FROM ROADS ORDER BY NAME";
// The most anonymous memory the sort of the large table may take at its peak.
const double SCALE_SORT_PEAK_MB = 128;

bool WriteScaleTable(const std::string& dir, long rows) {
    DatabaseInfo* db = TblConnect(dir.c_str(), "", "", "");
    if (db == nullptr) return false;
    TableCursor* handle = TblCreateTable(db, TABLE);
    bool ok = handle != nullptr && TblAddColumn(handle, "NAME", SQL_CHAR, 24, 0) == TBL_OK &&
              TblAddColumn(handle, "CODE", SQL_CHAR, 8, 0) == TBL_OK &&
              TblAddColumn(handle, "LANES", SQL_DOUBLE, 0, 0) == TBL_OK;
    ok = handle != nullptr && TblCloseTable(handle) == TBL_OK && ok;
    TableCursor* table = ok ? TblOpenTable(db, TABLE, 0) : nullptr;
    ok = table != nullptr;
    RowValues row;
    for (long i = 0; i < rows && ok; ++i) {
        MakeRow(i, &row);
        char lanes[32];
        std::snprintf(lanes, sizeof(lanes), "%.4f", row.Lanes);
        ok = TblInsertRow(table) == TBL_OK && TblSetValue(table, 1, TBL_VALUE_TEXT, row.Name, TBL_NTS) == TBL_OK &&
             TblSetValue(table, 2, TBL_VALUE_TEXT, row.Code, TBL_NTS) == TBL_OK &&
             TblSetValue(table, 3, TBL_VALUE_TEXT, lanes, TBL_NTS) == TBL_OK && TblUpdateRow(table) == TBL_OK;
    }
    if (table != nullptr) ok = TblCloseTable(table) == TBL_OK && ok;
    TblDisconnect(db);
    return ok;
}

// Writes the table in a RAM-backed staging directory when it has room, then copies it into dir.
bool BuildScaleTable(const std::string& dir, long rows) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const char* ext : {".DBF", ".QRN", ".QRX"}) fs::remove(dir + "/" + TABLE + ext, ec);
    char staging[] = "/dev/shm/qrn-scale-XXXXXX";
    // The three files take about 72 bytes a row; the staging copy needs that twice over in RAM.
    fs::space_info room = fs::space("/dev/shm", ec);
    if (ec || room.available < static_cast<uintmax_t>(rows) * 72 * 2 || mkdtemp(staging) == nullptr)
        return WriteScaleTable(dir, rows);
    bool ok = WriteScaleTable(staging, rows);
    for (const char* ext : {".DBF", ".QRN", ".QRX"}) {
        std::string name = std::string("/") + TABLE + ext;
        ok = ok && fs::copy_file(staging + name, dir + name, ec);
    }
    fs::remove_all(staging, ec);
    return ok;
}

// A field of /proc/self/status in kB ("RssAnon", "VmHWM"), -1 when it is not there.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

// What one call measured in its child process.
struct ScaleFigures {
    double FirstRowSeconds;  // from the call to its first row
    double TotalSeconds;     // to the end of the rows
    long Rows;
    long AnonBeforeKb;       // anonymous memory after connecting
    long AnonFirstRowKb;     // at the first row
    long AnonEndKb;          // after the last row, statement still open
    long AnonPeakKb;         // the most seen from the call to the end of the rows (sampled every 2 ms)
};

// Runs sql (or SQLColumns on ROADS when sql is null) through our driver and fetches every row.
bool ScaleCall(const std::string& connect, const char* sql, ScaleFigures* f) {
    Link link;
    if (!link.Open(connect)) return false;
    f->AnonBeforeKb = StatusKb("RssAnon");
    std::atomic<bool> sampling(true);
    std::atomic<long> peak(f->AnonBeforeKb);
    std::thread sampler([&] {
        while (sampling) {
            long now = StatusKb("RssAnon");
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    struct StopSampler {
        std::atomic<bool>& Flag;
        std::thread& Thread;
        ~StopSampler() {
            Flag = false;
            Thread.join();
        }
    } stop{sampling, sampler};
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return false;
    auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = sql != nullptr ? SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS)
                                  : SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)TABLE, SQL_NTS, nullptr, 0);
    if (!Ok(rc)) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql != nullptr ? sql : "SQLColumns");
        return false;
    }
    char text[256];
    SQLLEN length = 0;
    f->Rows = 0;
    while (Ok(rc = SQLFetch(stmt))) {
        SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof(text), &length);
        if (f->Rows++ == 0) {
            f->FirstRowSeconds = Seconds(start);
            f->AnonFirstRowKb = StatusKb("RssAnon");
        }
    }
    f->TotalSeconds = Seconds(start);
    f->AnonEndKb = StatusKb("RssAnon");
    f->AnonPeakKb = std::max(peak.load(), f->AnonEndKb);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    link.Close();
    return rc == SQL_NO_DATA && f->Rows > 0;
}

// ScaleCall in a child process, so that nothing measured before counts; the figures come back
// through a pipe.
bool ScaleCallApart(const std::string& connect, const char* sql, ScaleFigures* f) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ScaleFigures mine{};
        bool ok = ScaleCall(connect, sql, &mine);
        ssize_t written = write(fds[1], &mine, sizeof(mine));
        _exit(ok && written == static_cast<ssize_t>(sizeof(mine)) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = pid > 0 ? read(fds[0], f, sizeof(*f)) : -1;
    close(fds[0]);
    int status = 0;
    bool exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return exited && got == static_cast<ssize_t>(sizeof(*f));
}

// The large table's calls: each must reach its first row while the anonymous memory has grown by
// less than a quarter of the geometry index, which it would hold if the index were read.
bool MeasureScale(const Options& o) {
    std::string base = o.Fixture + "/scale-" + std::to_string(o.ScaleRows);
    std::string dir = base + "/qrn";
    std::string marker = base + "/qrn.complete";
    if (!fs::exists(marker)) {
        std::printf("building the %ld-row table\n", o.ScaleRows);
        std::fflush(nullptr);
        auto start = std::chrono::steady_clock::now();
        if (!BuildScaleTable(dir, o.ScaleRows)) {
            std::printf("the %ld-row table: FAILED\n", o.ScaleRows);
            return false;
        }
        std::ofstream(marker) << o.ScaleRows << "\n";
        std::printf("built after %.1f s\n", Seconds(start));
    }
    std::error_code ec;
    double dbfMb = static_cast<double>(fs::file_size(dir + "/ROADS.DBF", ec)) / (1024.0 * 1024.0);
    double qrxMb = static_cast<double>(fs::file_size(dir + "/ROADS.QRX", ec)) / (1024.0 * 1024.0);
    if (ec) return false;
    std::printf("%ld rows: ROADS.DBF %.0f MB, geometry index ROADS.QRX %.0f MB\n", o.ScaleRows, dbfMb, qrxMb);
    std::printf("%-14s %10s %10s %10s %14s %14s %14s %14s %s\n", "call", "first s", "total s", "rows",
                "anon conn MB", "anon 1st MB", "anon end MB", "anon peak MB", "target");
    struct Call {
        const char* Label;
        const char* Sql;
        long Rows;
    } calls[] = {{"SQLColumns", nullptr, 4},
                 {"filtered scan", SCALE_SQL_FILTER, o.ScaleRows / 10},
                 {"SELECT *", SCALE_SQL_ALL, o.ScaleRows},
                 {"ORDER BY NAME", SCALE_SQL_SORT, o.ScaleRows}};
    bool allMet = true;
    for (const Call& call : calls) {
        ScaleFigures f{};
        if (!ScaleCallApart("DRIVER=QRNODBC;DBQ=" + dir, call.Sql, &f)) {
            std::printf("%-14s FAILED\n", call.Label);
            allMet = false;
            continue;
        }
        double growthMb = (f.AnonFirstRowKb - f.AnonBeforeKb) / 1024.0;
        double peakMb = f.AnonPeakKb / 1024.0;
        // The sort must read every key before its first row; it is held to a peak instead.
        bool sort = call.Sql == SCALE_SQL_SORT;
        bool met = f.Rows == call.Rows && (sort ? peakMb <= SCALE_SORT_PEAK_MB : growthMb < qrxMb / 4);
        allMet = allMet && met;
        char target[64];
        if (sort)
            std::snprintf(target, sizeof target, "peak %.1f <= %.0f MB", peakMb, SCALE_SORT_PEAK_MB);
        else
            std::snprintf(target, sizeof target, "growth %.1f < %.0f MB", growthMb, qrxMb / 4);
        std::printf("%-14s %10.4f %10.3f %10ld %14.1f %14.1f %14.1f %14.1f %s %s\n", call.Label, f.FirstRowSeconds,
                    f.TotalSeconds, f.Rows, f.AnonBeforeKb / 1024.0, f.AnonFirstRowKb / 1024.0, f.AnonEndKb / 1024.0,
                    peakMb, target, met ? "met" : "MISSED");
    }
    return allMet;
}

// ---------------------------------------------------------------------------
// The Unicode library: SELECT * with every value read as UTF-16 text, value by value and bound in
// blocks, against the ANSI library (to which the driver manager gives the same calls) and the peer.

const SQLULEN BLOCK_ROWS = 1000;
const SQLLEN WIDE_VALUE_BYTES = 64;  // room for the widest value of the table in UTF-16

std::string UnicodeConnect(const Options& o) { return "DRIVER={QRNODBC Unicode};DBQ=" + OurDir(o); }

// Every value of every row read with SQLGetData(SQL_C_WCHAR).
FetchResult RunWideGetData(Link& link, const char* sql) {
    FetchResult result;
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return result;
    if (!Ok(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    SQLWCHAR value[WIDE_VALUE_BYTES / sizeof(SQLWCHAR)];
    result.Rows = 0;
    SQLRETURN rc;
    while (Ok(rc = SQLFetch(stmt))) {
        ++result.Rows;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLLEN length = 0;
            if (!Ok(SQLGetData(stmt, c, SQL_C_WCHAR, value, sizeof value, &length))) {
                PrintDiag(SQL_HANDLE_STMT, stmt, "SQLGetData");
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                result.Rows = -1;
                return result;
            }
            if (length > 0) result.Bytes += length;
        }
    }
    if (rc != SQL_NO_DATA) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        result.Rows = -1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

// Every column bound as UTF-16 text, column-wise in arrays of `rows` rows, fetched with SQLFetch.
FetchResult RunWideBlock(Link& link, const char* sql, SQLULEN rows) {
    FetchResult result;
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return result;
    SQLULEN fetched = 0;
    if (!Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) ||
        !Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, "block attributes");
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }
    if (!Ok(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS))) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<char> buffers(static_cast<size_t>(columns) * rows * WIDE_VALUE_BYTES);
    std::vector<SQLLEN> lengths(static_cast<size_t>(columns) * rows);
    for (SQLSMALLINT c = 0; c < columns; ++c)
        SQLBindCol(stmt, c + 1, SQL_C_WCHAR, &buffers[c * rows * WIDE_VALUE_BYTES], WIDE_VALUE_BYTES,
                   &lengths[c * rows]);
    result.Rows = 0;
    SQLRETURN rc;
    while (Ok(rc = SQLFetch(stmt))) {
        result.Rows += static_cast<long>(fetched);
        for (SQLSMALLINT c = 0; c < columns; ++c)
            for (SQLULEN r = 0; r < fetched; ++r)
                if (lengths[c * rows + r] > 0) result.Bytes += lengths[c * rows + r];
    }
    if (rc != SQL_NO_DATA) {
        PrintDiag(SQL_HANDLE_STMT, stmt, sql);
        result.Rows = -1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return result;
}

// Best of `runs` calls of fetch; its last result in *result, -1 on a failure.
double TimeFetch(const std::function<FetchResult()>& fetch, int runs, FetchResult* result) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        *result = fetch();
        best = std::min(best, Seconds(start));
        if (result->Rows < 0) return -1;
    }
    return best;
}

// SELECT * read value by value through our ANSI library and through the do-nothing driver, in
// turns; best of o.Runs each. Met when ours takes at most 1.5 times the floor's time.
bool CompareWithFloor(const Options& o) {
    const char* sql = "SELECT * FROM ROADS";
    Link ours, floor;
    if (!ours.Open(OurConnect(o)) || !floor.Open("DRIVER=QRNFLOOR;DBQ=" + OurDir(o))) return false;
    double best[2] = {1e30, 1e30};
    FetchResult got[2];
    Link* links[2] = {&ours, &floor};
    for (int run = 0; run < o.Runs; ++run)
        for (int k = 0; k < 2; ++k) {
            auto start = std::chrono::steady_clock::now();
            got[k] = RunSelectGetData(*links[k], sql);
            best[k] = std::min(best[k], Seconds(start));
        }
    ours.Close();
    floor.Close();
    if (got[0].Rows != o.Rows || got[1].Rows != o.Rows) {
        std::printf("%s (get): rows ours %ld, do-nothing driver %ld\n", sql, got[0].Rows, got[1].Rows);
        return false;
    }
    double ratio = best[0] / best[1];
    bool met = ratio <= 1.5;
    std::printf("%s value by value, %ld rows, best of %d runs\n  ours %.3f s, do-nothing driver %.3f s: "
                "%.2f (<= 1.5) %s\n",
                sql, o.Rows, o.Runs, best[0], best[1], ratio, met ? "met" : "MISSED");
    return met;
}

bool CompareUnicode(const Options& o) {
    Link unicode, ansi, peer;
    if (!unicode.Open(UnicodeConnect(o)) || !ansi.Open(OurConnect(o)) || !peer.Open(PeerConnect(o))) return false;
    const char* sql = "SELECT * FROM ROADS";
    std::printf("Unicode library, SELECT * of %ld rows as UTF-16 text; best of %d runs\n", o.Rows, o.Runs);
    std::printf("%-28s %10s %10s %10s %8s %8s %s\n", "fetch", "unicode s", "ansi s", "peer s", "/ansi", "/peer",
                "target");
    struct Mode {
        const char* Label;
        std::function<FetchResult(Link&)> Fetch;
        std::function<FetchResult(Link&)> Ansi;  // the same work as the ANSI library can do it
        double PeerTarget;                       // unicode / peer at most this; 0 = none
    };
    const Mode modes[] = {
        {"SQLGetData(SQL_C_WCHAR)", [&](Link& l) { return RunWideGetData(l, sql); },
         [&](Link& l) { return RunWideGetData(l, sql); }, 0.0},
        // An ODBC 2 driver fetches one row a call, and the driver manager converts no bound text for
        // it: the ANSI figure is its bound row-by-row fetch as SQL_C_CHAR.
        {"bound, blocks of 1000 rows", [&](Link& l) { return RunWideBlock(l, sql, BLOCK_ROWS); },
         [&](Link& l) { return RunSelect(l, sql); }, 0.25},
    };
    bool allMet = true;
    for (const Mode& mode : modes) {
        FetchResult u, a, p;
        double tUnicode = TimeFetch([&] { return mode.Fetch(unicode); }, o.Runs, &u);
        double tAnsi = TimeFetch([&] { return mode.Ansi(ansi); }, o.Runs, &a);
        double tPeer = TimeFetch([&] { return mode.Fetch(peer); }, o.Runs, &p);
        if (tUnicode < 0 || tAnsi < 0 || tPeer < 0 || u.Rows != o.Rows || a.Rows != o.Rows || p.Rows != o.Rows) {
            std::printf("%-28s failed: rows unicode %ld, ansi %ld, peer %ld\n", mode.Label, u.Rows, a.Rows, p.Rows);
            allMet = false;
            continue;
        }
        double toPeer = tUnicode / tPeer;
        bool met = mode.PeerTarget == 0.0 || toPeer <= mode.PeerTarget;
        allMet = allMet && met;
        char target[32] = "-";
        if (mode.PeerTarget > 0.0)
            std::snprintf(target, sizeof target, "<= %.2f %s", mode.PeerTarget, met ? "met" : "MISSED");
        std::printf("%-28s %10.3f %10.3f %10.3f %8.2f %8.2f %s\n", mode.Label, tUnicode, tAnsi, tPeer,
                    tUnicode / tAnsi, toPeer, target);
    }
    unicode.Close();
    ansi.Close();
    peer.Close();
    return allMet;
}

// n rows through a parameter array of `batch` sets an execution, bound row by row.
bool RunArrayInserts(Link& link, const char* table, long n, long batch) {
    std::string sql = std::string("INSERT INTO ") + table + " (NAME, CODE, LANES, LENGTH, TOLL) VALUES (?, ?, ?, ?, ?)";
    std::vector<RowValues> rows(static_cast<size_t>(batch));
    SQLHSTMT stmt;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, link.Dbc, &stmt))) return false;
    bool ok = Ok(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) &&
              Ok(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(RowValues)), 0)) &&
              Ok(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(batch), 0));
    RowValues& r = rows[0];
    ok = ok && Ok(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 24, 0, r.Name, sizeof r.Name, nullptr));
    ok = ok && Ok(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, r.Code, sizeof r.Code, nullptr));
    ok = ok && Ok(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r.Lanes, 0, nullptr));
    ok = ok && Ok(SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r.Length, 0, nullptr));
    ok = ok && Ok(SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &r.Toll, 0, nullptr));
    if (!ok) PrintDiag(SQL_HANDLE_STMT, stmt, sql.c_str());
    for (long done = 0; done < n && ok; done += batch) {
        for (long i = 0; i < batch; ++i) MakeRow(done + i, &rows[static_cast<size_t>(i)]);
        if (!Ok(SQLExecute(stmt))) {
            PrintDiag(SQL_HANDLE_STMT, stmt, sql.c_str());
            ok = false;
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

// The two loads, each in one transaction committed at its end, through the Unicode library and the
// peer. Met when ours takes at most the peer's time.
bool CompareTransactions(const Options& o) {
    Link ours, peer;
    if (!ours.Open(UnicodeConnect(o)) || !peer.Open(PeerConnect(o))) return false;
    const struct {
        const char* Label;
        long Rows;
        long Batch;  // 1: one prepared execution a row
    } loads[] = {{"20000 INSERTs tx", 20000, 1}, {"100000 array tx", 100000, 1000}};
    bool allMet = true;
    for (const auto& load : loads) {
        DatabaseInfo* db = TblConnect(OurDir(o).c_str(), "", "", "");
        bool made = db != nullptr && CreateOurTable(db, "INSERTS");
        if (db != nullptr) TblDisconnect(db);
        made = made && peer.Exec("DROP TABLE IF EXISTS INSERTS") &&
               peer.Exec("CREATE TABLE INSERTS (FeatureId INTEGER PRIMARY KEY, NAME VARCHAR(24), CODE VARCHAR(8), "
                         "LANES DOUBLE, LENGTH DOUBLE, TOLL BIT)");
        double seconds[2] = {0, 0};
        bool ran = made;
        Link* links[2] = {&ours, &peer};
        for (int side = 0; side < 2 && ran; ++side) {
            Link& link = *links[side];
            ran = Ok(SQLSetConnectAttr(link.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
            auto start = std::chrono::steady_clock::now();
            ran = ran && (load.Batch == 1 ? RunInserts(link, "INSERTS", load.Rows)
                                          : RunArrayInserts(link, "INSERTS", load.Rows, load.Batch));
            ran = ran && Ok(SQLEndTran(SQL_HANDLE_DBC, link.Dbc, SQL_COMMIT));
            seconds[side] = Seconds(start);
            SQLSetConnectAttr(link.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        }
        FetchResult check = RunSelect(ours, "SELECT FeatureId FROM INSERTS");
        ours.Exec("DROP TABLE INSERTS");
        peer.Exec("DROP TABLE INSERTS");
        if (!ran || check.Rows != load.Rows) {
            std::printf("%-16s failed (rows %ld)\n", load.Label, check.Rows);
            allMet = false;
            continue;
        }
        double ratio = seconds[0] / seconds[1];
        bool met = ratio <= 1.0;
        std::printf("%-16s %12.3f %12.3f %10ld %8.2f <= 1.0 %s (ours %.0f rows/s, peer %.0f rows/s)\n", load.Label,
                    seconds[0], seconds[1], load.Rows, ratio, met ? "met" : "MISSED", load.Rows / seconds[0],
                    load.Rows / seconds[1]);
        allMet = allMet && met;
    }
    ours.Close();
    peer.Close();
    return allMet;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) {
            o->Rows = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            o->Runs = std::atoi(argv[++i]);
        } else if (arg == "--profile" && i + 1 < argc) {
            o->Profile = argv[++i];
        } else if (arg == "--profile-getdata" && i + 1 < argc) {
            o->Profile = argv[++i];
            o->ProfileGetData = true;
        } else if (arg == "--profile-inserts" && i + 1 < argc) {
            o->ProfileInserts = std::atol(argv[++i]);
        } else if (arg == "--profile-lookups" && i + 1 < argc) {
            o->ProfileLookups = std::atoi(argv[++i]);
        } else if (arg == "--join-only") {
            o->JoinOnly = true;
        } else if (arg == "--profile-wide-block") {
            o->ProfileWideBlock = true;
        } else if (arg == "--unicode-only") {
            o->UnicodeOnly = true;
        } else if (arg == "--floor") {
            o->Floor = true;
        } else if (arg == "--transactions-only") {
            o->TransactionsOnly = true;
        } else if (arg == "--lookup-only") {
            o->LookupOnly = true;
        } else if (arg == "--scale") {
            o->Scale = true;
        } else if (arg == "--scale-rows" && i + 1 < argc) {
            o->ScaleRows = std::atol(argv[++i]);
        } else if (arg == "--write-scale-table" && i + 2 < argc) {
            o->WriteScaleDir = argv[++i];
            o->ScaleRows = std::atol(argv[++i]);
        } else if (arg == "--baseline" && i + 1 < argc) {
            o->Baseline = fs::absolute(argv[++i]).string();
        } else if (arg == "--fixture-only") {
            o->FixtureOnly = true;
        } else if (arg == "--fixture" && i + 1 < argc) {
            o->Fixture = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rows N] [--runs N] [--fixture DIR] [--fixture-only] [--profile SQL] "
                         "[--profile-getdata SQL] [--profile-inserts N] [--profile-lookups N] [--profile-wide-block] [--join-only] "
                         "[--lookup-only] [--unicode-only] [--transactions-only] [--scale] [--scale-rows N] [--write-scale-table DIR ROWS] "
                         "[--baseline LIB] [--floor]\n",
                         argv[0]);
            return false;
        }
    }
    return o->Rows > 0 && o->Runs > 0 && o->ScaleRows > 0 && o->ScaleRows <= INT32_MAX - 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) return 2;
    if (!WriteOdbcConfig(o.Fixture + "/odbc", o.Baseline)) {
        std::fprintf(stderr, "cannot write the driver configuration under %s\n", o.Fixture.c_str());
        return 1;
    }
    if (!o.WriteScaleDir.empty()) {
        bool written = BuildScaleTable(o.WriteScaleDir, o.ScaleRows);
        std::printf("%s: %ld rows %s\n", o.WriteScaleDir.c_str(), o.ScaleRows, written ? "written" : "FAILED");
        return written ? 0 : 1;
    }
    if (o.Scale) {
        bool met = MeasureScale(o);
        std::printf("%s\n", met ? "all scale targets met" : "some scale targets missed");
        return met ? 0 : 3;
    }
    if (o.JoinOnly) {
        bool met = CompareJoins(o);
        std::printf("%s\n", met ? "all join targets met" : "some join targets missed");
        return met ? 0 : 3;
    }
    if (!EnsureFixtures(o)) return 1;
    if (o.FixtureOnly) return 0;
    if (o.Floor) {
        bool met = CompareWithFloor(o);
        std::printf("%s\n", met ? "the floor target met" : "the floor target missed");
        return met ? 0 : 3;
    }
    if (o.TransactionsOnly) {
        bool met = CompareTransactions(o);
        std::printf("%s\n", met ? "all transaction targets met" : "some transaction targets missed");
        return met ? 0 : 3;
    }
    if (o.UnicodeOnly) {
        bool met = CompareUnicode(o);
        std::printf("%s\n", met ? "all Unicode targets met" : "some Unicode targets missed");
        return met ? 0 : 3;
    }
    if (o.ProfileInserts > 0) {
        DatabaseInfo* db = TblConnect(OurDir(o).c_str(), "", "", "");
        bool made = db != nullptr && CreateOurTable(db, "INSERTS");
        if (db != nullptr) TblDisconnect(db);
        Link link;
        if (!made || !link.Open(OurConnect(o))) return 1;
        bool ok = RunInserts(link, "INSERTS", o.ProfileInserts);
        link.Exec("DROP TABLE INSERTS");
        link.Close();
        std::printf("%ld inserts %s\n", o.ProfileInserts, ok ? "done" : "FAILED");
        return ok ? 0 : 1;
    }
    if (!o.Baseline.empty()) return CompareWithBaseline(o) ? 0 : 3;
    if (o.ProfileLookups > 0) {
        Link link;
        if (!link.Open(OurConnect(o))) return 1;
        long rows = 0;
        auto start = std::chrono::steady_clock::now();
        bool ok = RunLookups(link, o.Rows, o.ProfileLookups, &rows);
        double seconds = Seconds(start);
        link.Close();
        std::printf("%d lookups, %ld rows in %.3f s\n", o.ProfileLookups, rows, seconds);
        return ok ? 0 : 1;
    }
    if (o.ProfileWideBlock) {
        Link link;
        if (!link.Open(UnicodeConnect(o))) return 1;
        auto start = std::chrono::steady_clock::now();
        FetchResult r = RunWideBlock(link, "SELECT * FROM ROADS", BLOCK_ROWS);
        double seconds = Seconds(start);
        link.Close();
        std::printf("%ld rows in %.3f s\n", r.Rows, seconds);
        return r.Rows < 0 ? 1 : 0;
    }
    if (!o.Profile.empty()) {
        Link link;
        if (!link.Open(OurConnect(o))) return 1;
        auto start = std::chrono::steady_clock::now();
        FetchResult r = o.ProfileGetData ? RunSelectGetData(link, o.Profile.c_str()) : RunSelect(link, o.Profile.c_str());
        double seconds = Seconds(start);
        link.Close();
        std::printf("%ld rows in %.3f s\n", r.Rows, seconds);
        return r.Rows < 0 ? 1 : 0;
    }

    // First, while this process has touched nothing else.
    bool memoryOk = MeasureMemory(o);

    Link ours, peer;
    if (!ours.Open(OurConnect(o)) || !peer.Open(PeerConnect(o))) return 1;
    std::printf("%ld rows; best of %d runs; ratio = ours / peer (SQLite ODBC driver)\n", o.Rows, o.Runs);
    bool targetsMet = Compare(ours, peer, o);
    ours.Close();
    peer.Close();
    if (o.LookupOnly) {
        std::printf("%s\n", targetsMet ? "all targets met" : "some targets missed");
        return targetsMet ? 0 : 3;
    }
    targetsMet = CompareChanges(o) && targetsMet;
    targetsMet = CompareJoins(o) && targetsMet;
    targetsMet = CompareTransactions(o) && targetsMet;
    targetsMet = CompareUnicode(o) && targetsMet;
    std::printf("%s\n", targetsMet && memoryOk ? "all targets met" : "some targets missed");
    return targetsMet && memoryOk ? 0 : 3;
}

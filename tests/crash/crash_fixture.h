// Test helpers for the crash, full-disk and damaged-table tests: the ROADS fixture made with the two
// engines, its files checked with their read API, the writer child, and a driver-manager session.
#ifndef QRN_TESTS_CRASH_FIXTURE_H
#define QRN_TESTS_CRASH_FIXTURE_H

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace crashtest {

using Bytes = std::vector<unsigned char>;
// Every file of a directory by name, with its bytes.
using Snapshot = std::map<std::string, Bytes>;

// The fixture table: ROADS (ID N(10,0), NAME C(12), VAL N(19,4)), rows ID 1..count, NAME "row ID",
// VAL ID * 1.5; the geometry of each row is the point (ID, -ID), so it names its row.
const char* const TABLE = "ROADS";
const int BASE_ROWS = 120;
// IDs from here on come from SQL INSERTs, whose rows get blank geometry.
const long FIRST_SQL_ID = 100000;

// Makes ROADS with rows 1..count in dir; "" or what failed.
std::string MakeRoads(const std::string& dir, int count);
// Makes ROADS with the given IDs (in that record order), as MakeRoads does.
std::string MakeRoadsWithIds(const std::string& dir, const std::vector<long>& ids);
// Makes ROADS with rows 1..count and, for an operation on two tables ("transaction2"), TWIN as a
// copy of its files; "" or what failed.
std::string MakeFixture(const std::string& op, const std::string& dir, int count);
// The 20-byte content of a point record.
Bytes PointContent(int32_t type, double x, double y);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
Snapshot ReadDir(const std::string& dir);
// Makes dir hold exactly the snapshot's files.
void RestoreDir(const std::string& dir, const Snapshot& snapshot);
std::set<std::string> ListDir(const std::string& dir);
// Names of the files that differ between two snapshots ("+name" added, "-name" removed); "" when equal.
std::string Differences(const Snapshot& before, const Snapshot& after);

// What a table's files hold, read with the engines' read API.
struct TableFiles {
    std::string Problem;     // "" when the files are in step and every row has its own geometry
    long Records = 0;        // records the attribute header counts
    long Deleted = 0;        // of them marked deleted
    std::vector<long> Ids;   // IDs of the live rows in record order
};
// Checks both files of a table: the same record count in both headers, file sizes that match the
// counts, no geometry marked deleted for a row the attribute file keeps, and each live row's geometry: the point (ID, -ID) for fixture
// rows, a blank point for rows with ID >= FIRST_SQL_ID. The geometry of the rows in `unchecked`
// (known to be damaged) is not looked at.
TableFiles CheckTableFiles(const std::string& dir, const std::string& table = TABLE,
                           const std::set<long>& unchecked = {});

// One run of the writer child.
struct ChildRun {
    bool Killed = false;   // ended by SIGKILL
    int ExitCode = -1;     // when it exited
    std::vector<std::string> Acks;
    long Calls = 0;        // counted calls of the operation ("done" line)
    long Growths = 0;      // of them writes that grew a file
    std::string Stderr;
};
// Runs crash_child OPERATION dir with TMPDIR=tmpDir and the extra environment ("NAME=value"); the
// crash library is preloaded. The ack file and the child's stderr go to ackDir (tmpDir/.. unless given).
ChildRun RunChild(const std::string& op, const std::string& dir, const std::string& tmpDir,
                  const std::vector<std::string>& extraEnv, const std::string& ackDir = "");

// A connection through the driver manager.
class Session {
public:
    ~Session();
    bool Connect(const std::string& dir);
    // SQL_ERROR when not connected. *state gets the SQLSTATE of a failure. A statement that
    // succeeded but whose close failed (its table's pack) returns that failure, with *closeFailed
    // set when given.
    SQLRETURN Exec(const std::string& sql, std::string* state = nullptr, bool* closeFailed = nullptr);
    // Runs sql and returns what SQLExecDirect returned, with the SQLSTATE and message of its
    // diagnostic (a warning or an error) in *state and *message; the statement is then freed.
    SQLRETURN ExecDiagnosed(const std::string& sql, std::string* state, std::string* message);
    // Rows of "SELECT ID, NAME FROM table" as ID -> NAME (trailing blanks cut); false on failure,
    // with the SQLSTATE in *state. Duplicate IDs are reported in *duplicates.
    bool ReadRows(const std::string& table, std::map<long, std::string>* rows, std::string* state,
                  std::vector<long>* duplicates = nullptr);
    // Every value of every row of "SELECT * FROM table", each read as text; false on failure, with
    // the SQLSTATE in *state.
    bool ReadAll(const std::string& table, std::string* state);
    // SQLDisconnect (which closes what is open); the SQLSTATE of a failure in *state.
    SQLRETURN Disconnect(std::string* state = nullptr);

private:
    std::string StateOf(SQLHSTMT stmt);
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// A run of the real qrncheck with these arguments: its exit status and everything it printed.
struct CheckRun {
    int ExitStatus = -1;
    std::string Output;
};
CheckRun RunQrncheck(const std::string& arguments);

// Sets up the private driver-manager configuration once per test program.
void UseTestDriver();

// A fresh directory "db" and "tmp" under a new temporary root; TMPDIR of this process points at tmp.
struct Workspace {
    Workspace();
    ~Workspace();
    std::string Root, Dir, Tmp;
};

}  // namespace crashtest

#endif

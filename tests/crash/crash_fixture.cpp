// Test helpers for the crash, full-disk and damaged-table tests: fixture, file checks, writer child, session.
#include "crash_fixture.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "dbase/dbf.h"
#include "odbc_env.h"
#include "quorin/Qrnfile.h"

// Builds small tables on disk, runs a writer process that may be killed part way, and judges what
// is left from raw bytes, through the two engines and through SQL. The builders write one record
// per ID to the attribute and geometry files in the same order, with a point derived from the ID,
// so the checker can recompute what each fixture row should hold. Directory snapshots let a caller
// compare states or put one back. Sessions reach the same tables through the ODBC driver manager,
// and a workspace supplies the directories and points TMPDIR at its own. Failures come back as
// text, states or flags, not exceptions.
extern char** environ;

namespace crashtest {

namespace {

std::string PathIn(const std::string& dir, const std::string& table, const char* extension) {
    return dir + "/" + table + extension;
}

// Reads four bytes with the most significant first: 00 00 06 C2 gives 1730. Each byte is widened
// to uint32_t before the shift, so a high top byte does not shift into the sign of an int. The
// caller must make sure that at + 3 is inside b.
int32_t Big32(const Bytes& b, size_t at) {
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                                uint32_t(b[at + 3]));
}

// Cuts blanks from the end only; leading ones stay. The empty test comes before back(), so a text
// of nothing but blanks ends as "".
std::string Trimmed(const char* text) {
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Lays out the type at byte 0, x at 4 and y at 12, which makes 4 + 8 + 8 = 20 bytes in the
// machine's own byte order. The doubles sit at offsets that are not multiples of 8, so they are
// copied with memcpy instead of being stored through a pointer.
Bytes PointContent(int32_t type, double x, double y) {
    Bytes b(20, 0);
    std::memcpy(&b[0], &type, 4);
    std::memcpy(&b[4], &x, 8);
    std::memcpy(&b[12], &y, 8);
    return b;
}

// Record n of the attribute file and record n of the geometry file must describe the same ID, so
// both loops walk ids in the same order. The first failure ends the work, and files already
// written stay in dir.
std::string MakeRoadsWithIds(const std::string& dir, const std::vector<long>& ids) {
    std::string dbf = PathIn(dir, TABLE, ".DBF");
    if (DbfCreate(dbf.c_str()) != DBF_OK) return "DbfCreate failed";
    if (DbfAddField(dbf.c_str(), "ID", 'N', 10, 0) != DBF_OK || DbfAddField(dbf.c_str(), "NAME", 'C', 12, 0) != DBF_OK ||
        DbfAddField(dbf.c_str(), "VAL", 'N', 19, 4) != DBF_OK)
        return "DbfAddField failed";
    DbfFileInfo* info = nullptr;
    if (DbfOpen(dbf.c_str(), 0, 0, 0, &info) != DBF_OK) return "DbfOpen failed";
    for (long id : ids) {
        std::string name = "row " + std::to_string(id);
        // Field numbers count from 1 in the order of the DbfAddField calls. ID 7 is written as 7,
        // "row 7" and 10.5. The chain stops at the first call that fails.
        if (DbfAppendBlank(info) != DBF_OK || DbfPutNumber(info, 1, double(id)) != DBF_OK ||
            DbfPutText(info, 2, name.c_str(), -1) != DBF_OK || DbfPutNumber(info, 3, id * 1.5) != DBF_OK) {
            DbfClose(info);
            return "writing attribute record failed";
        }
    }
    if (DbfClose(info) != DBF_OK) return "DbfClose failed";

    std::string qrn = PathIn(dir, TABLE, ".QRN");
    if (!QrnCreate(qrn.c_str(), 1)) return "QrnCreate failed";
    QrnFileInfo* q = QrnAlloc(qrn.c_str());
    if (q == nullptr || !QrnOpen(q, QRN_OPEN_UPDATE)) return "QrnOpen failed";
    bool ok = true;
    for (long id : ids) {
        Bytes content = PointContent(1, double(id), -double(id));
        // Once an append has failed, ok short-circuits the later ones, so nothing is appended
        // after a gap that would shift records against the attribute file.
        ok = ok && QrnAppendRecord(q, content.data(), int32_t(content.size()));
    }
    // QrnClose stands on the left of && so that it runs even after a failed append; swapped, a
    // false ok would skip the close.
    ok = QrnClose(q) && ok;
    QrnFree(q);
    return ok ? "" : "writing geometry failed";
}

std::string MakeRoads(const std::string& dir, int count) {
    std::vector<long> ids;
    for (long id = 1; id <= count; ++id) ids.push_back(id);
    return MakeRoadsWithIds(dir, ids);
}

std::string MakeFixture(const std::string& op, const std::string& dir, int count) {
    std::string made = MakeRoads(dir, count);
    // Returns here both when making ROADS failed and when the operation needs one table; in the
    // second case made is "", which means success.
    if (!made.empty() || op != "transaction2") return made;
    // MakeRoads has closed both engines by now, so the copies are taken from finished files. The
    // three files belong together: the checker compares their counts and sizes with each other.
    for (const char* ext : {".DBF", ".QRN", ".QRX"}) WriteFile(dir + "/TWIN" + ext, ReadFile(dir + "/ROADS" + ext));
    return "";
}

// A file that can't be opened gives an empty result, the same as an empty file, so callers that
// care must look at the size.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content; truncation keeps the tail of a longer old file from surviving behind
// shorter new bytes.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A directory that can't be opened gives an empty set. Names are copied into the set at once
// because readdir may reuse its entry on the next call.
std::set<std::string> ListDir(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
    return names;
}

Snapshot ReadDir(const std::string& dir) {
    Snapshot out;
    for (const std::string& name : ListDir(dir)) out[name] = ReadFile(dir + "/" + name);
    return out;
}

// Files unknown to the snapshot are unlinked first, then each snapshot file is rewritten in full,
// whether or not it had changed.
void RestoreDir(const std::string& dir, const Snapshot& snapshot) {
    for (const std::string& name : ListDir(dir))
        if (snapshot.count(name) == 0) ::unlink((dir + "/" + name).c_str());
    for (const auto& file : snapshot) WriteFile(dir + "/" + file.first, file.second);
}

// When one input is a prefix of the other, the result is the shorter length: {1,2,3} against {1,2}
// gives 2. Equal inputs give their common size.
size_t FirstDifference(const Bytes& a, const Bytes& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return at;
}

// The first pass finds removed and changed files, the second finds added ones. A result can look
// like "ROADS.QRX(1060->1068 bytes, first difference at 27),+NEW.TMP".
std::string Differences(const Snapshot& before, const Snapshot& after) {
    std::string out;
    auto add = [&](const std::string& what) { out += (out.empty() ? "" : ",") + what; };
    for (const auto& file : before) {
        auto other = after.find(file.first);
        if (other == after.end())
            add("-" + file.first);
        else if (other->second != file.second)
            add(file.first + "(" + std::to_string(file.second.size()) + "->" + std::to_string(other->second.size()) +
                " bytes, first difference at " + std::to_string(FirstDifference(file.second, other->second)) + ")");
    }
    for (const auto& file : after)
        if (before.count(file.first) == 0) add("+" + file.first);
    return out;
}

// Goes from raw sizes to the attribute engine to the geometry engine, each step using the counts
// of the one before. Mismatches are gathered in problem so that one run reports several; only
// files that are too short or that an engine refuses to open end the check early.
TableFiles CheckTableFiles(const std::string& dir, const std::string& table, const std::set<long>& unchecked) {
    TableFiles out;
    std::ostringstream problem;
    std::string dbfPath = PathIn(dir, table, ".DBF");
    std::string qrnPath = PathIn(dir, table, ".QRN");
    std::string qrxPath = PathIn(dir, table, ".QRX");
    Bytes dbfBytes = ReadFile(dbfPath);
    Bytes qrnBytes = ReadFile(qrnPath);
    Bytes qrxBytes = ReadFile(qrxPath);
    // The fixed-offset reads below, and the unsigned subtraction of 100 from the index size,
    // depend on these minimum sizes.
    if (dbfBytes.size() < 32 || qrnBytes.size() < 100 || qrxBytes.size() < 100) {
        out.Problem = "files missing or shorter than their headers (DBF " + std::to_string(dbfBytes.size()) +
                      ", QRN " + std::to_string(qrnBytes.size()) + ", QRX " + std::to_string(qrxBytes.size()) +
                      " bytes)";
        return out;
    }

    // Sizes against the counts.
    DbfHeader header;
    std::memcpy(&header, dbfBytes.data(), sizeof header);
    out.Records = long(header.RecordCount);
    // The counts are widened to size_t before multiplying, so a large damaged count is less likely
    // to wrap. The file may end exactly here or carry one more byte, the 0x1A end-of-file mark.
    size_t dataEnd = size_t(header.HeaderLength) + size_t(header.RecordCount) * header.RecordLength;
    if (dbfBytes.size() != dataEnd && !(dbfBytes.size() == dataEnd + 1 && dbfBytes.back() == 0x1A))
        problem << "DBF holds " << dbfBytes.size() << " bytes, its header counts " << header.RecordCount
                << " records (" << dataEnd << " bytes); ";
    // The index is a 100-byte header followed by 8-byte entries, one per record: 1060 bytes give
    // (1060 - 100) / 8 = 120.
    long indexRecords = long(qrxBytes.size() - 100) / 8;
    if ((qrxBytes.size() - 100) % 8 != 0) problem << "QRX size " << qrxBytes.size() << " is not a whole entry; ";
    if (indexRecords != out.Records)
        problem << "DBF counts " << out.Records << " records, QRX holds " << indexRecords << "; ";
    // The length at byte 24 counts 2-byte units, so a stored 1730 stands for a file of 3460 bytes.
    if (size_t(Big32(qrnBytes, 24)) * 2 != qrnBytes.size())
        problem << "QRN header length " << Big32(qrnBytes, 24) * 2 << " bytes, file " << qrnBytes.size() << "; ";
    // An entry holds the record's offset and content length, both in 2-byte units, and the record
    // itself starts with 8 more bytes. Offset 1716 and length 10 give 3432 + 8 + 20 = 3460, which
    // must be the end of the geometry file. A deleted last entry holds a marker in place of its
    // length, so no end can be worked out from it.
    if (indexRecords > 0 && (qrxBytes.size() - 100) % 8 == 0) {
        size_t last = 100 + size_t(indexRecords - 1) * 8;
        int32_t length = Big32(qrxBytes, last + 4);
        if (length != QRN_DELETED_LENGTH) {
            size_t end = size_t(Big32(qrxBytes, last)) * 2 + 8 + size_t(length) * 2;
            if (end != qrnBytes.size())
                problem << "last indexed geometry record ends at " << end << ", QRN holds " << qrnBytes.size()
                        << " bytes; ";
        }
    }

    // Live rows from the attribute engine.
    DbfFileInfo* dbf = nullptr;
    if (DbfOpen(dbfPath.c_str(), 1, 0, 1, &dbf) != DBF_OK) {
        out.Problem = problem.str() + "DbfOpen refuses the attribute file";
        return out;
    }
    // One flag per record the header counts. Records that the walk below doesn't visit keep 0 and
    // are later counted as deleted.
    std::vector<char> live(size_t(out.Records), 0);
    for (uint16_t rc = DbfFirstRecord(dbf); rc == DBF_OK; rc = DbfNextRecord(dbf)) {
        int32_t rec = DbfCurrentRecordNumber(dbf);
        double id = 0;
        int32_t isNull = 0;
        DbfGetNumber(dbf, 1, &id, &isNull);
        // The engine's record number is checked against the header's count before it is used as an
        // index. A null ID is stored as 0, so Ids keeps one entry per visited row.
        if (rec >= 0 && rec < out.Records) live[size_t(rec)] = 1;
        out.Ids.push_back(isNull ? 0 : long(id));
    }
    DbfClose(dbf);

    // Geometry of each row from the geometry engine.
    std::unique_ptr<QrnFileInfo, void (*)(QrnFileInfo*)> q(QrnAlloc(qrnPath.c_str()), QrnFree);
    if (!q || !QrnOpen(q.get(), QRN_OPEN_READ)) {
        out.Problem = problem.str() + "QrnOpen refuses the geometry pair";
        return out;
    }
    if (QrnGetNumRecs(q.get()) != out.Records)
        problem << "geometry engine counts " << QrnGetNumRecs(q.get()) << " records, DBF " << out.Records << "; ";
    // Rows of other tables (but TWIN, a copy of ROADS) come from SQL only, with blank geometry.
    bool fixture = table == TABLE || table == "TWIN";
    // Counts live rows, while rec counts records. With record 1 of 0..2 deleted, record 2 pairs
    // with Ids[1].
    size_t row = 0;
    int shown = 0;
    // Stops at the smaller count, so tables whose counts disagree, already reported above, are
    // compared only over the records both have.
    for (long rec = 0; rec < out.Records && rec < QrnGetNumRecs(q.get()); ++rec) {
        bool geometryDeleted = QrnIsRecordDeleted(q.get(), int32_t(rec));
        if (!live[size_t(rec)]) {
            // The attribute file's mark decides: its geometry goes with the next pack, marked or not.
            ++out.Deleted;
            continue;
        }
        long id = row < out.Ids.size() ? out.Ids[row] : -1;
        ++row;
        // The skip comes after row has advanced; skipping earlier would pair each later record
        // with the wrong ID.
        if (unchecked.count(id) != 0) continue;
        if (geometryDeleted) {
            // The counter is shared with the wrong-geometry message below, so at most three rows
            // are described between them.
            if (shown++ < 3) problem << "row ID " << id << " (record " << rec << ") deleted in the geometry only; ";
            continue;
        }
        unsigned char buffer[64] = {};
        bool read = QrnReadRecord(q.get(), int32_t(rec), buffer, sizeof buffer);
        int32_t length = QrnGetRecordLength(q.get(), int32_t(rec));
        bool right;
        // Rows inserted by SQL, and rows of tables other than the fixture's, have no point derived
        // from their ID to compare with.
        if (!fixture || id >= FIRST_SQL_ID) {
            // A blank record: the file's shape type, then zeros.
            int32_t type = QrnGetType(q.get());
            right = read && length >= 4 && std::memcmp(buffer, &type, 4) == 0 &&
                    std::all_of(buffer + 4, buffer + length, [](unsigned char c) { return c == 0; });
        } else {
            Bytes expected = PointContent(1, double(id), -double(id));
            right = read && length == 20 && std::equal(expected.begin(), expected.end(), buffer);
        }
        if (!right && shown++ < 3) {
            double x = 0;
            // In a fixture point x is the ID, so the message shows whose geometry landed on this
            // row: x=8 under row ID 7 points to a shift by one.
            std::memcpy(&x, buffer + 4, 8);
            problem << "row ID " << id << " (record " << rec << ") has geometry "
                    << (read ? "of x=" + std::to_string(x) + " length " + std::to_string(length) : "unreadable")
                    << "; ";
        }
    }
    out.Problem = problem.str();
    return out;
}

// Removes an old ack file, builds the child's environment and arguments, starts it, waits for it
// to end, and only then reads the acks and stderr. A failed start returns with just Stderr set.
ChildRun RunChild(const std::string& op, const std::string& dir, const std::string& tmpDir,
                  const std::vector<std::string>& extraEnv, const std::string& ackDir) {
    ChildRun run;
    std::string place = ackDir.empty() ? tmpDir + "/.." : ackDir;
    std::string ackPath = place + "/ack";
    std::string errPath = place + "/child.err";
    ::unlink(ackPath.c_str());
    std::vector<std::string> env;
    // The parent's own values of these four variables are dropped, so the child sees those set
    // below, or no crash or full-disk setting unless extraEnv gives one.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string var(*e);
        if (var.rfind("TMPDIR=", 0) == 0 || var.rfind("LD_PRELOAD=", 0) == 0 || var.rfind("QRN_CRASH_AT=", 0) == 0 ||
            var.rfind("QRN_FULL_AT=", 0) == 0)
            continue;
        env.push_back(var);
    }
    env.push_back("TMPDIR=" + tmpDir);
    std::string preload = QRN_SANITIZER_PRELOAD;
    // The sanitizer library, when there is one, goes ahead of the crash library, since sanitizer
    // runtimes expect to be loaded first.
    env.push_back("LD_PRELOAD=" + (preload.empty() ? "" : preload + ":") + QRN_CRASH_PRELOAD);
    for (const std::string& var : extraEnv) env.push_back(var);
    std::vector<char*> envp;
    // These pointers reach into the strings of env, so env must not grow or change from here until
    // the spawn. The same holds for args and argv.
    for (std::string& var : env) envp.push_back(&var[0]);
    envp.push_back(nullptr);

    std::string program = QRN_CRASH_CHILD;
    std::vector<std::string> args = {program, op, dir, ackPath};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns its error number directly, and it takes program as a path without
    // searching PATH.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.Stderr = "posix_spawn failed";
        return run;
    }
    int status = 0;
    // A signal to this process can interrupt the wait; it is repeated so that status really comes
    // from the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A child ended by a signal gets the negated signal number: SIGABRT gives -6, and SIGKILL
    // gives -9 along with Killed.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::ifstream acks(ackPath);
    for (std::string line; std::getline(acks, line);) {
        // "done 42 7" sets Calls to 42 and Growths to 7, and other lines are kept as acks in
        // order. A child killed before it wrote that line leaves both counts at 0.
        if (line.rfind("done ", 0) == 0)
            std::sscanf(line.c_str(), "done %ld %ld", &run.Calls, &run.Growths);
        else
            run.Acks.push_back(line);
    }
    Bytes err = ReadFile(errPath);
    run.Stderr.assign(err.begin(), err.end());
    return run;
}

// ODBC wants this order: disconnect, then free the connection, then the environment it belongs to.
Session::~Session() {
    Disconnect();
    if (dbc_ != SQL_NULL_HDBC) SQLFreeConnect(dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeEnv(env_);
}

// The handles are allocated on the first call and kept, so a session can connect again after
// Disconnect without new ones.
bool Session::Connect(const std::string& dir) {
    if (env_ == SQL_NULL_HENV && SQLAllocEnv(&env_) != SQL_SUCCESS) return false;
    if (dbc_ == SQL_NULL_HDBC && SQLAllocConnect(env_, &dbc_) != SQL_SUCCESS) return false;
    std::string in = "DRIVER={QRNODBC};DBQ=" + dir;
    connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                                SQL_DRIVER_NOPROMPT));
    return connected_;
}

// Five characters and a terminator. The question marks remain when SQLError has nothing to give. A
// null statement asks for the connection's diagnostic.
std::string Session::StateOf(SQLHSTMT stmt) {
    SQLCHAR state[6] = "?????";
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLError(env_, dbc_, stmt, state, &native, message, sizeof message, &length);
    return reinterpret_cast<char*>(state);
}

SQLRETURN Session::Exec(const std::string& sql, std::string* state, bool* closeFailed) {
    if (closeFailed != nullptr) *closeFailed = false;
    if (!connected_) return SQL_ERROR;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (SQLAllocStmt(dbc_, &stmt) != SQL_SUCCESS) return SQL_ERROR;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // Read before the statement is dropped, because its diagnostics go with the handle.
    if (!SQL_SUCCEEDED(rc) && state != nullptr) *state = StateOf(stmt);
    SQLRETURN freed = SQLFreeStmt(stmt, SQL_DROP);
    if (SQL_SUCCEEDED(rc) && !SQL_SUCCEEDED(freed)) {
        // Closing the statement closes its table: a failure there fails the statement's work.
        if (state != nullptr) *state = StateOf(stmt);
        if (closeFailed != nullptr) *closeFailed = true;
        // The failed drop left the handle in place, and its state has just been read, so it is
        // dropped a second time.
        SQLFreeStmt(stmt, SQL_DROP);
        return freed;
    }
    return rc;
}

bool Session::ReadRows(const std::string& table, std::map<long, std::string>* rows, std::string* state,
                       std::vector<long>* duplicates) {
    rows->clear();
    if (!connected_) return false;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (SQLAllocStmt(dbc_, &stmt) != SQL_SUCCESS) return false;
    std::string sql = "SELECT ID, NAME FROM " + table;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    while (SQL_SUCCEEDED(rc)) {
        rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA_FOUND) break;
        if (!SQL_SUCCEEDED(rc)) break;
        double id = 0;
        char name[64] = {};
        SQLLEN idLength = 0, nameLength = 0;
        if (!SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_DOUBLE, &id, 0, &idLength)) ||
            !SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameLength))) {
            // Marks the read as failed, so that leaving the loop here isn't taken for the end of
            // the rows.
            rc = SQL_ERROR;
            break;
        }
        if (nameLength == SQL_NULL_DATA) name[0] = '\0';
        long key = idLength == SQL_NULL_DATA ? 0 : long(id);
        // The first row with an ID isn't listed, but each later one is: an ID found three times
        // appears twice. The map keeps the name of the last one.
        if (rows->count(key) != 0 && duplicates != nullptr) duplicates->push_back(key);
        (*rows)[key] = Trimmed(name);
    }
    // Only running out of rows counts as success; a failed execute, fetch or column read leaves a
    // different code in rc.
    bool ok = rc == SQL_NO_DATA_FOUND;
    if (!ok && state != nullptr) *state = StateOf(stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return ok;
}

SQLRETURN Session::ExecDiagnosed(const std::string& sql, std::string* state, std::string* message) {
    state->clear();
    message->clear();
    if (!connected_) return SQL_ERROR;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (SQLAllocStmt(dbc_, &stmt) != SQL_SUCCESS) return SQL_ERROR;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // The test is against SQL_SUCCESS itself, not SQL_SUCCEEDED, so warnings returned with
    // SQL_SUCCESS_WITH_INFO are collected too.
    if (rc != SQL_SUCCESS) {
        SQLCHAR code[6] = "";
        SQLCHAR text[512] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLError(env_, dbc_, stmt, code, &native, text, sizeof text, &length))) {
            *state = reinterpret_cast<char*>(code);
            *message = reinterpret_cast<char*>(text);
        }
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
}

bool Session::ReadAll(const std::string& table, std::string* state) {
    if (!connected_) return false;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (SQLAllocStmt(dbc_, &stmt) != SQL_SUCCESS) return false;
    std::string sql = "SELECT * FROM " + table;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    SQLSMALLINT columns = 0;
    if (SQL_SUCCEEDED(rc)) rc = SQLNumResultCols(stmt, &columns);
    while (SQL_SUCCEEDED(rc)) {
        rc = SQLFetch(stmt);
        if (!SQL_SUCCEEDED(rc)) break;
        // Columns count from 1. A failed read leaves its code in rc, which ends both loops and
        // makes the result false. A value too long for the buffer is cut and comes back with a
        // warning, which still passes.
        for (SQLSMALLINT column = 1; column <= columns && SQL_SUCCEEDED(rc); ++column) {
            char value[512];
            SQLLEN length = 0;
            rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_CHAR, value, sizeof value, &length);
        }
    }
    bool ok = rc == SQL_NO_DATA_FOUND;
    if (!ok && state != nullptr) *state = StateOf(stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return ok;
}

// Does nothing when not connected, so the destructor can follow an explicit call. The result and
// state are those of the first attempt, even if the retry succeeds.
SQLRETURN Session::Disconnect(std::string* state) {
    if (!connected_) return SQL_SUCCESS;
    SQLRETURN rc = SQLDisconnect(dbc_);
    if (!SQL_SUCCEEDED(rc)) {
        if (state != nullptr) *state = StateOf(SQL_NULL_HSTMT);
        // A failed disconnect leaves the connection open: retry once so the handle can go.
        SQLDisconnect(dbc_);
    }
    connected_ = false;
    return rc;
}

CheckRun RunQrncheck(const std::string& arguments) {
    CheckRun run;
    // The command goes through the shell, so arguments must already be quoted as the shell needs;
    // 2>&1 puts error text into the same Output.
    std::string command = std::string(QRN_QRNCHECK_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, got);
    int status = ::pclose(pipe);
    // -1 means that the command did not exit normally; the same value stays when the pipe could
    // not be opened.
    run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void UseTestDriver() {
    // Constructed before keeper and so destroyed after it: the configuration is still there while
    // the held connection closes. Being static, the three are set up on the first call only.
    static qrntest::OdbcEnv config;
    // One connection held for the whole program keeps the driver loaded, as an application would,
    // instead of the manager loading and unloading it for each of the thousands of sessions.
    static Session keeper;
    static bool connected = keeper.Connect(config.ConfigDir());
    (void)connected;
}

Workspace::Workspace() {
    // Every workspace goes under the TMPDIR the program started with, not the last workspace's.
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    }();
    std::string templ = base + "/qrn-crash-XXXXXX";
    // mkdtemp replaces the X characters inside templ, so templ names the real directory
    // afterwards.
    if (::mkdtemp(&templ[0]) != nullptr) Root = templ;
    Dir = Root + "/db";
    Tmp = Root + "/tmp";
    ::mkdir(Dir.c_str(), 0755);
    ::mkdir(Tmp.c_str(), 0755);
    ::setenv("TMPDIR", Tmp.c_str(), 1);
}

Workspace::~Workspace() {
    qrntest::RemoveTree(Root);
}

}  // namespace crashtest

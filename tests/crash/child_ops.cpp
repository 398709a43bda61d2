// The child's operations as the tests see them: allowed rows and the checks after a run.
#include "child_ops.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include <sys/stat.h>

#include "odbc_env.h"

namespace crashtest {

namespace {

// Targets of the child's DELETE and UPDATE (see crash_child.cpp).
bool DeleteTarget(long id, long rows) {
    // These ranges must match the child's DELETE text, or sound tables would be reported as
    // broken. With 120 rows they pick IDs 1 to 3, 51 to 55 and 118 to 120.
    return id < 4 || (id > 50 && id < 56) || id > rows - 3;
}
// Must match the child's UPDATE in the same way. With 120 rows it picks 1 to 5 and 91 to 120, so
// it overlaps DeleteTarget at both ends: after a committed transaction 4, 5 and 91 to 117 stay as
// changed rows, while 1 to 3 and 118 to 120 are gone.
bool UpdateTarget(long id, long rows) {
    return id < 6 || id > rows - 30;
}

// The NAME of a row no operation has touched; Expected starts every base row from it.
std::string BaseName(long id) {
    return "row " + std::to_string(id);
}

// What the rows read after the crash may be: each ID with the names it may have, and whether it
// must be there.
struct Allowed {
    // An ID that is no key here must not be in the table at all.
    std::map<long, std::set<std::string>> Names;
    // Holds only IDs that are also in Names. An ID in Names but not here may be present or absent,
    // which is how a DELETE or INSERT still in flight is expressed.
    std::set<long> Required;
};

// Starts from the untouched base rows and applies what the acknowledged steps must have done;
// inFlight only widens the result by the step after them. An operation not named here, such as
// "none" or "touch", leaves every base row required under its old name.
Allowed Expected(const std::string& op, int acked, bool inFlight, long baseRows) {
    Allowed a;
    if (op == "transaction" || op == "transaction2") {
        // Nothing before the COMMIT returned (step 4; 7 for two tables), everything after; either
        // while it runs.
        int commitStep = op == "transaction" ? 4 : 7;
        bool committed = acked >= commitStep;
        // Only the COMMIT itself in flight leaves the outcome open. For "transaction", acked 3
        // with inFlight gives maybe; acked 2 with inFlight means the INSERT was running, so
        // nothing may show yet.
        bool maybe = acked == commitStep - 1 && inFlight;
        for (long id = 1; id <= baseRows; ++id) {
            a.Names[id] = {BaseName(id)};
            if (UpdateTarget(id, baseRows)) {
                if (committed) a.Names[id] = {"changed"};
                if (maybe) a.Names[id].insert("changed");
            }
            // A base row is required unless the transaction did, or may have, deleted it. With 120
            // rows and maybe set, ID 2 may be missing or carry either name, ID 4 must be there
            // under either name, and ID 60 must still be "row 60".
            if (!(committed || maybe) || !DeleteTarget(id, baseRows)) a.Required.insert(id);
            if (committed && DeleteTarget(id, baseRows)) a.Names.erase(id);
        }
        if (committed || maybe) a.Names[100001] = {"new 100001"};
        if (committed) a.Required.insert(100001);
        return a;
    }
    for (long id = 1; id <= baseRows; ++id) {
        a.Names[id] = {BaseName(id)};
        a.Required.insert(id);
        if (op == "update" && UpdateTarget(id, baseRows)) {
            if (acked >= 1)
                a.Names[id] = {"changed"};
            else if (inFlight)
                a.Names[id] = {BaseName(id), "changed"};
        }
        // In all four operations step 1 is the DELETE. The later steps pack or close and change no
        // visible row, so acked >= 1 settles the outcome. While the DELETE is in flight the ID
        // stays in Names but leaves Required.
        if ((op == "delete" || op == "pack" || op == "release" || op == "disconnect") && DeleteTarget(id, baseRows)) {
            if (acked >= 1) a.Names.erase(id);
            if (acked >= 1 || inFlight) a.Required.erase(id);
        }
    }
    if (op == "insert" || op == "prepared") {
        long first = op == "insert" ? 100001 : 200001;
        // With acked 1 and inFlight, i = 0 makes 100001 required, i = 1 allows 100002 without
        // requiring it, and i = 2 ends the loop. The bound of 3 matters once all inserts are
        // acknowledged and a closing call is in flight: no fourth row is allowed then.
        for (int i = 0; i < 3 && (i < acked || (i == acked && inFlight)); ++i) {
            long id = first + i;
            a.Names[id] = {op == "insert" ? "new " + std::to_string(id) : "prepared"};
            if (i < acked) a.Required.insert(id);
        }
    }
    return a;
}

// Collects every problem instead of stopping at the first; "" means the rows are allowed.
// Duplicates come in their own list because a map keyed by ID can't show the same ID twice.
std::string CheckRows(const std::map<long, std::string>& rows, const std::vector<long>& duplicates,
                      const Allowed& allowed) {
    std::string problem;
    for (long id : duplicates) problem += "ID " + std::to_string(id) + " twice; ";
    for (const auto& row : rows) {
        auto names = allowed.Names.find(row.first);
        if (names == allowed.Names.end())
            problem += "unexpected row ID " + std::to_string(row.first) + "; ";
        else if (names->second.count(row.second) == 0)
            problem += "row ID " + std::to_string(row.first) + " has NAME '" + row.second + "'; ";
    }
    for (long id : allowed.Required)
        if (rows.count(id) == 0) problem += "acknowledged row ID " + std::to_string(id) + " missing; ";
    return problem;
}

std::string IdList(const std::vector<long>& ids) {
    std::string out;
    for (long id : ids) out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

// INSERT, DELETE and the pack at close still work on the table, and what its files hold follows
// `before` (the live IDs in record order) through them. "" or the first problem.
std::string WorksOn(const std::string& dir, const std::string& tmp, std::vector<long> before,
                    const std::set<std::string>& tableFiles) {
    // `before` is a private copy that serves as the model: each statement is applied to it as
    // well, and the files must then agree with it.
    Session s;
    std::string state;
    if (!s.Connect(dir)) return "connect fails";
    if (!SQL_SUCCEEDED(s.Exec("INSERT INTO ROADS (ID, NAME, VAL) VALUES (500000, 'check', 1)", &state)))
        return "INSERT after the crash fails (" + state + ")";
    // The files are examined only after a disconnect, so that what the close writes is part of
    // what is checked.
    if (!SQL_SUCCEEDED(s.Disconnect(&state))) return "disconnect after INSERT fails (" + state + ")";
    TableFiles files = CheckTableFiles(dir);
    if (!files.Problem.empty()) return "after reopening and an INSERT: " + files.Problem;
    // The comparison covers order as well as membership, so the new row must be the last live
    // record.
    before.push_back(500000);
    if (files.Ids != before)
        return "after an INSERT the files hold IDs [" + IdList(files.Ids) + "], SELECT saw [" + IdList(before) + "]";

    if (!s.Connect(dir)) return "second connect fails";
    // ID 10 is outside the child's DELETE and UPDATE ranges in a table of 120 rows, so it is there
    // to delete whatever the operation was. Together with 500000 the pack has to close a gap among
    // the records and also drop the last one.
    if (!SQL_SUCCEEDED(s.Exec("DELETE FROM ROADS WHERE ID = 500000 OR ID = 10", &state)))
        return "DELETE after the crash fails (" + state + ")";
    if (!SQL_SUCCEEDED(s.Disconnect(&state))) return "disconnect (pack) after DELETE fails (" + state + ")";
    files = CheckTableFiles(dir);
    if (!files.Problem.empty()) return "after DELETE and pack: " + files.Problem;
    // Checked apart from the IDs, which cover live records only: rows merely marked as deleted
    // would pass the comparison below.
    if (files.Deleted != 0) return "the pack at close left " + std::to_string(files.Deleted) + " deleted records";
    before.erase(std::remove_if(before.begin(), before.end(), [](long id) { return id == 500000 || id == 10; }),
                 before.end());
    if (files.Ids != before)
        return "after DELETE and pack the files hold IDs [" + IdList(files.Ids) + "], expected [" +
               IdList(before) + "]";

    // The listing must match exactly, so a missing table file fails just as a leftover temporary
    // file does.
    std::set<std::string> listing = ListDir(dir);
    if (listing != tableFiles) {
        std::string names;
        for (const std::string& n : listing) names += " " + n;
        return "directory holds" + names;
    }
    std::set<std::string> left = ListDir(tmp);
    if (!left.empty()) return "TMPDIR keeps " + *left.begin() + (left.size() > 1 ? " and more" : "");
    return "";
}

const std::set<std::string> ROADS_FILES = {"ROADS.DBF", "ROADS.QRN", "ROADS.QRX"};

std::vector<long> SortedIds(const std::map<long, std::string>& rows) {
    std::vector<long> ids;
    for (const auto& row : rows) ids.push_back(row.first);
    return ids;  // IDs grow with the record number in every table the tests make
}

// TWIN, changed with ROADS in one transaction, after it: the rows it may hold, its files in step,
// and all of the transaction or none of it in both tables (the new row tells which).
std::string TwinAgrees(const std::string& dir, const std::map<long, std::string>& roadsRows, const Allowed& allowed) {
    std::map<long, std::string> rows;
    std::vector<long> duplicates;
    std::string state;
    {
        // The inner block ends the session before CheckTableFiles looks at the files on disk.
        Session s;
        if (!s.Connect(dir)) return "connect fails";
        // A writer's open recovers the table.
        if (!SQL_SUCCEEDED(s.Exec("DELETE FROM TWIN WHERE ID = -1", &state)))
            return "a writer's open of TWIN fails (" + state + ")";
        if (!s.ReadRows("TWIN", &rows, &state, &duplicates)) return "SELECT from TWIN fails (" + state + ")";
    }
    std::string problem = CheckRows(rows, duplicates, allowed);
    if (!problem.empty()) return "TWIN rows: " + problem;
    // The new row exists only if the transaction took effect. With the COMMIT in flight CheckRows
    // accepts either outcome for each table alone, so a split between the two tables shows up only
    // here.
    bool roadsCommitted = roadsRows.count(100001) != 0;
    if (roadsCommitted != (rows.count(100001) != 0))
        return std::string("the transaction is ") + (roadsCommitted ? "in ROADS but not in TWIN" : "in TWIN but not in ROADS");
    for (const auto& row : rows) {
        auto other = roadsRows.find(row.first);
        if (other == roadsRows.end() || other->second != row.second)
            return "TWIN row ID " + std::to_string(row.first) + " differs from ROADS: half a transaction";
    }
    // Every TWIN row was found in ROADS with the same NAME, and IDs are unique in both maps, so
    // equal sizes prove that the tables are the same.
    if (rows.size() != roadsRows.size()) return "TWIN and ROADS hold different rows: half a transaction";
    TableFiles files = CheckTableFiles(dir, "TWIN");
    if (!files.Problem.empty()) return "TWIN: " + files.Problem;
    return "";
}

// What a killed CREATE TABLE or DROP TABLE left of `table`: it is listed (has its NAME.QRN) exactly
// when it opens, qrncheck calls it ok exactly when it opens and otherwise names what is left as
// leftovers, changing nothing, and qrncheck --repair (on a copy) leaves the table or nothing of it.
std::string CheckerAgrees(const Workspace& ws, const std::string& table) {
    bool opens;
    {
        Session s;
        if (!s.Connect(ws.Dir)) return "connect fails";
        opens = SQL_SUCCEEDED(s.Exec("SELECT NAME FROM " + table));
    }
    std::set<std::string> listing = ListDir(ws.Dir);
    bool listed = listing.count(table + ".QRN") != 0;
    if (listed != opens) return table + (listed ? " is listed but does not open" : " opens but is not listed");
    // The dot in the prefix keeps files of a table whose name merely begins the same way out of
    // the match.
    bool anyFile = false;
    for (const std::string& name : listing) anyFile = anyFile || name.rfind(table + ".", 0) == 0;

    // Serves twice: as proof that a plain qrncheck run changes nothing, and as the source of the
    // copy that is repaired.
    Snapshot before = ReadDir(ws.Dir);
    CheckRun check = RunQrncheck(ws.Dir);
    if (!Differences(before, ReadDir(ws.Dir)).empty()) return "qrncheck changed " + Differences(before, ReadDir(ws.Dir));
    std::string prefix = table + ": ";
    std::string line;  // qrncheck's first line about the table
    std::istringstream lines(check.Output);
    // Stops at the first line with the prefix, because `line` is then no longer empty. It stays
    // empty when qrncheck says nothing of the table, which is right only if the table has no
    // files.
    for (std::string next; line.empty() && std::getline(lines, next);)
        if (next.rfind(prefix, 0) == 0) line = next;
    if (opens && line != prefix + "ok") return "qrncheck says \"" + line + "\" of a table that opens";
    if (!opens && anyFile && line.find("leftovers of an unfinished CREATE TABLE or DROP TABLE") == std::string::npos)
        return "qrncheck says \"" + line + "\" of files of a table that does not open";
    if (!opens && !anyFile && !line.empty()) return "qrncheck says \"" + line + "\" of a table without files";

    // The repair works on a copy because CheckAfterRun goes on to test the directory as the crash
    // left it.
    std::string copy = ws.Root + "/checked";
    qrntest::RemoveTree(copy);
    ::mkdir(copy.c_str(), 0755);
    RestoreDir(copy, before);
    CheckRun repaired = RunQrncheck("--repair " + copy);
    // Listed before the copy is removed, and judged only afterwards, so that a failing check
    // leaves no copy behind in the workspace.
    std::set<std::string> left = ListDir(copy);
    qrntest::RemoveTree(copy);
    if (repaired.ExitStatus != 0) return "qrncheck --repair exits " + std::to_string(repaired.ExitStatus) + ": " + repaired.Output;
    // A table that opens may keep its files through the repair; one that does not must lose all of
    // them.
    if (!opens)
        for (const std::string& name : left)
            if (name.rfind(table + ".", 0) == 0) return "qrncheck --repair leaves " + name;
    return "";
}

}  // namespace

// Reads "ok 3" and "ok 3 full" alike, while "err" and "done" lines don't match the format. The
// lines "ok 1", "ok 2", "err 3 ..." give 2, and without any acknowledged step the result is 0.
int Acked(const ChildRun& run) {
    int acked = 0;
    for (const std::string& line : run.Acks) {
        int step = 0;
        if (std::sscanf(line.c_str(), "ok %d", &step) == 1 && step < 90) acked = std::max(acked, step);
    }
    return acked;
}


std::string CheckAfterRun(const std::string& op, int acked, bool inFlight, const Workspace& ws, const Snapshot& pristine,
                          long baseRows) {
    if (op == "create" || op == "drop") {
        // Has to come first: the DROP or CREATE repeated further down would wipe out the state
        // that the kill left.
        std::string disagreement = CheckerAgrees(ws, op == "create" ? "NEWT" : TABLE);
        if (!disagreement.empty()) return disagreement;
    }
    std::map<long, std::string> rows;
    std::vector<long> duplicates;
    std::string state, readProblem;
    {
        Session s;
        if (!s.Connect(ws.Dir)) return "connect fails";
        if (op == "drop") {
            if (acked >= 1) {
                // Acknowledged: every file of the table is gone already.
                std::set<std::string> listing = ListDir(ws.Dir);
                if (!listing.empty()) return "after an acknowledged DROP TABLE the directory keeps " + *listing.begin();
            }
            // An unacknowledged DROP whose table still reads falls through to the ordinary row
            // checks. Otherwise the DROP is repeated, and its return code is ignored since the
            // table may be gone already; only the empty directory counts.
            if (acked >= 1 || !s.ReadRows(TABLE, &rows, &state)) {
                // Dropped, or to be dropped again: nothing of it may stay.
                s.Exec("DROP TABLE ROADS", &state);
                s.Disconnect();
                std::set<std::string> listing = ListDir(ws.Dir);
                if (!listing.empty()) return "after DROP TABLE the directory keeps " + *listing.begin();
                if (!ListDir(ws.Tmp).empty()) return "TMPDIR keeps " + *ListDir(ws.Tmp).begin();
                return "";
            }
        }
        if (op == "create") {
            Snapshot now = ReadDir(ws.Dir);
            for (const std::string& name : ROADS_FILES)
                if (now[name] != pristine.at(name)) return "CREATE TABLE changed " + name;
            bool made = SQL_SUCCEEDED(s.Exec("SELECT NAME FROM NEWT", &state));
            // With the CREATE in flight both outcomes are fine; only an acknowledged table must
            // exist.
            if (!made && acked >= 1) return "acknowledged CREATE TABLE lost (" + state + ")";
            if (acked == 0 && !inFlight) {
                // The CREATE failed: nothing of the new table may be left.
                for (const std::string& name : ListDir(ws.Dir))
                    if (name.rfind("NEWT", 0) == 0) return "the failed CREATE TABLE left " + name;
            }
            // Whatever files the interrupted CREATE left must not stand in the way of a new one.
            if (!made && !SQL_SUCCEEDED(s.Exec("CREATE TABLE NEWT (NAME CHAR(10), V DOUBLE)", &state)))
                return "CREATE TABLE again after the crash fails (" + state + ")";
            if (!SQL_SUCCEEDED(s.Exec("INSERT INTO NEWT (NAME, V) VALUES ('a', 1)", &state)) ||
                !SQL_SUCCEEDED(s.Exec("INSERT INTO NEWT (NAME, V) VALUES ('b', 2)", &state)) ||
                !SQL_SUCCEEDED(s.Exec("DELETE FROM NEWT WHERE V = 1", &state)))
                return "the new table does not take INSERT and DELETE (" + state + ")";
            if (!SQL_SUCCEEDED(s.Disconnect(&state))) return "disconnect fails (" + state + ")";
            TableFiles files = CheckTableFiles(ws.Dir, "NEWT");
            if (!files.Problem.empty()) return "NEWT: " + files.Problem;
            // Two rows went in and one was deleted, so one record is left if the disconnect packed
            // the table.
            if (files.Records != 1) return "NEWT holds " + std::to_string(files.Records) + " records, not 1";
            if (!s.Connect(ws.Dir)) return "reconnect fails";
        }
        if (!s.ReadRows(TABLE, &rows, &state, &duplicates)) {
            // Readers may refuse what only a writer can repair: that is reported, and a writer's
            // open (a DELETE of nothing) must then make the table readable.
            readProblem = "SELECT before any writer fails (" + state + ")";
            std::string writeState;
            if (!SQL_SUCCEEDED(s.Exec("DELETE FROM ROADS WHERE ID = -1", &writeState)))
                return readProblem + "; a writer's open fails too (" + writeState + ")";
            // Drops what the failed read may have collected, so that no ID is reported as a
            // duplicate because of it.
            duplicates.clear();
            if (!s.ReadRows(TABLE, &rows, &state, &duplicates))
                return readProblem + "; SELECT still fails after a writer's open (" + state + ")";
        }
    }
    // A DROP that gets this far did not happen, and a CREATE concerns another table, so ROADS must
    // hold exactly its base rows in both cases.
    Allowed allowed = Expected(op == "drop" || op == "create" ? "none" : op, acked, inFlight, baseRows);
    std::string problem = CheckRows(rows, duplicates, allowed);
    if (problem.empty() && op == "transaction2") problem = TwinAgrees(ws.Dir, rows, allowed);
    // WorksOn takes the rows just read as its model, so it runs only once they are known to be
    // allowed.
    if (problem.empty()) {
        std::set<std::string> files = ROADS_FILES;
        if (op == "create") files.insert({"NEWT.DBF", "NEWT.QRN", "NEWT.QRX"});
        if (op == "transaction2") files.insert({"TWIN.DBF", "TWIN.QRN", "TWIN.QRX"});
        problem = WorksOn(ws.Dir, ws.Tmp, SortedIds(rows), files);
    } else {
        problem = "rows read after the crash: " + problem;
    }
    // A refused first read is still reported when the writer's open repaired the table and
    // everything after it passed.
    if (readProblem.empty()) return problem;
    return problem.empty() ? readProblem : readProblem + "; " + problem;
}

namespace {

// A problem with every number and temporary name replaced by '#'.
std::string KindOf(const std::string& problem) {
    std::string kind, word;
    // Ends the current word. "ID 51 twice; " becomes "ID # twice; ", so the same fault on
    // different rows counts as one kind, while ROADS or INSERT is too short to pass for a
    // temporary name. An empty word, as between two separators, adds nothing.
    auto flush = [&] {
        // Temporary file names: seven or more capitals and digits.
        bool temporary = word.size() >= 7 && std::all_of(word.begin(), word.end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
        });
        kind += temporary || word.find_first_of("0123456789") != std::string::npos ? "#" : word;
        word.clear();
    };
    for (char c : problem) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else {
            flush();
            kind += c;
        }
    }
    // Without this, a problem that ends in a letter or digit would lose its last word.
    flush();
    return kind;
}

}  // namespace

void FailureLog::Add(const std::string& where, const std::string& problem) {
    ++count_;
    auto& entry = kinds_[KindOf(problem)];
    // A new kind starts with a count of 0, so only its first problem is stored as the example;
    // later ones just raise the count.
    if (entry.first++ == 0) entry.second = where + ": " + problem;
}

// Empty when nothing failed. Kinds come in the order of their text, not of their occurrence, each
// on its own indented line with its count and first example.
std::string FailureLog::Summary() const {
    std::string out;
    for (const auto& kind : kinds_)
        out += "\n  " + std::to_string(kind.second.first) + " x, first " + kind.second.second;
    return out;
}

}  // namespace crashtest

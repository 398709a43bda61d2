// A power cut keeps any part of what was written but not flushed, in any order, and may undo a
// rename, create or unlink whose directory was not flushed after it. Each operation's file-changing
// calls are recorded, the states a file system may leave are built from the files before it, and
// each must open for update (or be refused without a change and mended by qrncheck --repair),
// have its files in step, keep every acknowledged change, bring back nothing unacknowledged and
// keep every row with its own geometry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "child_ops.h"
#include "crash_fixture.h"
#include "odbc_env.h"

using namespace crashtest;

namespace {

// One recorded call, with its files numbered as the log meets them: an inode that comes back
// after an unlink is a new file.
struct Call {
    char Kind = 0;        // W write, T truncate, S file flush, D directory flush, C create, R rename, U unlink, N ack
    long File = -1;       // W, T, S, C
    int64_t Offset = 0;   // W: where it writes; T: the new length
    Bytes Data;           // W
    std::string Name;     // C, U, R (from): a name in the database directory, "" elsewhere; N: the ack line
    std::string To;       // R: the new name, "" when outside the directory
    bool OurDir = false;  // D: the database directory's flush
};

// A directory as the file system holds it: names to files, and the files' bytes.
struct Model {
    std::map<std::string, long> Names;
    std::map<long, Bytes> Contents;
};

struct Recording {
    std::vector<Call> Calls;
    Model Start;
    std::string Problem;
};

std::string Normal(std::string path) {
    for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
    return path;
}

// The name of path inside dir (either spelling of it), or "".
std::string NameIn(const std::vector<std::string>& dirs, const std::string& path) {
    std::string p = Normal(path);
    for (const std::string& dir : dirs)
        if (p.size() > dir.size() + 1 && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/' &&
            p.find('/', dir.size() + 1) == std::string::npos)
            return p.substr(dir.size() + 1);
    return "";
}

// Runs op on the pristine files with every call recorded, and reads the log back.
Recording Record(const std::string& op, const Workspace& ws, const Snapshot& start) {
    Recording out;
    RestoreDir(ws.Dir, start);
    qrntest::RemoveTree(ws.Tmp);
    ::mkdir(ws.Tmp.c_str(), 0755);
    char real[PATH_MAX];
    std::vector<std::string> dirs = {Normal(ws.Dir)};
    if (::realpath(ws.Dir.c_str(), real) != nullptr) dirs.push_back(real);

    std::map<unsigned long long, long> files;  // inode -> file number, as of the call being read
    long next = 0;
    for (const auto& file : start) {
        struct stat st;
        if (::stat((ws.Dir + "/" + file.first).c_str(), &st) != 0) {
            out.Problem = "cannot stat " + file.first;
            return out;
        }
        files[st.st_ino] = next;
        out.Start.Names[file.first] = next;
        out.Start.Contents[next++] = file.second;
    }
    const std::string logPath = ws.Root + "/calls.log";
    ::unlink(logPath.c_str());
    ChildRun run = RunChild(op, ws.Dir, ws.Tmp, {"QRN_RECORD=" + logPath});
    if (run.ExitCode != 0) {
        out.Problem = "the recorded run fails: " + run.Stderr.substr(0, 300);
        return out;
    }
    for (const std::string& line : run.Acks)
        if (line.rfind("ok ", 0) != 0) out.Problem = "the recorded run has a failed step: " + line;

    std::ifstream log(logPath, std::ios::binary);
    auto fileOf = [&](unsigned long long inode) {
        auto it = files.find(inode);
        if (it != files.end()) return it->second;
        return files[inode] = next++;
    };
    for (std::string line; std::getline(log, line);) {
        Call call;
        call.Kind = line.empty() ? '?' : line[0];
        std::string rest = line.size() > 2 ? line.substr(2) : "";
        unsigned long long inode = 0;
        long long a = 0, b = 0;
        char path[4200] = {};
        char to[4200] = {};
        switch (call.Kind) {
        case 'W':
            if (std::sscanf(rest.c_str(), "%llu %lld %lld %4199s", &inode, &a, &b, path) < 3) break;
            call.File = fileOf(inode);
            call.Offset = a;
            call.Data.resize(size_t(b));
            log.read(reinterpret_cast<char*>(call.Data.data()), std::streamsize(b));
            break;
        case 'T':
            std::sscanf(rest.c_str(), "%llu %lld", &inode, &a);
            call.File = fileOf(inode);
            call.Offset = a;
            break;
        case 'S':
            std::sscanf(rest.c_str(), "%llu", &inode);
            call.File = fileOf(inode);
            break;
        case 'C':
            std::sscanf(rest.c_str(), "%llu %4199s", &inode, path);
            call.File = files[inode] = next++;
            call.Name = NameIn(dirs, path);
            break;
        case 'D':
            call.OurDir = !NameIn(dirs, rest + "/x").empty();
            break;
        case 'U':
            call.Name = NameIn(dirs, rest);
            break;
        case 'R':
            std::sscanf(rest.c_str(), "%4199s %4199s", path, to);
            call.Name = NameIn(dirs, path);
            call.To = NameIn(dirs, to);
            if (call.Name.empty() != call.To.empty())
                out.Problem = "a rename into or out of the database directory: " + line;
            break;
        case 'N':
            call.Name = rest;
            break;
        default:
            out.Problem = "a call the log cannot replay: " + line;
            break;
        }
        out.Calls.push_back(call);
    }
    if (out.Calls.empty()) out.Problem = "nothing was recorded: is the crash library preloaded?";
    if (std::getenv("QRN_POWERLOSS_SHOW") != nullptr) {
        // The calls as the states number them, for reading a failure.
        for (size_t i = 0; i < out.Calls.size(); ++i) {
            const Call& c = out.Calls[i];
            std::printf("  %3zu %c file %ld at %lld, %zu bytes %s%s%s\n", i + 1, c.Kind, c.File,
                        static_cast<long long>(c.Offset), c.Data.size(), c.Name.c_str(), c.To.empty() ? "" : " -> ",
                        c.To.c_str());
        }
    }
    return out;
}

// The directory after the calls before `end` that `kept` keeps, applied in order to the start.
Snapshot Apply(const Recording& rec, size_t end, const std::vector<char>& kept) {
    Model m = rec.Start;
    for (size_t i = 0; i < end; ++i) {
        if (!kept[i]) continue;
        const Call& c = rec.Calls[i];
        switch (c.Kind) {
        case 'W': {
            Bytes& bytes = m.Contents[c.File];
            if (bytes.size() < size_t(c.Offset) + c.Data.size()) bytes.resize(size_t(c.Offset) + c.Data.size(), 0);
            std::copy(c.Data.begin(), c.Data.end(), bytes.begin() + c.Offset);
            break;
        }
        case 'T':
            m.Contents[c.File].resize(size_t(c.Offset), 0);
            break;
        case 'C':
            if (!c.Name.empty()) m.Names[c.Name] = c.File;
            break;
        case 'R': {
            // A rename whose source an undone call never made is undone with it.
            auto from = m.Names.find(c.Name);
            if (c.Name.empty() || from == m.Names.end()) break;
            long file = from->second;
            m.Names.erase(from);
            m.Names[c.To] = file;
            break;
        }
        case 'U':
            m.Names.erase(c.Name);
            break;
        default:
            break;
        }
    }
    Snapshot out;
    for (const auto& name : m.Names) out[name.first] = m.Contents[name.second];
    return out;
}

bool ChangesData(const Call& c) {
    return c.Kind == 'W' || c.Kind == 'T';
}
bool ChangesNames(const Call& c) {
    return (c.Kind == 'C' || c.Kind == 'U' || c.Kind == 'R') && !c.Name.empty();
}

// The first call after i that makes call i durable: a flush of its file for a write or a
// truncation, of the database directory for a change of names; the end when none does.
size_t DurableAt(const Recording& rec, size_t i) {
    const Call& c = rec.Calls[i];
    for (size_t j = i + 1; j < rec.Calls.size(); ++j) {
        const Call& f = rec.Calls[j];
        if (ChangesData(c) && f.Kind == 'S' && f.File == c.File) return j;
        if (ChangesNames(c) && f.Kind == 'D' && f.OurDir) return j;
    }
    return rec.Calls.size();
}

// One crash state: the files, and what the writer had been told before the cut.
struct State {
    Snapshot Files;
    int Acked = 0;
    bool InFlight = true;
    std::string How;
    bool operator<(const State& o) const {
        return std::tie(Files, Acked, InFlight) < std::tie(o.Files, o.Acked, o.InFlight);
    }
};

int AckedBefore(const Recording& rec, size_t end) {
    ChildRun run;
    for (size_t i = 0; i < end; ++i)
        if (rec.Calls[i].Kind == 'N') run.Acks.push_back(rec.Calls[i].Name);
    return Acked(run);
}

// Every in-order prefix; each write or truncation not yet flushed lost, up to its flush; each pair
// of unflushed writes reordered (the later one kept, the earlier lost, cut just after the later);
// each change of names not followed by a directory flush undone, up to that flush. States that
// leave the same files with the same acknowledgements are one.
std::set<State> BuildStates(const Recording& rec) {
    std::set<State> states;
    const size_t n = rec.Calls.size();
    auto add = [&](size_t end, long dropped, const std::string& how) {
        std::vector<char> kept(n, 1);
        if (dropped >= 0) kept[size_t(dropped)] = 0;
        State s;
        s.Files = Apply(rec, end, kept);
        s.Acked = AckedBefore(rec, end);
        s.InFlight = end < n;
        s.How = how;
        states.insert(s);
    };
    for (size_t end = 0; end <= n; ++end) add(end, -1, "cut after " + std::to_string(end) + " calls");
    for (size_t i = 0; i < n; ++i) {
        const Call& c = rec.Calls[i];
        if (!ChangesData(c) && !ChangesNames(c)) continue;
        size_t durable = DurableAt(rec, i);
        add(durable, long(i), "call " + std::to_string(i + 1) + " lost, cut before call " + std::to_string(durable + 1));
        if (!ChangesData(c)) continue;
        for (size_t j = i + 1; j < durable; ++j)
            if (ChangesData(rec.Calls[j]))
                add(j + 1, long(i), "call " + std::to_string(j + 1) + " kept before call " + std::to_string(i + 1) +
                                        ", cut after it");
    }
    return states;
}

// qrncheck on the directory: its exit status, with what it printed in *out.
int Qrncheck(const std::string& dir, bool repair, std::string* out) {
    std::string command = std::string(QRN_QRNCHECK_PATH) + (repair ? " --repair " : " ") + dir + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    out->clear();
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) *out += buffer;
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const int ROWS = 100;

// The checks on one crash state of op ("" when it passes): the first open for update of each table
// the operation touches recovers it or refuses it without a change, and then qrncheck --repair
// mends it (a table an unfinished CREATE or DROP leaves half made is no table, and the repair
// removes what is left of it); qrncheck finds the files in step; the rows and the files are what the
// acknowledgements allow, and the tables go on working.
std::string CheckState(const std::string& op, const State& state, const Workspace& ws, const Snapshot& pristine) {
    RestoreDir(ws.Dir, state.Files);
    qrntest::RemoveTree(ws.Tmp);
    ::mkdir(ws.Tmp.c_str(), 0755);
    std::vector<std::string> writes = {"DELETE FROM ROADS WHERE ID = -1"};
    if (op == "create") writes.push_back("DELETE FROM NEWT WHERE V = -1");
    if (op == "transaction2") writes.push_back("DELETE FROM TWIN WHERE ID = -1");
    std::string refused;
    {
        Session s;
        if (!s.Connect(ws.Dir)) return "connect fails";
        for (const std::string& sql : writes) {
            std::string sqlState;
            if (!SQL_SUCCEEDED(s.Exec(sql, &sqlState))) {
                std::string changed = Differences(state.Files, ReadDir(ws.Dir));
                if (!changed.empty()) return "the refused open for update (" + sql + ": " + sqlState + ") changed " + changed;
                refused += (refused.empty() ? "" : ", ") + sql + ": " + sqlState;
            }
        }
        s.Disconnect();
    }
    std::string report;
    if (!refused.empty() && Qrncheck(ws.Dir, true, &report) != 0)
        return "the open for update is refused (" + refused + ") and qrncheck --repair fails: " + report;
    if (Qrncheck(ws.Dir, false, &report) != 0) return "qrncheck after the recovery: " + report;
    return CheckAfterRun(op, state.Acked, state.InFlight, ws, pristine, ROWS);
}

// Checks every crash state of a recorded op run on `start`; rows are judged as after `judgedAs`
// with `judgedAcked` steps acknowledged before (for a repair: the operation whose crash it mends).
// Returns the number of states; failures go to the log.
long CheckRecording(const std::string& op, const Workspace& ws, const Snapshot& start, const Snapshot& pristine,
                    FailureLog* failures, const std::string& judgedAs = "", int judgedAcked = -1) {
    Recording rec = Record(op, ws, start);
    if (!rec.Problem.empty()) {
        failures->Add("recording " + op, rec.Problem);
        return 0;
    }
    std::set<State> states = BuildStates(rec);
    for (const State& state : states) {
        State judged = state;
        if (!judgedAs.empty()) {
            judged.Acked = judgedAcked;
            judged.InFlight = true;
        }
        std::string problem = CheckState(judgedAs.empty() ? op : judgedAs, judged, ws, pristine);
        if (!problem.empty())
            failures->Add(state.How + " of " + std::to_string(rec.Calls.size()) + " (" + std::to_string(state.Acked) +
                              " acknowledged)",
                          problem);
    }
    return long(states.size());
}

void Report(const std::string& what, long states, const FailureLog& failures) {
    std::printf("[ power    ] %s: %ld crash states, %d failing\n", what.c_str(), states, failures.Count());
    std::fflush(stdout);
    if (failures.Count() > 0)
        ADD_FAILURE() << failures.Count() << " of " << states << " crash states fail:" << failures.Summary();
}

void PowerLoss(const std::string& op) {
    Workspace ws;
    ASSERT_EQ(MakeFixture(op, ws.Dir, ROWS), "");
    ::setenv("QRN_CHILD_ROWS", std::to_string(ROWS).c_str(), 1);
    const Snapshot pristine = ReadDir(ws.Dir);
    FailureLog failures;
    long states = CheckRecording(op, ws, pristine, pristine, &failures);
    EXPECT_GT(states, 2) << "no calls were recorded";
    Report(op, states, failures);
}

// The repair at the next open, itself cut by the power: it starts from what a writer of op killed
// before each of its calls left, each distinct state once.
void PowerLossInRepair(const std::string& op) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, ROWS), "");
    ::setenv("QRN_CHILD_ROWS", std::to_string(ROWS).c_str(), 1);
    const Snapshot pristine = ReadDir(ws.Dir);
    ChildRun counted = RunChild(op, ws.Dir, ws.Tmp, {});
    ASSERT_EQ(counted.ExitCode, 0) << counted.Stderr;
    FailureLog failures;
    long states = 0;
    std::set<std::pair<int, Snapshot>> tried;
    for (long n = 1; n <= counted.Calls; ++n) {
        RestoreDir(ws.Dir, pristine);
        ChildRun killed = RunChild(op, ws.Dir, ws.Tmp, {"QRN_CRASH_AT=" + std::to_string(n)});
        ASSERT_TRUE(killed.Killed);
        Snapshot crashed = ReadDir(ws.Dir);
        if (!tried.insert({Acked(killed), crashed}).second) continue;
        states += CheckRecording("touch", ws, crashed, pristine, &failures, op, Acked(killed));
    }
    Report("repair after a killed " + op, states, failures);
}

class PowerLossTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseTestDriver(); }
};

TEST_F(PowerLossTest, Insert) {
    PowerLoss("insert");
}

TEST_F(PowerLossTest, PreparedInsert) {
    PowerLoss("prepared");
}

TEST_F(PowerLossTest, Update) {
    PowerLoss("update");
}

TEST_F(PowerLossTest, DeleteWithItsPack) {
    PowerLoss("delete");
}

TEST_F(PowerLossTest, PackAtClose) {
    PowerLoss("pack");
}

TEST_F(PowerLossTest, TransactionWithItsCommit) {
    PowerLoss("transaction");
}

TEST_F(PowerLossTest, TransactionOverTwoTablesWithItsCommit) {
    PowerLoss("transaction2");
}

TEST_F(PowerLossTest, CreateTable) {
    PowerLoss("create");
}

TEST_F(PowerLossTest, DropTable) {
    PowerLoss("drop");
}

TEST_F(PowerLossTest, RepairAfterAKilledInsert) {
    PowerLossInRepair("insert");
}

TEST_F(PowerLossTest, RepairAfterAKilledDelete) {
    PowerLossInRepair("delete");
}

}  // namespace

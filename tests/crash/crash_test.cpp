// A writer killed before any one of its file-changing calls leaves a table that opens, has its two
// files in step with each row paired with its own geometry, keeps every acknowledged change, brings
// back nothing unacknowledged, goes on working, and leaves no temporary file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "child_ops.h"
#include "crash_fixture.h"
#include "odbc_env.h"

using namespace crashtest;

namespace {

// Kills a writer of op before each of its file-changing calls in turn and checks the table (of
// `rows` rows) after each.
void Sweep(const std::string& op, int rows = BASE_ROWS) {
    Workspace ws;
    ASSERT_FALSE(ws.Root.empty());
    ASSERT_EQ(MakeFixture(op, ws.Dir, rows), "");
    const Snapshot pristine = ReadDir(ws.Dir);
    const std::string rowsVar = "QRN_CHILD_ROWS=" + std::to_string(rows);

    // An undisturbed run counts the calls and must itself leave a sound table.
    ChildRun counted = RunChild(op, ws.Dir, ws.Tmp, {rowsVar});
    ASSERT_EQ(counted.ExitCode, 0) << counted.Stderr;
    for (const std::string& line : counted.Acks) ASSERT_EQ(line.rfind("ok ", 0), 0u) << line;
    ASSERT_GT(counted.Calls, 0) << "no file-changing call was counted: is the crash library preloaded?";
    EXPECT_EQ(CheckAfterRun(op, Acked(counted), false, ws, pristine, rows), "") << "after an undisturbed run";

    FailureLog failures;
    for (long n = 1; n <= counted.Calls; ++n) {
        RestoreDir(ws.Dir, pristine);
        qrntest::RemoveTree(ws.Tmp);
        ::mkdir(ws.Tmp.c_str(), 0755);
        ChildRun run = RunChild(op, ws.Dir, ws.Tmp, {rowsVar, "QRN_CRASH_AT=" + std::to_string(n)});
        std::string problem = run.Killed ? CheckAfterRun(op, Acked(run), true, ws, pristine, rows)
                                         : "the writer was not killed (exit " + std::to_string(run.ExitCode) +
                                               "): " + run.Stderr.substr(0, 300);
        if (!problem.empty())
            failures.Add("kill before call " + std::to_string(n) + " (" + std::to_string(Acked(run)) +
                             " acknowledged)",
                         problem);
    }
    std::printf("[ crash    ] %s on %d rows: %ld crash points, %d failing\n", op.c_str(), rows, counted.Calls,
                failures.Count());
    if (failures.Count() > 0)
        ADD_FAILURE() << failures.Count() << " of " << counted.Calls << " crash points fail:" << failures.Summary();
}

// What a killed repair left: the next repair must leave files in step with nothing past their
// counted data, and a repair after that must change no byte. "" or the problem.
std::string RepairsToAFixedPoint(const Workspace& ws) {
    ChildRun repair = RunChild("touch", ws.Dir, ws.Tmp, {});
    if (repair.ExitCode != 0 || Acked(repair) < 1)
        return "the repair after a killed repair fails: " + repair.Stderr.substr(0, 300);
    TableFiles files = CheckTableFiles(ws.Dir);
    if (!files.Problem.empty()) return "after the repair that follows a killed repair: " + files.Problem;
    const Snapshot repaired = ReadDir(ws.Dir);
    RunChild("touch", ws.Dir, ws.Tmp, {});
    std::string changed = Differences(repaired, ReadDir(ws.Dir));
    return changed.empty() ? "" : "a second repair is not idle: it changed " + changed;
}

// Kills a writer of op before each call in turn and then, on what each kill left, kills the next
// writer's open (which repairs the table) before each of its calls: a crash during the repair must
// leave a table that the next repair brings to a fixed point, as sound as the first crash left it.
void SweepRepair(const std::string& op) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    const Snapshot pristine = ReadDir(ws.Dir);
    ChildRun counted = RunChild(op, ws.Dir, ws.Tmp, {});
    ASSERT_EQ(counted.ExitCode, 0) << counted.Stderr;

    FailureLog failures;
    long repairs = 0;
    // Kills that leave the same files with as much acknowledged need their repair tried once.
    std::set<std::pair<int, Snapshot>> tried;
    for (long n = 1; n <= counted.Calls; ++n) {
        RestoreDir(ws.Dir, pristine);
        ChildRun first = RunChild(op, ws.Dir, ws.Tmp, {"QRN_CRASH_AT=" + std::to_string(n)});
        ASSERT_TRUE(first.Killed);
        const Snapshot crashed = ReadDir(ws.Dir);
        if (!tried.insert({Acked(first), crashed}).second) continue;
        ChildRun repair = RunChild("touch", ws.Dir, ws.Tmp, {});
        for (long m = 1; m <= repair.Calls; ++m) {
            ++repairs;
            RestoreDir(ws.Dir, crashed);
            qrntest::RemoveTree(ws.Tmp);
            ::mkdir(ws.Tmp.c_str(), 0755);
            ChildRun second = RunChild("touch", ws.Dir, ws.Tmp, {"QRN_CRASH_AT=" + std::to_string(m)});
            std::string problem = second.Killed ? RepairsToAFixedPoint(ws)
                                                : "the repairing writer was not killed: " + second.Stderr.substr(0, 300);
            if (problem.empty()) problem = CheckAfterRun(op, Acked(first), true, ws, pristine);
            if (!problem.empty())
                failures.Add("kill before call " + std::to_string(n) + ", then before call " + std::to_string(m) +
                                 " of the repair (" + std::to_string(Acked(first)) + " acknowledged)",
                             problem);
        }
    }
    std::printf("[ crash    ] %s then repair: %ld crash points, %d failing\n", op.c_str(), repairs, failures.Count());
    if (failures.Count() > 0)
        ADD_FAILURE() << failures.Count() << " of " << repairs << " crash points fail:" << failures.Summary();
}

}  // namespace

namespace {

class CrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseTestDriver(); }
};

}  // namespace

TEST_F(CrashTest, InsertKilledAtAnyCallKeepsTheTableSound) {
    Sweep("insert");
}

TEST_F(CrashTest, PreparedInsertRepeatedKilledAtAnyCallKeepsTheTableSound) {
    Sweep("prepared");
}

TEST_F(CrashTest, MultiRowUpdateKilledAtAnyCallKeepsTheTableSound) {
    Sweep("update");
}

TEST_F(CrashTest, MultiRowDeleteKilledAtAnyCallKeepsRowsWithTheirGeometry) {
    Sweep("delete");
}

TEST_F(CrashTest, PackAtCloseKilledAtAnyCallKeepsRowsWithTheirGeometry) {
    Sweep("pack");
}

// Large enough (the geometry file past 1 MiB) that the DELETE's marks and the pack's copies take
// several blocks each.
TEST_F(CrashTest, DeleteAndPackOfALargerTableKilledAtAnyCallKeepRowsWithTheirGeometry) {
    Sweep("delete", 40000);
}

TEST_F(CrashTest, TransactionAndItsCommitKilledAtAnyCallLeaveAllOrNothing) {
    Sweep("transaction");
}

TEST_F(CrashTest, TransactionOverTwoTablesKilledAtAnyCallLeavesAllOrNothingInBoth) {
    Sweep("transaction2");
}

// The DELETE runs while a reader of the same connection holds the table; the pack follows at the
// reader's release, or at the disconnect.
TEST_F(CrashTest, PackAtTheLastReleaseKilledAtAnyCallKeepsRowsWithTheirGeometry) {
    Sweep("release");
}

TEST_F(CrashTest, PackAtDisconnectKilledAtAnyCallKeepsRowsWithTheirGeometry) {
    Sweep("disconnect");
}

TEST_F(CrashTest, CreateTableKilledAtAnyCallLeavesNoHalfTable) {
    Sweep("create");
}

TEST_F(CrashTest, DropTableKilledAtAnyCallLeavesTheTableOrNothing) {
    Sweep("drop");
}

TEST_F(CrashTest, RepairAfterAKilledInsertKilledAtAnyCallKeepsTheTableSound) {
    SweepRepair("insert");
}

TEST_F(CrashTest, RepairAfterAKilledPackKilledAtAnyCallKeepsRowsWithTheirGeometry) {
    SweepRepair("pack");
}

TEST_F(CrashTest, RepairAfterAKilledDeleteKilledAtAnyCallKeepsRowsWithTheirGeometry) {
    SweepRepair("delete");
}

TEST_F(CrashTest, RepairAfterAKilledPreparedInsertKilledAtAnyCallKeepsTheTableSound) {
    SweepRepair("prepared");
}

// An ORDER BY whose runs spill to temporary files, killed before each of its file-changing calls or
// meeting a full disk at each growing write: the table is never touched, a failing sort reports its
// error and leaves no spill file, and what a killed sort left is removed by the next sort that spills.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "child_ops.h"
#include "crash_fixture.h"
#include "odbc_env.h"

using namespace crashtest;

namespace {

// With MEMORY, this sets how often the sort spills. If the keys came to fit in memory, the Calls
// and leftOver checks below would fail instead of passing on a sort that wrote no files.
const int ROWS = 300;
// Runs of a few dozen keys, merged two at a time over several passes.
const char* const MEMORY = "QRN_SORT_MEMORY=3000";

// Each test runs the sort in a child process, which can be killed without ending the test, and
// then compares the table directory with one snapshot taken before any child ran.
class SortSpillCrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseTestDriver(); }

    void SetUp() override {
        ASSERT_FALSE(ws.Root.empty());
        ASSERT_EQ(MakeRoads(ws.Dir, ROWS), "");
        // Taken after the table is built and before the first sort, so that any later difference
        // comes from a sort.
        pristine = ReadDir(ws.Dir);
    }

    // Gives each round an empty TMPDIR, so that files found there come from that round and not
    // from an earlier kill.
    void ClearTmp() {
        qrntest::RemoveTree(ws.Tmp);
        ::mkdir(ws.Tmp.c_str(), 0755);
    }

    // "" when the run's steps all succeeded.
    static std::string AllOk(const ChildRun& run) {
        if (run.ExitCode != 0) return "exit " + std::to_string(run.ExitCode) + ": " + run.Stderr.substr(0, 300);
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        for (const std::string& line : run.Acks)
            if (line.rfind("ok ", 0) != 0 && line.rfind("done ", 0) != 0) return "step failed: " + line;
        return "";
    }

    Workspace ws;
    Snapshot pristine;
};

}  // namespace

TEST_F(SortSpillCrashTest, AnUndisturbedSpilledSortLeavesNoFile) {
    ChildRun run = RunChild("sort", ws.Dir, ws.Tmp, {MEMORY});
    EXPECT_EQ(AllOk(run), "");
    // Without this check, the empty TMPDIR below would also pass for a sort that stayed in memory.
    EXPECT_GT(run.Calls, 4) << "the sort wrote no runs";
    EXPECT_EQ(ListDir(ws.Tmp), std::set<std::string>());
    EXPECT_EQ(Differences(pristine, ReadDir(ws.Dir)), "");
}

TEST_F(SortSpillCrashTest, AKilledSortLeavesTheTableAndTheNextSortRemovesItsFiles) {
    // The undisturbed run supplies the loop bound: with n from 1 to Calls, each call it counted
    // gets one kill just before it.
    ChildRun counted = RunChild("sort", ws.Dir, ws.Tmp, {MEMORY});
    ASSERT_EQ(AllOk(counted), "");
    ASSERT_GT(counted.Calls, 0);
    FailureLog failures;
    int leftOver = 0;
    for (long n = 1; n <= counted.Calls; ++n) {
        ClearTmp();
        std::string where = "kill before call " + std::to_string(n);
        ChildRun killed = RunChild("sort", ws.Dir, ws.Tmp, {MEMORY, "QRN_CRASH_AT=" + std::to_string(n)});
        // The checks below presuppose a kill, so a run that got through is logged and its round
        // ends here.
        if (!killed.Killed) {
            failures.Add(where, "the sort was not killed: " + killed.Stderr.substr(0, 200));
            continue;
        }
        std::string changed = Differences(pristine, ReadDir(ws.Dir));
        if (!changed.empty()) failures.Add(where, "the table changed: " + changed);
        // Files left by a kill are no failure. They are counted to prove that the next sort had
        // something to remove.
        if (!ListDir(ws.Tmp).empty()) ++leftOver;
        // TMPDIR is not cleared before this run, and no crash point is set, so it must finish and
        // remove the leftovers itself.
        ChildRun next = RunChild("sort", ws.Dir, ws.Tmp, {MEMORY});
        std::string problem = AllOk(next);
        if (!problem.empty()) failures.Add(where, "the next sort: " + problem);
        std::set<std::string> left = ListDir(ws.Tmp);
        if (!left.empty()) failures.Add(where, "after the next sort TMPDIR holds " + *left.begin());
    }
    std::printf("[ crash    ] spilled sort: %ld crash points, %d left spill files, %d failing\n", counted.Calls,
                leftOver, failures.Count());
    EXPECT_GT(leftOver, 0) << "no kill left a spill file: the clean-up is not exercised";
    if (failures.Count() > 0)
        ADD_FAILURE() << failures.Count() << " of " << counted.Calls << " crash points fail:" << failures.Summary();
}

TEST_F(SortSpillCrashTest, ASortOnAFullDiskFailsAndLeavesNoFile) {
    ChildRun counted = RunChild("sort", ws.Dir, ws.Tmp, {MEMORY});
    ASSERT_EQ(AllOk(counted), "");
    ASSERT_GT(counted.Growths, 0);
    FailureLog failures;
    for (long n = 1; n <= counted.Growths; ++n) {
        ClearTmp();
        std::string where = "disk full from growing write " + std::to_string(n);
        ChildRun run = RunChild("sort", ws.Dir, ws.Tmp, {MEMORY, "QRN_FULL_AT=" + std::to_string(n)});
        bool reported = false;
        // A full disk should show as an "err" line from the statement while the child still exits
        // with 0, so AllOk, which rejects such lines, does not fit here.
        for (const std::string& line : run.Acks) {
            if (line.rfind("err ", 0) != 0) continue;
            reported = true;
            if (line.find(" same") == std::string::npos) failures.Add(where, "the failing sort changed files: " + line);
        }
        if (run.ExitCode != 0) failures.Add(where, "exit " + std::to_string(run.ExitCode));
        if (!reported) failures.Add(where, "no statement reported the full disk");
        // Unlike a killed sort, a failing one is still running and must remove its own files, so
        // no second sort comes before this check.
        std::set<std::string> left = ListDir(ws.Tmp);
        if (!left.empty()) failures.Add(where, "TMPDIR holds " + *left.begin());
        std::string changed = Differences(pristine, ReadDir(ws.Dir));
        if (!changed.empty()) failures.Add(where, "the table changed: " + changed);
    }
    std::printf("[ full     ] spilled sort: %ld growing writes, %d failing\n", counted.Growths, failures.Count());
    if (failures.Count() > 0)
        ADD_FAILURE() << failures.Count() << " of " << counted.Growths << " points fail:" << failures.Summary();
}

// A statement that runs out of disk space reports an error and leaves every byte of the table as it
// was; once there is room again the table works. The same for the pack at close.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "child_ops.h"
#include "crash_fixture.h"
#include "odbc_env.h"

using namespace crashtest;

namespace {

// What a run that met a full disk did wrong; "" when a step reported the error and the failing step
// changed nothing. A step may succeed although a write of it failed only when that write was the
// pack its statement closes with, whose failure a later close must report.
std::string CheckFailedStep(const ChildRun& run) {
    if (run.ExitCode != 0)
        return "the writer ended with " + std::to_string(run.ExitCode) + ": " + run.Stderr.substr(0, 200);
    std::string unreported;
    for (const std::string& line : run.Acks) {
        int step = 0;
        char state[16] = {}, outcome[256] = {};
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " full") == 0) {
            if (unreported.empty()) unreported = line.substr(3, line.size() - 8);
            continue;
        }
        if (std::sscanf(line.c_str(), "err %d %15s %255s", &step, state, outcome) == 3) {
            if (std::strcmp(outcome, "same") != 0)
                return "failing step " + std::to_string(step) + " (" + state + ") " + outcome;
            return "";
        }
    }
    if (!unreported.empty()) return "step " + unreported + " succeeded although a write of it failed, and no later step reported it";
    return "no statement reported the full disk";
}

class FullDiskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseTestDriver(); }

    // For each write of op that would grow a file, a run in which the disk is full from that write
    // on: the failing statement must report it and change nothing, and the table must work once the
    // disk has room again.
    void Sweep(const std::string& op) {
        Workspace ws;
        ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
        const Snapshot pristine = ReadDir(ws.Dir);
        ChildRun counted = RunChild(op, ws.Dir, ws.Tmp, {});
        ASSERT_EQ(counted.ExitCode, 0) << counted.Stderr;
        ASSERT_GT(counted.Growths, 0) << op << " grows no file";

        FailureLog failures;
        for (long n = 1; n <= counted.Growths; ++n) {
            RestoreDir(ws.Dir, pristine);
            qrntest::RemoveTree(ws.Tmp);
            ::mkdir(ws.Tmp.c_str(), 0755);
            ChildRun run = RunChild(op, ws.Dir, ws.Tmp, {"QRN_FULL_AT=" + std::to_string(n)});
            std::string problem = CheckFailedStep(run);
            if (problem.empty()) problem = CheckAfterRun(op, Acked(run), false, ws, pristine);
            if (!problem.empty())
                failures.Add("disk full from growing write " + std::to_string(n) + " (" +
                                 std::to_string(Acked(run)) + " acknowledged)",
                             problem);
        }
        std::printf("[ full     ] %s: %ld growing writes, %d failing\n", op.c_str(), counted.Growths,
                    failures.Count());
        if (failures.Count() > 0)
            ADD_FAILURE() << failures.Count() << " of " << counted.Growths << " points fail:" << failures.Summary();
    }
};

}  // namespace

TEST_F(FullDiskTest, InsertOnAFullDiskFailsAndChangesNothing) {
    Sweep("insert");
}

TEST_F(FullDiskTest, PreparedInsertOnAFullDiskFailsAndChangesNothing) {
    Sweep("prepared");
}

TEST_F(FullDiskTest, DeleteAndItsPackOnAFullDiskFailAndChangeNothing) {
    Sweep("delete");
}

TEST_F(FullDiskTest, PackAtCloseOnAFullDiskFailsAndKeepsTheUnpackedTable) {
    Sweep("pack");
}

TEST_F(FullDiskTest, PackAtTheLastReleaseOnAFullDiskFailsAndKeepsTheUnpackedTable) {
    Sweep("release");
}

TEST_F(FullDiskTest, PackAtDisconnectOnAFullDiskFailsAndKeepsTheUnpackedTable) {
    Sweep("disconnect");
}

TEST_F(FullDiskTest, CreateTableOnAFullDiskLeavesNoHalfTable) {
    Sweep("create");
}

// A disk that takes writes but no flush: no statement that changes the table may report success,
// since none of its changes is known to be on disk; the table stays in step.
TEST_F(FullDiskTest, NoChangeReportsSuccessWhenNothingReachesTheDisk) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    const Snapshot pristine = ReadDir(ws.Dir);
    for (const char* op : {"insert", "prepared", "update", "delete"}) {
        SCOPED_TRACE(op);
        RestoreDir(ws.Dir, pristine);
        ChildRun run = RunChild(op, ws.Dir, ws.Tmp, {"QRN_SYNC_FAIL=1"});
        ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
        ASSERT_FALSE(run.Acks.empty());
        EXPECT_EQ(run.Acks[0].rfind("err 1 ", 0), 0u) << run.Acks[0];
        EXPECT_EQ(CheckAfterRun(op, 0, true, ws, pristine), "");
    }
}

// An UPDATE rewrites its records in place: a full disk does not stop it.
TEST_F(FullDiskTest, UpdateNeedsNoRoomOnAFullDisk) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    const Snapshot pristine = ReadDir(ws.Dir);
    ChildRun run = RunChild("update", ws.Dir, ws.Tmp, {"QRN_FULL_AT=1"});
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    for (const std::string& line : run.Acks) EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
    EXPECT_EQ(Acked(run), 1);
    EXPECT_EQ(CheckAfterRun("update", Acked(run), false, ws, pristine), "");
}

// A pack without room keeps the deleted rows, marked: qrncheck and the next statement that opens
// the table for update say a pack is owed and how many bytes it needs; once there is room, that
// statement's close packs and neither says so any longer.
TEST_F(FullDiskTest, APackOwedForWantOfRoomIsReportedWithTheRoomItNeeds) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    ChildRun run = RunChild("pack", ws.Dir, ws.Tmp, {"QRN_FULL_AT=1"});
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    ASSERT_EQ(CheckFailedStep(run), "");
    TableFiles files = CheckTableFiles(ws.Dir);
    ASSERT_EQ(files.Problem, "");
    ASSERT_GT(files.Deleted, 0);

    // The copies hold the header (129 bytes), 42 bytes for each live row and the end mark; the
    // geometry file's header and 28 bytes for each live row; the index's header and 8 for each.
    long live = files.Records - files.Deleted;
    long bytes = 129 + 42 * live + 1 + 100 + 28 * live + 100 + 8 * live;
    CheckRun check = RunQrncheck(ws.Dir);
    EXPECT_EQ(check.ExitStatus, 0);
    EXPECT_EQ(check.Output, "ROADS: ok\nROADS: a pack is owed (" + std::to_string(files.Deleted) +
                                " deleted rows); it needs " + std::to_string(bytes) +
                                " bytes free beside the table for its copies\n");

    Session s;
    ASSERT_TRUE(s.Connect(ws.Dir));
    std::string state, message;
    // A reader is not told: it packs nothing.
    EXPECT_EQ(s.ExecDiagnosed("SELECT NAME FROM ROADS", &state, &message), SQL_SUCCESS);
    EXPECT_EQ(s.ExecDiagnosed("INSERT INTO ROADS (ID, NAME, VAL) VALUES (500000, 'check', 1)", &state, &message),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state, "01000");
    std::string tail = ": " + std::to_string(bytes) + " bytes";
    EXPECT_TRUE(message.find("pack") != std::string::npos && message.size() > tail.size() &&
                message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
        << message;
    files = CheckTableFiles(ws.Dir);
    EXPECT_EQ(files.Problem, "");
    EXPECT_EQ(files.Deleted, 0) << "the INSERT's close did not pack";
    EXPECT_EQ(s.ExecDiagnosed("DELETE FROM ROADS WHERE ID = -1", &state, &message), SQL_SUCCESS) << state << message;
    check = RunQrncheck(ws.Dir);
    EXPECT_EQ(check.Output, "ROADS: ok\n");
}

// A DROP TABLE only deletes: a full disk does not stop it, and it leaves nothing of the table.
TEST_F(FullDiskTest, DropTableNeedsNoRoomOnAFullDisk) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    const Snapshot pristine = ReadDir(ws.Dir);
    ChildRun run = RunChild("drop", ws.Dir, ws.Tmp, {"QRN_FULL_AT=1"});
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    for (const std::string& line : run.Acks) EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
    EXPECT_EQ(Acked(run), 1);
    EXPECT_EQ(CheckAfterRun("drop", Acked(run), false, ws, pristine), "");
}

// The kernel's file-size limit (with SIGXFSZ ignored) stops an INSERT at whichever file reaches it.
TEST_F(FullDiskTest, InsertStoppedByTheFileSizeLimitChangesNothing) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    const Snapshot pristine = ReadDir(ws.Dir);
    const struct {
        const char* Limit;
        size_t Bytes;
    } cases[] = {
        {"the geometry file's size", pristine.at("ROADS.QRN").size()},
        {"the attribute file's size", pristine.at("ROADS.DBF").size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("limit at ") + c.Limit);
        RestoreDir(ws.Dir, pristine);
        ChildRun run = RunChild("insert", ws.Dir, ws.Tmp, {"QRN_CHILD_FSIZE=" + std::to_string(c.Bytes)});
        ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
        ASSERT_FALSE(run.Acks.empty());
        EXPECT_EQ(run.Acks[0].rfind("err 1 ", 0), 0u) << run.Acks[0];
        EXPECT_EQ(CheckFailedStep(run), "");
        EXPECT_EQ(CheckAfterRun("insert", 0, false, ws, pristine), "");
    }
}

// A real full file system: a small tmpfs holds the table and TMPDIR, filled up so that the pack at
// close has no room for its copies. Needs the right to mount (CI runs as root).
TEST_F(FullDiskTest, PackOnAFullFileSystemFailsThenSucceedsOnceThereIsRoom) {
    Workspace ws;
    std::string mountPoint = ws.Root + "/fs";
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount {
        std::string Path;
        ~Unmount() { ::umount2(Path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    Workspace onFs;  // only its layout: db and tmp live in the tmpfs
    onFs.Dir = mountPoint + "/db";
    onFs.Tmp = mountPoint + "/tmp";
    ASSERT_EQ(::mkdir(onFs.Dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(onFs.Tmp.c_str(), 0755), 0);
    ::setenv("TMPDIR", onFs.Tmp.c_str(), 1);
    ASSERT_EQ(MakeRoads(onFs.Dir, BASE_ROWS), "");
    const Snapshot pristine = ReadDir(onFs.Dir);

    std::string filler = mountPoint + "/filler";
    {
        FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    // The child's acknowledgements go outside the full file system.
    ChildRun run = RunChild("pack", onFs.Dir, onFs.Tmp, {}, ws.Root);
    ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
    std::string acks;
    for (const std::string& line : run.Acks) acks += line + "; ";
    EXPECT_EQ(CheckFailedStep(run), "") << acks;
    // A pack without room keeps the deleted records, marked, in a sound table.
    TableFiles files = CheckTableFiles(onFs.Dir);
    EXPECT_EQ(files.Problem, "");
    EXPECT_GT(files.Deleted, 0) << "the pack had room or lost the deleted records";
    ::unlink(filler.c_str());
    EXPECT_EQ(CheckAfterRun("pack", Acked(run), false, onFs, pristine), "");
}

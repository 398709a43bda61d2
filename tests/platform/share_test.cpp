// Sharing modes: the Windows rule between handles of one process and between processes.
#include "platform/platform.h"
#include "scratch_dir.h"

#include <functional>
#include <string>
#include <atomic>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Holds a file open in one mode and tries further opens beside it, both within one process and
// against a forked child. A table of mode pairs drives the basic checks; other tests try to
// create, delete or copy over the file while it is held. Child and parent keep in step through two
// pipes: the child takes its hold, reports it and waits, so the parent's attempts fall while the
// hold stands. The last test drops that order, lets four processes race and counts overlaps in
// shared memory.
struct OpenMode {
    int Access;
    int Share;
};

PLAT_FILE OpenWith(const std::string& path, OpenMode mode) {
    return PlatFileOpen(path.c_str(), mode.Access, mode.Share, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
}

const OpenMode READ_SHARE_READ = {PLAT_ACCESS_READ, PLAT_SHARE_READ};
const OpenMode READ_SHARE_ALL = {PLAT_ACCESS_READ, PLAT_SHARE_READWRITE};
const OpenMode WRITE_SHARE_ALL = {PLAT_ACCESS_WRITE, PLAT_SHARE_READWRITE};
const OpenMode WRITE_SHARE_READ = {PLAT_ACCESS_WRITE, PLAT_SHARE_READ};
const OpenMode RW_SHARE_NONE = {PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE};
const OpenMode RW_SHARE_ALL = {PLAT_ACCESS_READWRITE, PLAT_SHARE_READWRITE};

// First stays open while Second is tried. Allowed is true when each side's sharing covers the
// other's access: a writer sharing all still refuses a reader that shares only reading, because
// that reader does not accept the write access already held.
struct ShareCase {
    const char* Name;
    OpenMode First;
    OpenMode Second;
    bool Allowed;
};

const ShareCase SHARE_CASES[] = {
    {"two readers sharing read", READ_SHARE_READ, READ_SHARE_READ, true},
    {"reader denies a writer", READ_SHARE_READ, WRITE_SHARE_ALL, false},
    {"reader sharing all admits a writer", READ_SHARE_ALL, WRITE_SHARE_ALL, true},
    {"writer refuses a reader that denies writing", WRITE_SHARE_ALL, READ_SHARE_READ, false},
    {"writer admits a reader that shares writing", WRITE_SHARE_READ, READ_SHARE_ALL, true},
    {"writer sharing read denies a second writer", WRITE_SHARE_READ, WRITE_SHARE_ALL, false},
    {"exclusive open denies everything", RW_SHARE_NONE, READ_SHARE_ALL, false},
    {"nothing opens beside an open", READ_SHARE_ALL, RW_SHARE_NONE, false},
    {"two opens sharing all", RW_SHARE_ALL, RW_SHARE_ALL, true},
};

class PlatShare : public ScratchDir {
protected:
    void SetUp() override {
        // Must run first, since PathOf builds on the directory it creates.
        ScratchDir::SetUp();
        File = PathOf("shared.dat");
        WriteFile("shared.dat", "0123456789");
    }
    std::string File;
};

TEST_F(PlatShare, SameProcessFollowsTheRule) {
    for (const ShareCase& c : SHARE_CASES) {
        SCOPED_TRACE(c.Name);
        PLAT_FILE first = OpenWith(File, c.First);
        ASSERT_NE(first, nullptr);
        PLAT_FILE second = OpenWith(File, c.Second);
        EXPECT_EQ(second != nullptr, c.Allowed);
        if (second) {
            PlatFileClose(second);
        } else {
            EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
        }
        PlatFileClose(first);
        // Closing releases the sharing.
        PLAT_FILE again = OpenWith(File, c.Second);
        // Even a mode refused a moment ago must open now that the first handle is closed.
        EXPECT_NE(again, nullptr);
        PlatFileClose(again);
    }
}

TEST_F(PlatShare, RefusedCreateLeavesContent) {
    PLAT_FILE reader = OpenWith(File, READ_SHARE_READ);
    ASSERT_NE(reader, nullptr);
    // Creating anew would empty the file, so the sharing check has to come before any truncation.
    EXPECT_EQ(PlatFileOpen(File.c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, 0), nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
    EXPECT_EQ(ReadFile("shared.dat"), "0123456789");
    PlatFileClose(reader);
}

TEST_F(PlatShare, OpenFileCannotBeDeleted) {
    PLAT_FILE reader = OpenWith(File, READ_SHARE_ALL);
    ASSERT_NE(reader, nullptr);
    // The reader shares both reading and writing, yet that does not permit deletion.
    EXPECT_FALSE(PlatFileDelete(File.c_str()));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
    PlatFileClose(reader);
    EXPECT_TRUE(PlatFileDelete(File.c_str()));
    EXPECT_FALSE(PlatFileExists(File.c_str()));
}

// A child process that sets something up, tells the parent, and waits for the
// parent's word before it finishes; its exit status is the finish's answer.
class Child {
public:
    // After the fork each process has its own copy of captured variables: what setup stores is
    // visible to finish in the child, but never to the parent.
    Child(std::function<bool()> setup, std::function<int()> finish) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        Pid = fork();
        if (Pid == 0) {
            close(up[0]);
            // With its own copy of the write end closed, the child's read ends instead of blocking
            // if the parent goes away.
            close(down[1]);
            char ready = setup() ? 'Y' : 'N';
            if (write(up[1], &ready, 1) != 1) _exit(90);
            char go;
            if (read(down[0], &go, 1) != 1) _exit(91);
            // _exit skips exit handlers and stdio buffers inherited from the parent, so test
            // output is not written twice.
            _exit(finish());
        }
        // Without this the read below could wait forever if the child died before reporting.
        close(up[1]);
        close(down[0]);
        ToChild = down[1];
        char ready = 'N';
        Ready = read(up[0], &ready, 1) == 1 && ready == 'Y';
        close(up[0]);
    }
    // Lets the child finish and returns its exit status (-1 when it did not exit normally).
    int Finish() {
        // The value is not examined; the arrival of one byte is the signal. Call this once per
        // child, as it closes the pipe and reaps the process.
        char go = 'G';
        if (write(ToChild, &go, 1) != 1) return -1;
        close(ToChild);
        int status = 0;
        waitpid(Pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Ready = false;

private:
    pid_t Pid = -1;
    int ToChild = -1;
};

TEST_F(PlatShare, BetweenProcessesFollowsTheRule) {
    // Two allowed pairs and two refused ones.
    const ShareCase* picked[] = {&SHARE_CASES[0], &SHARE_CASES[1], &SHARE_CASES[3], &SHARE_CASES[4]};
    for (const ShareCase* c : picked) {
        SCOPED_TRACE(c->Name);
        PLAT_FILE held = nullptr;
        Child child([&] { return (held = OpenWith(File, c->First)) != nullptr; }, [&] { return 0; });
        ASSERT_TRUE(child.Ready);
        PLAT_FILE second = OpenWith(File, c->Second);
        EXPECT_EQ(second != nullptr, c->Allowed);
        if (second) PlatFileClose(second);
        EXPECT_EQ(child.Finish(), 0);
        // The child's exit released its sharing.
        PLAT_FILE after = OpenWith(File, RW_SHARE_NONE);
        // An exclusive open succeeds only when no other hold is left, which makes it the strictest
        // test of release.
        EXPECT_NE(after, nullptr);
        PlatFileClose(after);
    }
}

// The child maps the file read-only and closes its handle, as the engines do,
// then reports whether its view still reads the original bytes.
int MapAndCheck(const std::string& path, bool checkOnly, PLAT_MAPPING* mapping) {
    // Called twice in the child: first to create the mapping, later with checkOnly to verify and
    // release it. The results 1, 2 and 3 tell a failed open, a failed mapping and a wrong view
    // apart.
    if (!checkOnly) {
        PLAT_FILE file = OpenWith(path, READ_SHARE_READ);
        if (!file) return 1;
        *mapping = PlatMappingCreate(file);
        PlatFileClose(file);
        return *mapping ? 0 : 2;
    }
    size_t size = 0;
    const unsigned char* view = PlatMappingView(*mapping, &size);
    if (!view || size != 10 || std::string(reinterpret_cast<const char*>(view), size) != "0123456789") return 3;
    PlatMappingUnmapView(*mapping, view);
    PlatMappingClose(*mapping);
    return 0;
}

TEST_F(PlatShare, MappingKeepsSharingAfterHandleIsClosed) {
    PLAT_MAPPING mapping = nullptr;
    Child child([&] { return MapAndCheck(File, false, &mapping) == 0; },
                [&] { return MapAndCheck(File, true, &mapping); });
    ASSERT_TRUE(child.Ready);
    // The child has already closed its file handle, so the refusal comes from the mapping alone.
    EXPECT_EQ(OpenWith(File, WRITE_SHARE_ALL), nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
    PLAT_FILE reader = OpenWith(File, READ_SHARE_READ);
    EXPECT_NE(reader, nullptr);
    PlatFileClose(reader);
    EXPECT_EQ(child.Finish(), 0);
}

TEST_F(PlatShare, CopyOverMappedFileFailsAndLeavesItIntact) {
    WriteFile("other.dat", "replacement text, longer");
    PLAT_MAPPING mapping = nullptr;
    Child child([&] { return MapAndCheck(File, false, &mapping) == 0; },
                [&] { return MapAndCheck(File, true, &mapping); });
    ASSERT_TRUE(child.Ready);
    EXPECT_FALSE(PlatFileCopy(PathOf("other.dat").c_str(), File.c_str(), false));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
    EXPECT_EQ(child.Finish(), 0);  // the child's view still reads the original bytes
    EXPECT_EQ(ReadFile("shared.dat"), "0123456789");
    // The same call succeeds once the child has exited, so its mapping was the only obstacle.
    EXPECT_TRUE(PlatFileCopy(PathOf("other.dat").c_str(), File.c_str(), false));
    EXPECT_EQ(ReadFile("shared.dat"), "replacement text, longer");
}

// Check and take are one step: racing exclusive opens from several processes
// never hold the file at the same time.
TEST_F(PlatShare, RacingExclusiveOpensNeverOverlap) {
    // Shared memory lets all the children update the same counters; ordinary variables would be
    // copied at the fork.
    void* shared = mmap(nullptr, sizeof(std::atomic<int>) * 2, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    std::atomic<int>* inside = new (shared) std::atomic<int>(0);
    std::atomic<int>* overlaps = new (inside + 1) std::atomic<int>(0);
    const int CHILDREN = 4;
    pid_t pids[CHILDREN];
    for (int c = 0; c < CHILDREN; ++c) {
        pids[c] = fork();
        if (pids[c] == 0) {
            int held = 0;
            for (int round = 0; round < 300; ++round) {
                // Neighbouring children ask for different modes in the same round: in round 0,
                // child 0 reads and child 1 wants the file exclusively.
                OpenMode mode = (round + c) % 2 ? RW_SHARE_NONE : READ_SHARE_READ;
                PLAT_FILE file = OpenWith(File, mode);
                if (!file) continue;
                ++held;
                bool exclusive = mode.Share == PLAT_SHARE_NONE;
                // Readers count 1 and an exclusive holder 1000, so four processes cannot confuse
                // the two. An exclusive entrant finding 2 has met two readers; a reader finding
                // 1000 has met an exclusive holder.
                int before = inside->fetch_add(exclusive ? 1000 : 1);
                if (exclusive ? before != 0 : before >= 1000) overlaps->fetch_add(1);
                usleep(50);
                // Must precede the close; otherwise another process could rightly open the file
                // and still see the old count, giving a false overlap.
                inside->fetch_sub(exclusive ? 1000 : 1);
                PlatFileClose(file);
            }
            // A child that never got the file fails, since zero overlaps would then prove little.
            _exit(held > 0 ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(overlaps->load(), 0);
    munmap(shared, sizeof(std::atomic<int>) * 2);
}

}  // namespace

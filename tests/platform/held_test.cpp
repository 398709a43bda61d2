// Held writes: what reaches the file and when, the file position kept, and a failed write-out that stays failed.
#include "platform/platform.h"
#include "scratch_dir.h"

#include <string>

namespace {

class PlatHeldWrites : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        WriteFile("t.bin", std::string(200, 'a'));
        file = PlatFileOpen(PathOf("t.bin").c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING,
                            PLAT_FLAG_NONE);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(PlatFileHoldWrites(file, 64));
    }
    void TearDown() override {
        if (file != nullptr) PlatFileClose(file);
        ScratchDir::TearDown();
    }
    bool Put(int64_t offset, const std::string& bytes) {
        return PlatFileWriteAt(file, offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::string Expect(std::string base, int64_t offset, const std::string& bytes) {
        if (base.size() < offset + bytes.size()) base.resize(offset + bytes.size(), '\0');
        return base.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    }
    PLAT_FILE file = nullptr;
};

TEST_F(PlatHeldWrites, AppendsAndTheHeaderWaitUntilAnotherOperationNeedsThem) {
    std::string disk(200, 'a');
    ASSERT_TRUE(Put(200, std::string(10, 'b')));
    ASSERT_TRUE(Put(210, std::string(10, 'c')));
    ASSERT_TRUE(Put(205, "BB"));  // inside the held tail
    ASSERT_TRUE(Put(0, "HEAD"));
    ASSERT_TRUE(Put(2, "xy"));  // overlaps the held head
    EXPECT_EQ(ReadFile("t.bin"), disk);  // other opens see nothing yet
    int64_t size = 0;
    ASSERT_TRUE(PlatFileSize(file, &size));  // writes them out first
    EXPECT_EQ(size, 220);
    disk = Expect(Expect(Expect(Expect(disk, 0, "HExy"), 200, std::string(10, 'b')), 210, std::string(10, 'c')), 205, "BB");
    EXPECT_EQ(ReadFile("t.bin"), disk);

    // A write that continues nothing held writes out first and is held itself.
    ASSERT_TRUE(Put(220, "ddddd"));
    ASSERT_TRUE(Put(150, "M"));
    disk = Expect(disk, 220, "ddddd");
    EXPECT_EQ(ReadFile("t.bin"), disk);
    // A read of the holder writes out, and reads what it held; the position is where it was set.
    ASSERT_TRUE(PlatFileSeek(file, 149, PLAT_SEEK_SET, nullptr));
    char got[4] = {};
    uint32_t done = 0;
    ASSERT_TRUE(PlatFileRead(file, got, 3, &done));
    EXPECT_EQ(std::string(got, done), "aMa");
    disk = Expect(disk, 150, "M");
    EXPECT_EQ(ReadFile("t.bin"), disk);

    // More than the capacity goes straight to the file.
    ASSERT_TRUE(Put(225, std::string(100, 'e')));
    disk = Expect(disk, 225, std::string(100, 'e'));
    EXPECT_EQ(ReadFile("t.bin"), disk);

    // Writes that go by the file position follow the held ones, which leave it alone.
    ASSERT_TRUE(PlatFileSeek(file, 4, PLAT_SEEK_SET, nullptr));
    ASSERT_TRUE(Put(325, "ff"));
    ASSERT_TRUE(Put(4, "1"));
    ASSERT_TRUE(PlatFileWrite(file, "2", 1));
    disk = Expect(Expect(disk, 325, "ff"), 4, "2");
    EXPECT_EQ(ReadFile("t.bin"), disk);

    // Stopping, the explicit write-out and the close each write out what is held.
    ASSERT_TRUE(Put(327, "g"));
    ASSERT_TRUE(PlatFileHoldWrites(file, 0));
    disk = Expect(disk, 327, "g");
    EXPECT_EQ(ReadFile("t.bin"), disk);
    ASSERT_TRUE(PlatFileHoldWrites(file, 64));
    ASSERT_TRUE(Put(328, "h"));
    ASSERT_TRUE(PlatFileWriteHeld(file));
    disk = Expect(disk, 328, "h");
    EXPECT_EQ(ReadFile("t.bin"), disk);
    ASSERT_TRUE(Put(329, "i"));
    ASSERT_TRUE(Put(1, "j"));
    EXPECT_TRUE(PlatFileClose(file));
    file = nullptr;
    EXPECT_EQ(ReadFile("t.bin"), Expect(Expect(disk, 329, "i"), 1, "j"));
}

TEST_F(PlatHeldWrites, WithoutHoldingAPositionedWriteGoesStraightToTheFile) {
    ASSERT_TRUE(PlatFileHoldWrites(file, 0));
    ASSERT_TRUE(Put(198, "zzz"));
    EXPECT_EQ(ReadFile("t.bin"), std::string(198, 'a') + "zzz");
}

#ifndef _WIN32
TEST_F(PlatHeldWrites, AFailedWriteOutFailsEveryLaterWriteAndFlushUntilTheClose) {
    // A device that is always full: what is held cannot go out.
    PLAT_FILE full = PlatFileOpen("/dev/full", PLAT_ACCESS_READWRITE, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING,
                                  PLAT_FLAG_NONE);
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(PlatFileHoldWrites(full, 64));
    ASSERT_TRUE(PlatFileWriteAt(full, 0, "x", 1));  // held: nothing fails yet
    EXPECT_FALSE(PlatFileWriteHeld(full));
    EXPECT_FALSE(PlatFileWriteAt(full, 0, "y", 1));
    EXPECT_FALSE(PlatFileWriteHeld(full));
    EXPECT_FALSE(PlatFileFlush(full));
    EXPECT_FALSE(PlatFileHoldWrites(full, 0));
    EXPECT_FALSE(PlatFileClose(full));
}
#endif

}  // namespace

// Files: read/write/seek/size round trip, access checks, name resolution without regard to case, copy, delete and replace.
#include "platform/platform.h"
#include "scratch_dir.h"

#include <filesystem>
#include <set>
#include <string>

namespace {

// Tests compare the whole directory listing with an exact set, so the scratch directory must hold
// nothing but what the running test put there.
class PlatFile : public ScratchDir {
protected:
    // Returns bare names with the spelling stored on disk. Because case is kept, a second entry
    // differing only in case shows up as an extra element, and the set makes the unspecified
    // iteration order harmless.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir)) names.insert(entry.path().filename());
        return names;
    }
};

TEST_F(PlatFile, ReadWriteSeekSetEndAndSize) {
    // Read and write access are both needed because this one handle writes, reads back and later
    // truncates.
    PLAT_FILE file = PlatFileOpen(PathOf("data.bin").c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE,
                                  PLAT_CREATE_NEW, PLAT_FLAG_NONE);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(PlatFileWrite(file, "hello world", 11));
    int64_t pos = -1;
    // The write left the position at 11. Moving to 6 lands on the "w", so the read below asks for
    // 32 bytes and gets 11 - 6 = 5.
    ASSERT_TRUE(PlatFileSeek(file, 6, PLAT_SEEK_SET, &pos));
    EXPECT_EQ(pos, 6);
    // Zero-filled because the read stores only the bytes it counts; the remaining zeros end the
    // string for the comparison.
    char buffer[32] = {};
    uint32_t done = 0;
    ASSERT_TRUE(PlatFileRead(file, buffer, sizeof buffer, &done));
    EXPECT_EQ(done, 5u);
    EXPECT_STREQ(buffer, "world");
    // Reading at the end succeeds with a count of 0, so a caller must look at the count, not the
    // return value, to stop.
    ASSERT_TRUE(PlatFileRead(file, buffer, sizeof buffer, &done));
    EXPECT_EQ(done, 0u);  // end of file

    // Offsets from the end may be negative: 11 - 6 = 5, the index of the space.
    ASSERT_TRUE(PlatFileSeek(file, -6, PLAT_SEEK_END, &pos));
    EXPECT_EQ(pos, 5);
    // The file is cut at the current position, so the seek has to come first; here it keeps bytes
    // 0 to 4, "hello".
    ASSERT_TRUE(PlatFileSetEnd(file));
    ASSERT_TRUE(PlatFileFlush(file));
    int64_t size = -1;
    ASSERT_TRUE(PlatFileSize(file, &size));
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(PlatFileClose(file));
    EXPECT_EQ(ReadFile("data.bin"), "hello");
}

TEST_F(PlatFile, AccessModeAndDispositionsAreEnforced) {
    WriteFile("a.txt", "abc");
    PLAT_FILE reader = PlatFileOpen(PathOf("a.txt").c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READWRITE,
                                    PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    ASSERT_NE(reader, nullptr);
    // The access asked for at opening binds the handle: neither a write nor a truncation gets
    // through, and the content check after closing confirms it.
    EXPECT_FALSE(PlatFileWrite(reader, "x", 1));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_ACCESS);
    EXPECT_FALSE(PlatFileSetEnd(reader));
    PlatFileClose(reader);
    EXPECT_EQ(ReadFile("a.txt"), "abc");

    EXPECT_EQ(PlatFileOpen(PathOf("missing").c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, 0),
              nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NOT_FOUND);
    EXPECT_EQ(PlatFileOpen(PathOf("a.txt").c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_CREATE_NEW, 0), nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_EXISTS);

    // This open and the next differ only in disposition, so the differing content afterwards comes
    // from that argument alone.
    PLAT_FILE kept = PlatFileOpen(PathOf("a.txt").c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_OPEN_ALWAYS, 0);
    ASSERT_NE(kept, nullptr);
    PlatFileClose(kept);
    EXPECT_EQ(ReadFile("a.txt"), "abc");  // open-always keeps the content
    PLAT_FILE cut = PlatFileOpen(PathOf("a.txt").c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, 0);
    ASSERT_NE(cut, nullptr);
    PlatFileClose(cut);
    EXPECT_EQ(ReadFile("a.txt"), "");  // create-always truncates
}

TEST_F(PlatFile, NamesResolveWithoutRegardToCase) {
    WriteFile("Roads.DBF", "attr");
    PLAT_FILE file = PlatFileOpen(PathOf("ROADS.dbf").c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READ,
                                  PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    uint32_t done = 0;
    PlatFileRead(file, buffer, 4, &done);
    EXPECT_STREQ(buffer, "attr");
    PlatFileClose(file);
    EXPECT_TRUE(PlatFileExists(PathOf("roads.DBF").c_str()));
    // Only case is ignored: another extension is still a different name.
    EXPECT_FALSE(PlatFileExists(PathOf("roads.QRN").c_str()));

    // An existing entry that matches without regard to case is replaced, never doubled.
    PLAT_FILE replaced = PlatFileOpen(PathOf("ROADS.DBF").c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE,
                                      PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    ASSERT_NE(replaced, nullptr);
    PlatFileWrite(replaced, "new", 3);
    PlatFileClose(replaced);
    // Had the create used the requested spelling, "ROADS.DBF" would appear beside or instead of
    // the old entry.
    EXPECT_EQ(Entries(), (std::set<std::string>{"Roads.DBF"}));
    EXPECT_EQ(ReadFile("Roads.DBF"), "new");
    // Create-new counts an entry that differs only in case as existing.
    EXPECT_EQ(PlatFileOpen(PathOf("roads.dbf").c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_CREATE_NEW, 0),
              nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_EXISTS);

    // A new file takes the name as built.
    PLAT_FILE created = PlatFileOpen(PathOf("New.QRN").c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE,
                                     PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    ASSERT_NE(created, nullptr);
    PlatFileClose(created);
    EXPECT_EQ(Entries(), (std::set<std::string>{"Roads.DBF", "New.QRN"}));

    EXPECT_TRUE(PlatFileDelete(PathOf("roads.dbf").c_str()));
    EXPECT_EQ(Entries(), (std::set<std::string>{"New.QRN"}));
    // The same call fails once the entry is gone, so deleting a missing file is reported, not
    // ignored.
    EXPECT_FALSE(PlatFileDelete(PathOf("roads.dbf").c_str()));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NOT_FOUND);
}

TEST_F(PlatFile, ExactMatchWinsOverCaseInsensitiveOne) {
    // Both names must exist side by side, which needs a case-sensitive file system; elsewhere the
    // second write would land in the first file.
    WriteFile("t.dbf", "lower");
    WriteFile("T.DBF", "upper");
    PLAT_FILE file = PlatFileOpen(PathOf("T.DBF").c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    uint32_t done = 0;
    PlatFileRead(file, buffer, 5, &done);
    EXPECT_STREQ(buffer, "upper");
    PlatFileClose(file);
    // Deletion follows the same preference: the lower-case file goes and its upper-case twin
    // stays.
    EXPECT_TRUE(PlatFileDelete(PathOf("t.dbf").c_str()));
    EXPECT_EQ(Entries(), (std::set<std::string>{"T.DBF"}));
}

TEST_F(PlatFile, OverlongPathsAreRefused) {
    // 5000 characters exceed the 4096-byte path limit of Linux, whereas the 300-character leaf
    // below breaks only the 255-byte limit on a single name.
    std::string longPath = Dir + "/" + std::string(5000, 'x');
    EXPECT_EQ(PlatFileOpen(longPath.c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, 0), nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NAME_TOO_LONG);
    EXPECT_FALSE(PlatFileDelete(longPath.c_str()));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NAME_TOO_LONG);
    std::string longLeaf = Dir + "/" + std::string(300, 'y');  // longer than a directory entry can be
    EXPECT_EQ(PlatFileOpen(longLeaf.c_str(), PLAT_ACCESS_WRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, 0), nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NAME_TOO_LONG);
    // An empty listing shows that no file was created under a shortened name.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(PlatFile, CopyReplacesOrRefusesTheDestination) {
    std::string big(200000, '\0');
    // Byte i holds the low 8 bits of i * 7, so all 256 values occur, zeros included (i = 256 gives
    // 1792, which is 7 * 256). A copy that stopped at a NUL would fail the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteFile("src.bin", big);
    WriteFile("dst.bin", "old content that is longer than nothing");
    // True as the last argument means refuse an existing destination; false, used below, means
    // replace it.
    EXPECT_FALSE(PlatFileCopy(PathOf("src.bin").c_str(), PathOf("dst.bin").c_str(), true));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_EXISTS);
    EXPECT_EQ(ReadFile("dst.bin"), "old content that is longer than nothing");
    ASSERT_TRUE(PlatFileCopy(PathOf("src.bin").c_str(), PathOf("dst.bin").c_str(), false));
    EXPECT_EQ(ReadFile("dst.bin"), big);
    EXPECT_FALSE(PlatFileCopy(PathOf("none.bin").c_str(), PathOf("dst.bin").c_str(), false));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NOT_FOUND);
    // A copy onto itself must not cut the source.
    EXPECT_FALSE(PlatFileCopy(PathOf("src.bin").c_str(), PathOf("SRC.bin").c_str(), false));
    // "SRC.bin" resolves to src.bin, so the two path strings differ although the file is the same.
    // Truncating the destination before noticing that would empty the source.
    EXPECT_EQ(ReadFile("src.bin"), big);
}

// A rename over a file replaces it under the name it already has; it is refused while anyone
// has that file open, as Windows refuses it, and then both files stay as they were.
TEST_F(PlatFile, ReplaceRenamesOverTheTargetUnlessItIsOpen) {
    // The target is stored as t.dbf but addressed as T.DBF below, so the open-file check and the
    // rename both depend on the case-blind lookup.
    WriteFile("t.dbf", "old");
    WriteFile("T.PKD", "new");
    PLAT_FILE reader = PlatFileOpen(PathOf("t.dbf").c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING,
                                    PLAT_FLAG_NONE);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(PlatFileReplace(PathOf("T.PKD").c_str(), PathOf("T.DBF").c_str()));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_SHARING);
    EXPECT_EQ(ReadFile("t.dbf"), "old");
    EXPECT_EQ(ReadFile("T.PKD"), "new");
    // Closing the reader is what lifts the refusal; the identical call then succeeds.
    PlatFileClose(reader);

    ASSERT_TRUE(PlatFileReplace(PathOf("T.PKD").c_str(), PathOf("T.DBF").c_str()));
    // A single entry proves two things: the source name is gone, and the target kept its
    // lower-case spelling.
    EXPECT_EQ(Entries(), (std::set<std::string>{"t.dbf"}));
    EXPECT_EQ(ReadFile("t.dbf"), "new");
    EXPECT_TRUE(PlatDirFlush(Dir.c_str()));

    EXPECT_FALSE(PlatFileReplace(PathOf("missing").c_str(), PathOf("t.dbf").c_str()));
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NOT_FOUND);
    ASSERT_TRUE(PlatFileReplace(PathOf("t.dbf").c_str(), PathOf("fresh.dbf").c_str()));  // a new name as given
    EXPECT_EQ(Entries(), (std::set<std::string>{"fresh.dbf"}));
}

}  // namespace

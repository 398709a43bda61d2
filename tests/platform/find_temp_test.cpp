// Directory search by wildcard and the temporary directory and names.
#include "platform/platform.h"
#include "scratch_dir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

// Searches a scratch directory by wildcard and checks the temporary directory and file names. The
// fixture walks a whole search and gathers the names in a multiset, so listing order does not
// matter while a name reported twice would still fail the comparison. The temporary directory test
// needs no files, so it runs without the fixture and changes TMPDIR instead.
class PlatFind : public ScratchDir {
protected:
    std::multiset<std::string> FindAll(const std::string& pattern, size_t nameMax = 256) {
        std::multiset<std::string> found;
        char name[256];
        PLAT_FIND find = PlatFindFirst((Dir + "/" + pattern).c_str(), name, nameMax);
        if (!find) return found;
        do {
            found.insert(name);
        } while (PlatFindNext(find, name, nameMax));
        PlatFindClose(find);
        return found;
    }
};

TEST_F(PlatFind, WildcardsMatchWithoutRegardToCase) {
    for (const char* name : {"a.QRN", "b.qrn", "c.DBF", "long_name.Qrn", "d.QRN.bak", "qrn"}) WriteFile(name, "");
    EXPECT_EQ(FindAll("*.QRN"), (std::multiset<std::string>{"a.QRN", "b.qrn", "long_name.Qrn"}));
    EXPECT_EQ(FindAll("?.qrn"), (std::multiset<std::string>{"a.QRN", "b.qrn"}));
    // The count of six includes "qrn", so this pattern also matches a name without a dot.
    EXPECT_EQ(FindAll("*.*").size(), 6u);
    EXPECT_EQ(FindAll("*N*").size(), 5u);  // "c.DBF" is the one without an n
    // "a.QRN" needs 5 bytes plus the terminator, exactly 6, while "long_name.Qrn" needs 14.
    EXPECT_EQ(FindAll("*.QRN", 6), (std::multiset<std::string>{"a.QRN", "b.qrn"}));  // names that cannot fit are left out

    char name[64];
    EXPECT_EQ(PlatFindFirst((Dir + "/*.ZZZ").c_str(), name, sizeof name), nullptr);
    EXPECT_EQ(PlatLastFileError(), PLAT_ERR_NOT_FOUND);
    EXPECT_EQ(PlatFindFirst((Dir + "/nodir/*.QRN").c_str(), name, sizeof name), nullptr);
}

TEST(PlatTemp, DirectoryComesFromTmpdirWithSeparator) {
    const char* saved = getenv("TMPDIR");
    // Copied because the setenv calls below may invalidate the pointer getenv returned.
    std::string keep = saved ? saved : "";
    char dir[260];
    setenv("TMPDIR", "/var/tmp", 1);
    ASSERT_TRUE(PlatTempDir(dir, sizeof dir));
    EXPECT_STREQ(dir, "/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    ASSERT_TRUE(PlatTempDir(dir, sizeof dir));
    EXPECT_STREQ(dir, "/var/tmp/");
    EXPECT_FALSE(PlatTempDir(dir, 5));
    unsetenv("TMPDIR");
    ASSERT_TRUE(PlatTempDir(dir, sizeof dir));
    EXPECT_STREQ(dir, "/tmp/");
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
}

TEST_F(PlatFind, TempNamesAreUniqueAndCreatedEmpty) {
    std::set<std::string> names;
    const std::regex shape(Dir + "/DBF[0-9A-F]{4}\\.TMP");
    for (int i = 0; i < 200; ++i) {
        char name[512];
        // Only the first three characters of the prefix "DBFX" appear in the name, as the pattern
        // above requires.
        ASSERT_TRUE(PlatTempFileName((Dir + "/").c_str(), "DBFX", name, sizeof name));
        EXPECT_TRUE(std::regex_match(std::string(name), shape)) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(name));
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 200u);

    char name[512];
    ASSERT_TRUE(PlatTempFileName(Dir.c_str(), "QRN", name, sizeof name));  // separator added when missing
    EXPECT_EQ(std::string(name).rfind(Dir + "/QRN", 0), 0u);
    // Room for "/QRN" and the terminator but not for the digits and extension.
    EXPECT_FALSE(PlatTempFileName(Dir.c_str(), "QRN", name, Dir.size() + 5));
}

}  // namespace

// File-level operations: create, add field, open checks, field queries, paths and delete.
#include "dbf_test_util.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Creates, extends, opens and deletes tables in a temporary directory, then checks the returned
// codes and mostly also the bytes or files left on disk. Tables are built through the API or
// written as raw bytes, so a layout can be checked without trusting the reader that the same API
// offers. Refused calls are followed by a comparison with the earlier bytes, or by a look at
// whether the file is still there. The tests share no state; what has to hold within one is that a
// handle is closed before its file is extended, deleted or read back. The last test forks, because
// it lowers a process-wide limit.
Bytes TodayBytes() {
    PlatDate date;
    PlatLocalDate(&date);
    return {(unsigned char)(date.Year - 1900), (unsigned char)date.Month, (unsigned char)date.Day};
}

TEST(DbfCreate, WritesThe34ByteEmptyFileAndCompletesTheExtension) {
    TempDir dir;
    ASSERT_EQ(DBF_OK, DbfCreate(dir.File("ROADS").c_str()));
    Bytes b = ReadBytes(dir.File("ROADS.dbf"));
    // Starting from 34 zeros means that the bytes not set below are checked too: they must be zero
    // in the file.
    Bytes expected(34, 0);
    expected[0] = 3;
    Bytes today = TodayBytes();
    std::copy(today.begin(), today.end(), expected.begin() + 1);
    // Lengths are stored low byte first. 0x21 is 33, the 32-byte header plus the terminator at
    // offset 32; the record length is 1, because a record without fields still has its flag byte.
    expected[8] = 0x21;
    expected[10] = 0x01;
    expected[32] = 0x0D;
    expected[33] = 0x1A;
    EXPECT_EQ(expected, b);

    // An extension of any kind is kept; a dot in a directory name is not an extension.
    ASSERT_EQ(DBF_OK, DbfCreate(dir.File("RIVERS.DBF").c_str()));
    EXPECT_EQ(34u, ReadBytes(dir.File("RIVERS.DBF")).size());
    EXPECT_FALSE(std::filesystem::exists(dir.File("RIVERS.DBF.dbf")));
    std::filesystem::create_directory(dir.File("a.b"));
    ASSERT_EQ(DBF_OK, DbfCreate(dir.File("a.b/LAKES").c_str()));
    EXPECT_EQ(34u, ReadBytes(dir.File("a.b/LAKES.dbf")).size());
}

TEST(DbfAddField, AppendsTheDescriptorAndUpdatesTheHeader) {
    TempDir dir;
    std::string path = dir.File("T.DBF");
    ASSERT_EQ(DBF_OK, DbfCreate(path.c_str()));
    ASSERT_EQ(DBF_OK, DbfAddField(path.c_str(), "NAME", 'C', 10, 3));
    Bytes b = ReadBytes(path);
    // One descriptor adds 32 bytes, so the file grows from 34 to 66 and the header length from 33
    // to 65. The record length goes from 1 to 11: the flag byte plus a width of 10.
    ASSERT_EQ(66u, b.size());
    EXPECT_EQ(65, U16(b, 8));
    EXPECT_EQ(11, U16(b, 10));
    EXPECT_EQ(0u, U32(b, 4));
    Bytes descriptor(32, 0);
    memcpy(descriptor.data(), "NAME", 4);
    descriptor[11] = 'C';
    descriptor[16] = 10;
    descriptor[17] = 0;  // decimals of a C field are always 0
    EXPECT_EQ(descriptor, Bytes(b.begin() + 32, b.begin() + 64));
    EXPECT_EQ(0x0D, b[64]);
    EXPECT_EQ(0x1A, b[65]);
}

TEST(DbfAddField, ChecksAndCompletesDefinitions) {
    // Numeric rows probe the limit where decimals need two more places than their own count: 5
    // wide with 3 decimals just fits (3 + 2 = 5), 5 with 4 does not (6). For 254 decimals the sum
    // is 256, which would be 0 in eight bits. The D and L rows ask for odd sizes and expect 8 and
    // 1, with no decimals.
    struct Case {
        const char* Name;
        char Type;
        int Width, Decimals;
        uint16_t Result;
        int StoredWidth, StoredDecimals;
    } cases[] = {
        {"C254", 'C', 254, 0, DBF_OK, 254, 0},
        {"C255", 'C', 255, 0, DBF_BAD_FIELD_DEF, 0, 0},
        {"C0", 'C', 0, 0, DBF_BAD_FIELD_DEF, 0, 0},
        {"N19_4", 'N', 19, 4, DBF_OK, 19, 4},
        {"N5_3", 'N', 5, 3, DBF_OK, 5, 3},
        {"F1_0", 'F', 1, 0, DBF_OK, 1, 0},
        {"N5_4", 'N', 5, 4, DBF_BAD_FIELD_DEF, 0, 0},
        {"N1_1", 'N', 1, 1, DBF_BAD_FIELD_DEF, 0, 0},
        {"N20_0", 'N', 20, 0, DBF_BAD_FIELD_DEF, 0, 0},
        {"N10_254", 'N', 10, 254, DBF_BAD_FIELD_DEF, 0, 0},  // decimals + 2 must not wrap around
        {"D", 'D', 3, 2, DBF_OK, 8, 0},
        {"L", 'L', 5, 3, DBF_OK, 1, 0},
        {"M", 'M', 10, 0, DBF_BAD_FIELD_DEF, 0, 0},
        {"X", 'X', 10, 0, DBF_BAD_FIELD_DEF, 0, 0},
        {"ELEVENCHARS", 'C', 4, 0, DBF_OK, 4, 0},
        {"TWELVECHARSX", 'C', 4, 0, DBF_BAD_FIELD_DEF, 0, 0},
    };
    TempDir dir;
    // The path has no extension here, so the library has to complete it in create, add and open
    // alike, while the direct reads below append .dbf themselves.
    std::string path = dir.File("T");
    ASSERT_EQ(DBF_OK, DbfCreate(path.c_str()));
    uint16_t added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // All rows work on one growing file, so a refusal is also checked against a table that
        // already holds fields.
        Bytes before = ReadBytes(path + ".dbf");
        ASSERT_EQ(c.Result, DbfAddField(path.c_str(), c.Name, c.Type, (uint8_t)c.Width, (uint8_t)c.Decimals));
        if (c.Result != DBF_OK) {
            EXPECT_EQ(before, ReadBytes(path + ".dbf"));
            continue;
        }
        // Field numbers start at 1, so after an accepted row this count is also the number of the
        // field just added. Refused rows must not reach this line.
        ++added;
        DbfFileInfo* info = nullptr;
        ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 1, 0, 0, &info));
        // Room for the longest name, 11 characters, and the NUL that the query adds although the
        // file stores none for it.
        char name[12];
        char type = 0;
        uint8_t width = 0, decimals = 0;
        ASSERT_EQ(DBF_OK, DbfGetFieldName(info, added, name));
        EXPECT_STREQ(c.Name, name);
        ASSERT_EQ(DBF_OK, DbfGetFieldType(info, added, &type));
        EXPECT_EQ(c.Type, type);
        ASSERT_EQ(DBF_OK, DbfGetFieldLength(info, added, &width));
        EXPECT_EQ(c.StoredWidth, width);
        ASSERT_EQ(DBF_OK, DbfGetFieldDecimals(info, added, &decimals));
        EXPECT_EQ(c.StoredDecimals, decimals);
        EXPECT_EQ(DBF_OK, DbfClose(info));
    }
    // The 11-character name fills its area with no NUL.
    Bytes b = ReadBytes(path + ".dbf");
    // The last accepted row is the 11-character name, since the row after it is refused. Seven
    // rows are accepted, which puts its descriptor at 32 + 32 * 6 = 224.
    size_t at = 32 + 32 * (added - 1);
    EXPECT_EQ("ELEVENCHARS", Text(b, at, 11));
    EXPECT_EQ('C', b[at + 11]);
}

TEST(DbfAddField, RefusesAFileWithRecords) {
    TempDir dir;
    std::string path = dir.File("T.DBF");
    CreateTable(path, {{"A", 'C', 3, 0}});
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 0, 0, 0, &info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    // Taken after the close, so the appended record and its count are already in the file and only
    // the refused call could change the bytes.
    Bytes before = ReadBytes(path);
    EXPECT_EQ(DBF_BAD_FIELD_DEF, DbfAddField(path.c_str(), "B", 'C', 3, 0));
    EXPECT_EQ(before, ReadBytes(path));
}

TEST(DbfOpen, FieldQueriesRefuseFieldNumbersOutOfRange) {
    TempDir dir;
    std::string path = dir.File("T.DBF");
    CreateTable(path, {{"A", 'C', 3, 0}, {"B", 'N', 5, 1}});
    for (int readOnly = 0; readOnly <= 1; ++readOnly) {
        DbfFileInfo* info = nullptr;
        ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), readOnly, 0, 0, &info));
        uint16_t count = 0;
        EXPECT_EQ(DBF_OK, DbfGetFieldCount(info, &count));
        EXPECT_EQ(2, count);
        // With two fields the valid numbers are 1 and 2; 0 and 3 are the nearest values outside on
        // either side.
        for (uint16_t field : {0, 3}) {
            char name[12];
            char type;
            uint8_t byte;
            EXPECT_EQ(DBF_BAD_FIELD, DbfGetFieldName(info, field, name));
            EXPECT_EQ(DBF_BAD_FIELD, DbfGetFieldType(info, field, &type));
            EXPECT_EQ(DBF_BAD_FIELD, DbfGetFieldLength(info, field, &byte));
            EXPECT_EQ(DBF_BAD_FIELD, DbfGetFieldDecimals(info, field, &byte));
        }
        EXPECT_EQ(DBF_OK, DbfClose(info));
    }
}

TEST(DbfOpen, HeaderOnlyChecks) {
    TempDir dir;
    std::string path = dir.File("T.DBF");
    // HeaderLength 33 opens with no fields; the terminator byte is never read.
    Bytes b = BuildDbf({}, {});
    // Offset 32 is where the terminator belongs. With a header length of 33 there is no room for a
    // descriptor, so the open succeeds with zero fields whatever this byte holds.
    b[32] = 'x';
    WriteBytes(path, b);
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 1, 0, 0, &info));
    EXPECT_EQ(0, info->NumFields);
    EXPECT_EQ(DBF_NO_RECORD, DbfFirstRecord(info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
    // An encrypted file is refused in both access modes.
    b[15] = 1;
    WriteBytes(path, b);
    EXPECT_EQ(DBF_READ_ERROR, DbfOpen(path.c_str(), 1, 0, 0, &info));
    EXPECT_EQ(DBF_READ_ERROR, DbfOpen(path.c_str(), 0, 0, 0, &info));
    // The pointer still had its old value from the handle closed above, so this shows that a
    // refused open clears it.
    EXPECT_EQ(nullptr, info);
    // A file that is not there gives a different code from one that is there but refused for its
    // contents.
    EXPECT_EQ(DBF_OPEN_ERROR, DbfOpen(dir.File("MISSING").c_str(), 1, 0, 0, &info));
}

TEST(DbfPaths, TooLongPathsAreRefusedAndNothingIsTouched) {
    TempDir dir;
    std::string base = dir.File("");
    // 127 characters in all is the limit, the appended extension included.
    std::string fits = base + std::string(127 - base.size() - 4, 'a');
    // One character more than the name above: with the four of .dbf the whole path comes to 128,
    // one past the limit.
    std::string tooLong = base + std::string(127 - base.size() - 3, 'b');
    ASSERT_EQ(DBF_OK, DbfCreate(fits.c_str()));
    EXPECT_TRUE(std::filesystem::exists(fits + ".dbf"));
    EXPECT_EQ(DBF_CREATE_ERROR, DbfCreate(tooLong.c_str()));
    EXPECT_EQ(DBF_CREATE_ERROR, DbfCreate(std::string(4000, 'c').c_str()));
    DbfFileInfo* info = nullptr;
    EXPECT_EQ(DBF_OPEN_ERROR, DbfOpen(std::string(4000, 'c').c_str(), 1, 0, 0, &info));
    EXPECT_EQ(DBF_OPEN_ERROR, DbfAddField(tooLong.c_str(), "A", 'C', 1, 0));

    // A refused path deletes nothing, even where the system could have taken the name.
    WriteBytes(tooLong + ".dbf", BuildDbf({}, {}));
    // The call reports success even for a refused path, so the return value alone proves nothing;
    // the check that the file still exists does.
    EXPECT_EQ(DBF_OK, DbfDeleteFile(tooLong.c_str()));
    EXPECT_TRUE(std::filesystem::exists(tooLong + ".dbf"));
    EXPECT_EQ(DBF_OK, DbfDeleteFile(fits.c_str()));
    EXPECT_FALSE(std::filesystem::exists(fits + ".dbf"));
    EXPECT_EQ(DBF_OK, DbfDeleteFile(fits.c_str()));  // nothing left to delete
}

TEST(DbfDeleteFile, AnOpenFileIsKeptAndTheFailureReported) {
    TempDir dir;
    std::string path = dir.File("HELD.DBF");
    ASSERT_EQ(DBF_OK, DbfCreate(path.c_str()));
    for (int readOnly : {1, 0}) {
        SCOPED_TRACE(readOnly);
        DbfFileInfo* holder = nullptr;
        ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), readOnly, 0, 0, &holder));
        // The handle held by this same process is enough to block the delete, in read-only as well
        // as read/write mode.
        EXPECT_EQ(DBF_WRITE_ERROR, DbfDeleteFile(path.c_str()));
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(DBF_OK, DbfClose(holder));
    }
    // The same call works once both holders are closed, so the refusals above came from the open
    // handles and not from the path.
    EXPECT_EQ(DBF_OK, DbfDeleteFile(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A read-only open of a file that the address space left cannot map reads it through the handle:
// in a child process whose address space is capped below the file's size, every record is read
// in file order and by number, with the deleted ones skipped.
TEST(DbfOpen, AFileLargerThanTheAddressSpaceLeftIsReadThroughTheHandle) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space cap";
#else
    const int32_t count = 1000000;  // 40 MB of 40-byte records, every 1000th deleted
    std::vector<std::string> records(count);
    for (int32_t i = 0; i < count; ++i) {
        char record[41];
        // The flag, the R, seven digits and 31 blanks make 40 bytes, and the NUL needs the 41st.
        // The number inside lets the reader check that a record's content belongs to its position.
        std::snprintf(record, sizeof record, "%cR%07d%-31s", i % 1000 == 999 ? '*' : ' ', i, "");
        records[i] = record;
    }
    TempDir dir;
    std::string path = dir.File("BIG.DBF");
    WriteBytes(path, BuildDbf({{"NAME", 'C', 39, 0}}, records));
    // Gives up the million strings before the fork, so the child does not inherit them.
    records.clear();
    records.shrink_to_fit();

    // The cap also lowers the hard limit, which an ordinary process cannot raise again, so it is
    // set in a child. The child leaves through _exit on all its paths and so never runs on into
    // the parent's checks; its exit code names the step that failed.
    pid_t pid = fork();
    if (pid == 0) {
        long vmKb = -1;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 7, "VmSize:") == 0) vmKb = std::atol(line.c_str() + 7);
        struct rlimit cap = {};
        // VmSize is given in kB, hence the factor 1024. The 16 MB left over are enough for
        // ordinary buffers but not for mapping 40 MB.
        cap.rlim_cur = cap.rlim_max = (rlim_t)(vmKb + 16 * 1024) * 1024;  // 16 MB more than now
        if (vmKb < 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(10);
        DbfFileInfo* info = nullptr;
        if (DbfOpen(path.c_str(), 1, 0, 0, &info) != DBF_OK) _exit(11);
        if (info->View != nullptr || info->File == nullptr) _exit(12);  // it must not have been mapped
        int32_t seen = 0;
        for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info)) {
            int32_t n = DbfCurrentRecordNumber(info);
            char expected[40];
            std::snprintf(expected, sizeof expected, "R%07d%-31s", n, "");
            if (n % 1000 == 999 || GetText(info, 1) != expected) _exit(13);
            ++seen;
        }
        // One record in a thousand is deleted, so 999000 of the million must have been seen.
        if (seen != count - count / 1000) _exit(14);
        // The jumps go to the end, the start, the middle and back, so reading ahead in file order
        // cannot serve them all. 999999 and 999 are deleted records and must give DBF_NO_RECORD;
        // the other four must return their own text.
        for (int32_t n : {count - 1, 0, 123456, count - 2, 999, 1000}) {
            uint16_t r = DbfGoToRecord(info, n);
            char expected[40];
            std::snprintf(expected, sizeof expected, "R%07d%-31s", n, "");
            if (n % 1000 == 999 ? r != DBF_NO_RECORD : r != DBF_OK || GetText(info, 1) != expected) _exit(15);
        }
        _exit(DbfClose(info) == DBF_OK ? 0 : 16);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // A child killed by a signal has no exit code, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "10 cap, 11 open, 12 mapped, 13 record, 14 count, 15 by number, 16 close";
#endif
}

}  // namespace

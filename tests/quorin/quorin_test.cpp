// Tests of the Quorin geometry engine: file bytes, reading, writing, packing and damaged files.
#include "quorin/Qrnfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// These tests run the engine on real files in a private directory and check both what its calls
// return and the raw bytes they leave behind. MakePair writes a small pair through the engine; a
// test then reopens it, changes it, and reads the files back with ReadBytes and Big, which decode
// without the engine's help. Damaged and unusual files are built by hand from Header, PutBig and
// WriteBytes. The expected numbers follow from the layout used throughout: a 100-byte file header,
// records with an 8-byte header before their content, and 8-byte index entries.
typedef std::vector<unsigned char> Bytes;

// The stream iterators copy raw bytes, whitespace included. A file that cannot be opened comes
// back as an empty vector, so its absence shows up as a size or content mismatch in the caller.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters where a path is written repeatedly, as the damaged-file cases do with X.QRN:
// a shorter content must not keep the tail of the one before. An empty vector leaves a file of
// zero bytes.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

bool Exists(const std::string& path)
{
    std::ifstream in(path);
    return in.good();
}

// Uses at(), so a file shorter than expected throws and fails the test instead of being read past
// its end. The bytes are widened to unsigned before the shift, which keeps the top byte out of
// signed overflow. For example, 00 00 00 5C gives 92.
int32_t Big(const Bytes& b, size_t at)
{
    return (int32_t)(((uint32_t)b.at(at) << 24) | ((uint32_t)b.at(at + 1) << 16) | ((uint32_t)b.at(at + 2) << 8) |
                     (uint32_t)b.at(at + 3));
}

// Grows the vector with zero bytes when the field lies past its end, so a call can also lengthen
// the content. The shifts run 24, 16, 8, 0, putting the most significant byte first.
void PutBig(Bytes& b, size_t at, int32_t value)
{
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)((uint32_t)value >> (24 - 8 * i));
}

// Unlike PutBig this does not grow the vector: the caller must already hold at + 4 bytes, as
// Header does with its 100.
void PutLittle(Bytes& b, size_t at, int32_t value)
{
    for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)((uint32_t)value >> (8 * i));
}

// A 100-byte header with the given code and length in words.
Bytes Header(int32_t fileCode, int32_t fileLength, int32_t fixedLength = 0)
{
    Bytes b(100, 0);
    PutBig(b, 0, fileCode);
    // A non-zero value here makes the file one of fixed-size records, which the engine counts
    // without an index.
    PutBig(b, 8, fixedLength);
    PutBig(b, 24, fileLength);
    // The version and the geometry type are little-endian, while the code and the lengths above
    // are big-endian, hence the two helpers.
    PutLittle(b, 28, 1000);
    PutLittle(b, 32, 1);
    return b;
}

// Content of n bytes, each byte the seed plus its position.
Bytes Content(int n, unsigned char seed)
{
    Bytes b((size_t)n);
    // The sum is cut to one byte, so it wraps: Content(4, 0xFE) is FE FF 00 01.
    for (int i = 0; i < n; i++) b[(size_t)i] = (unsigned char)(seed + i);
    return b;
}

// The keep bits of a pack of n records that keeps the listed ones.
std::vector<uint8_t> Keep(int n, std::initializer_list<int> kept)
{
    // The extra byte covers the remainder of n / 8 and leaves at least one byte even for n = 0.
    // Bit i % 8 of byte i / 8 stands for record i, so Keep(4, {0, 2, 3}) is the single byte 0x0D.
    std::vector<uint8_t> bits((size_t)n / 8 + 1, 0);
    for (int i : kept) bits[(size_t)i / 8] |= (uint8_t)(1u << (i % 8));
    return bits;
}

// Gives each test its own directory and points TMPDIR into it for the test's duration. The
// environment belongs to the whole process, so TearDown has to put the old value back before the
// next test starts.
class QuorinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR is treated like an unset one; otherwise the pattern would start at the
        // root directory.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qrntest.XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable buffer with a
        // terminator, not the string's constant data.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        // Packs put their temporary pair here, so leftovers can be seen.
        tempDir_ = dir_ + "/tmp";
        ASSERT_EQ(system(("mkdir -p '" + tempDir_ + "'").c_str()), 0);
        // The old value is copied before setenv runs, because base points into the environment and
        // may no longer be valid afterwards.
        oldTmp_ = base ? base : "";
        hadTmp_ = base != nullptr;
        setenv("TMPDIR", tempDir_.c_str(), 1);
    }

    void TearDown() override
    {
        // Setting an empty value is not the same as having none, so a variable that was absent
        // before is removed again.
        if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
        else unsetenv("TMPDIR");
        // dir_ stays empty when SetUp could not create the directory, and then there is nothing to
        // remove.
        if (!dir_.empty()) {
            EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
        }
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(tempDir_.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    // A pair of n records of 20 content bytes, written through the engine.
    std::string MakePair(const std::string& name, int n)
    {
        // EXPECT is used here and not ASSERT, because a fatal assertion returns without a value
        // and is limited to functions returning void.
        std::string path = Path(name + ".QRN");
        EXPECT_TRUE(QrnCreate(path.c_str(), 1));
        QrnFileInfo* q = QrnAlloc(path.c_str());
        EXPECT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
        for (int i = 0; i < n; i++) {
            // The seed tells the records apart: record 0 starts with byte 0, record 1 with 16,
            // record 2 with 32. With 28 bytes per record, record i begins at byte 100 + 28 * i.
            Bytes c = Content(20, (unsigned char)(16 * i));
            EXPECT_TRUE(QrnAppendRecord(q, c.data(), 20));
        }
        // The pair is closed before the path is handed out, so the test starts with finished
        // headers and no open handle on either file.
        EXPECT_TRUE(QrnClose(q));
        QrnFree(q);
        return path;
    }

    // Empty until mkdtemp has succeeded; TearDown relies on that.
    std::string dir_;
    std::string tempDir_;
    std::string oldTmp_;
    // Separates a TMPDIR that was unset from one that was set to an empty value, which oldTmp_
    // alone cannot do.
    bool hadTmp_ = false;
};

TEST(QrnIndexFileName, Cases)
{
    struct Case {
        const char* main;
        const char* index;
        // Zero-based position of the replaced letter, which is also the return value. In ROADS.QRN
        // the N at position 8 becomes X, and the replacement takes the case of the letter it
        // replaces.
        int pos;
    } cases[] = {
        {"ROADS.QRN", "ROADS.QRX", 8},
        {"roads.qrn", "roads.qrx", 8},
        {"d/Roads.Qrn", "d/Roads.Qrx", 10},
        {"abc.wzt", "abx.wzt", 2},
        {"ABC.WZT", "ABX.WZT", 2},
        {"ab.wzt", "ab.wzx", 5},
        {"QRN1A2B.TMP", "QRN1A2B.TMX", 10},
    };
    for (const Case& c : cases) {
        char out[QRN_PATH_MAX];
        EXPECT_EQ(QrnIndexFileName(c.main, out, sizeof out), c.pos) << c.main;
        EXPECT_STREQ(out, c.index);
    }
    // ROADS.QRN needs ten bytes with its terminator, so six are too few.
    char small[6];
    EXPECT_EQ(QrnIndexFileName("ROADS.QRN", small, sizeof small), -1);  // does not fit
    // Here the buffer would be large enough; an empty name has no letter to replace, and the
    // result is the same -1.
    EXPECT_EQ(QrnIndexFileName("", small, sizeof small), -1);
}

TEST_F(QuorinTest, CreateWritesBothHeadersAndReplacesExistingFiles)
{
    std::string main = Path("T.QRN");
    // The old files are longer than a header and filled with other bytes, so contents that
    // survived creation would show in the size or in the comparison.
    WriteBytes(main, Bytes(500, 0xAA));
    WriteBytes(Path("T.QRX"), Bytes(300, 0xBB));
    ASSERT_TRUE(QrnCreate(main.c_str(), 5));

    // The whole header is compared, so bytes not set below must be zero. The length is 50 because
    // it counts 16-bit words: 100 bytes / 2. Version 1000 is 0x3E8, stored as E8 03.
    Bytes expected(100, 0);
    const unsigned char fixedPart[] = {0x00, 0x00, 0x27, 0x0A};  // 9994 big-endian
    std::memcpy(expected.data(), fixedPart, 4);
    expected[27] = 50;                      // FileLength, big-endian
    expected[28] = 0xE8, expected[29] = 3;  // Version 1000, little-endian
    expected[32] = 5;                       // GeometryType, little-endian
    EXPECT_EQ(ReadBytes(main), expected);
    // With no records both files consist of a header alone, so their lengths agree and the two are
    // byte for byte equal.
    EXPECT_EQ(ReadBytes(Path("T.QRX")), expected);

    QrnFileInfo* q = QrnAlloc(main.c_str());
    EXPECT_EQ(QrnGetNumRecs(q), 0);  // opens read-only on demand
    EXPECT_TRUE(QrnIsOpen(q));
    EXPECT_EQ(QrnGetType(q), 5);
    EXPECT_EQ(QrnGetVersion(q), 1000);
    // Starting from ones makes a call that stores nothing visible: the sum would stay 4 instead of
    // 0.
    double box[4] = {1, 1, 1, 1};
    QrnGetExtent(q, &box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 0.0);
    QrnFree(q);
}

TEST_F(QuorinTest, AppendPlacesRecordsAndIndexEntries)
{
    std::string main = MakePair("A", 3);
    Bytes m = ReadBytes(main);
    Bytes x = ReadBytes(Path("A.QRX"));
    // Three records of 8 + 20 bytes after the header give 100 + 84 = 184; three index entries give
    // 100 + 24 = 124. In words these are the 92 and 62 checked next.
    ASSERT_EQ(m.size(), 184u);
    ASSERT_EQ(x.size(), 124u);
    EXPECT_EQ(Big(m, 24), 92);  // FileLength in words after close
    EXPECT_EQ(Big(x, 24), 62);
    for (int i = 0; i < 3; i++) {
        size_t at = 100 + 28 * (size_t)i;
        // Record numbers in the file start at 1, while the engine's calls count from 0. The length
        // that follows is in words and leaves out the record's own 8-byte header: 20 / 2 = 10.
        EXPECT_EQ(Big(m, at), i + 1);
        EXPECT_EQ(Big(m, at + 4), 10);
        EXPECT_EQ(Bytes(m.begin() + (long)at + 8, m.begin() + (long)at + 28), Content(20, (unsigned char)(16 * i)));
        // Index offsets are in words too: record i starts at byte 100 + 28 * i, which is word 50 +
        // 14 * i. Record 2 therefore has 78.
        EXPECT_EQ(Big(x, 100 + 8 * (size_t)i), 50 + 14 * i);
        EXPECT_EQ(Big(x, 104 + 8 * (size_t)i), 10);
    }
}

// Every open mode reads the same records; -1 asks for the entry after the current one.
TEST_F(QuorinTest, ReadsInEveryMode)
{
    std::string main = MakePair("R", 6);
    for (int mode : {QRN_OPEN_READ, QRN_OPEN_READ_SHARED, QRN_OPEN_UPDATE}) {
        SCOPED_TRACE(mode);
        QrnFileInfo* q = QrnAlloc(main.c_str());
        ASSERT_TRUE(QrnOpen(q, mode));
        // The modes hold their data differently: both read modes here have a DataView,
        // QRN_OPEN_READ alone has an IndexBuf, and update has neither. The checks below demand the
        // same answers from all three.
        EXPECT_EQ(q->DataView != nullptr, mode != QRN_OPEN_UPDATE);
        EXPECT_EQ(q->IndexBuf != nullptr, mode == QRN_OPEN_READ);
        EXPECT_EQ(QrnGetNumRecs(q), 6);
        EXPECT_EQ(QrnGetRecordOffset(q, 0), 100);
        // A negative number is answered with the offset of the first record.
        EXPECT_EQ(QrnGetRecordOffset(q, -5), 100);
        EXPECT_EQ(QrnGetRecordOffset(q, 1), 128);
        EXPECT_EQ(QrnGetRecordOffset(q, 2), 156);
        EXPECT_EQ(QrnGetRecordLength(q, 2), 20);
        // Numbers outside the table are tolerated by the length and deleted queries, which answer
        // 0 and false. QrnReadRecord is stricter and asserts on them.
        EXPECT_EQ(QrnGetRecordLength(q, 6), 0);
        EXPECT_EQ(QrnGetRecordLength(q, -1), 0);
        EXPECT_FALSE(QrnIsRecordDeleted(q, 2));
        EXPECT_FALSE(QrnIsRecordDeleted(q, 99));

        unsigned char buf[20];
        ASSERT_TRUE(QrnReadRecord(q, 4, buf, sizeof buf));
        // Record 4 was written with seed 16 * 4 = 64.
        EXPECT_EQ(Bytes(buf, buf + 20), Content(20, 64));
        EXPECT_EQ(q->CurrentRecNum, 4);
        int32_t offset = 0, length = 0;
        // The current record is 4, so -1 asks for entry 5, at byte 100 + 28 * 5 = 240. Reading an
        // entry does not move the current record, as the check on CurrentRecNum shows.
        ASSERT_TRUE(QrnReadIndexEntry(q, -1, &offset, &length));
        EXPECT_EQ(offset, 100 + 28 * 5);
        EXPECT_EQ(length, 20);
        EXPECT_EQ(q->CurrentRecNum, 4);
        EXPECT_FALSE(QrnReadRecord(q, 3, buf, 18));  // content longer than the buffer
        QrnFree(q);
    }
}

TEST_F(QuorinTest, ReopenInSameModeKeepsTheOpenAndOtherModeReopens)
{
    std::string main = MakePair("O", 2);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_READ));
    const unsigned char* view = q->DataView;
    // With the files gone only an open that touches nothing can still succeed.
    std::rename(main.c_str(), Path("O.bak").c_str());
    EXPECT_TRUE(QrnOpen(q, QRN_OPEN_READ));
    // The same pointer as before shows that the existing view was kept, not dropped and made
    // again.
    EXPECT_EQ(q->DataView, view);
    EXPECT_EQ(QrnGetNumRecs(q), 2);
    // The file has to be back under its name here, because the change of mode below really opens
    // it again.
    std::rename(Path("O.bak").c_str(), main.c_str());

    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    EXPECT_EQ(q->Mode, QRN_OPEN_UPDATE);
    // The view of the read-only open must be gone, and the index is now reached through a file
    // handle, which writing index entries requires.
    EXPECT_EQ(q->DataView, nullptr);
    EXPECT_NE(q->IndexFile, nullptr);
    EXPECT_EQ(QrnGetNumRecs(q), 2);
    QrnFree(q);
}

TEST_F(QuorinTest, MissingFilesOpenNothing)
{
    std::string main = MakePair("M", 1);
    // The main file is still there, so the open can get partway before it fails and has to undo
    // what it acquired.
    std::remove(Path("M.QRX").c_str());
    QrnFileInfo* q = QrnAlloc(main.c_str());
    for (int mode : {QRN_OPEN_READ, QRN_OPEN_UPDATE}) {
        EXPECT_FALSE(QrnOpen(q, mode));
        EXPECT_FALSE(QrnIsOpen(q));
        EXPECT_EQ(q->IndexFile, nullptr);
    }
    // No handle is left behind: an exclusive open of the main file succeeds.
    PLAT_FILE f = PlatFileOpen(main.c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_OPEN_EXISTING, 0);
    EXPECT_NE(f, nullptr);
    PlatFileClose(f);
    QrnFree(q);

    QrnFileInfo* none = QrnAlloc(Path("NONE.QRN").c_str());
    // Asking for the count tries to open the pair on demand. When that fails the answer is 0 and
    // the structure stays closed.
    EXPECT_EQ(QrnGetNumRecs(none), 0);
    EXPECT_FALSE(QrnIsOpen(none));
    QrnFree(none);

    // A name of this length is refused at allocation, so there is nothing to free afterwards.
    EXPECT_EQ(QrnAlloc(std::string(300, 'a').c_str()), nullptr);
    EXPECT_FALSE(QrnCreate((dir_ + "/" + std::string(300, 'a')).c_str(), 1));
}

TEST_F(QuorinTest, FileCodeRange)
{
    // One code on either side of each limit: 9991 and 9994 are accepted, 9990 and 9995 are not.
    for (int32_t code : {9990, 9991, 9994, 9995}) {
        std::string main = Path("C" + std::to_string(code) + ".QRN");
        WriteBytes(main, Header(code, 50));
        // The index header carries code 0 and the pair still opens for the accepted codes, so the
        // range applies to the main file's code.
        WriteBytes(Path("C" + std::to_string(code) + ".QRX"), Header(0, 50));
        QrnFileInfo* q = QrnAlloc(main.c_str());
        EXPECT_EQ(QrnOpen(q, QRN_OPEN_READ), code >= 9991 && code <= 9994) << code;
        QrnFree(q);
    }
}

TEST_F(QuorinTest, FixedRecordFileCountsWithoutIndexAndRefusesRecordReads)
{
    std::string main = Path("F.QRN");
    // The header claims 92 words, or 184 bytes. Less the 100 of the header that leaves 84, and 84
    // / 28 gives the three records expected below. No index file is written for this case.
    Bytes b = Header(9994, 92, 28);
    b.resize(184, 0);
    WriteBytes(main, b);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_READ));
    EXPECT_EQ(QrnGetNumRecs(q), 3);
    EXPECT_EQ(q->IndexBuf, nullptr);
    unsigned char buf[64];
    // The records are counted but cannot be addressed one by one: the length is 0 and a read
    // fails, with no assertion involved.
    EXPECT_EQ(QrnGetRecordLength(q, 1), 0);
    EXPECT_FALSE(QrnReadRecord(q, 1, buf, sizeof buf));
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    EXPECT_FALSE(QrnAppendRecord(q, buf, 20));
    EXPECT_FALSE(QrnDeleteRecord(q, 0));
    QrnFree(q);
    // Being opened for update and having its changes refused must leave the file exactly as it was
    // written.
    EXPECT_EQ(ReadBytes(main), b);
}

TEST_F(QuorinTest, OverwriteShorterInPlaceLongerMovesToEnd)
{
    std::string main = MakePair("W", 3);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    Bytes shorter = Content(10, 0xA0);
    // Ten bytes fit in the 20 the record already has, so it stays at byte 100 and its stored
    // length shrinks. The unused ten bytes remain as a gap until a pack.
    ASSERT_TRUE(QrnWriteRecord(q, 0, shorter.data(), 10));
    EXPECT_EQ(QrnGetRecordOffset(q, 0), 100);
    EXPECT_EQ(QrnGetRecordLength(q, 0), 10);
    unsigned char buf[64];
    ASSERT_TRUE(QrnReadRecord(q, 0, buf, sizeof buf));
    EXPECT_EQ(Bytes(buf, buf + 10), shorter);

    Bytes longer = Content(30, 0xB0);
    // Thirty bytes do not fit in 20. The old record is marked deleted and the content goes to the
    // end as a new record, so the count rises from 3 to 4.
    ASSERT_TRUE(QrnWriteRecord(q, 1, longer.data(), 30));
    EXPECT_EQ(QrnGetNumRecs(q), 4);
    // The caller finds the moved record's new number here; number 1 now names the deleted one.
    EXPECT_EQ(q->CurrentRecNum, 3);
    EXPECT_TRUE(QrnIsRecordDeleted(q, 1));
    EXPECT_EQ(QrnGetRecordOffset(q, 3), 156 + 28);
    ASSERT_TRUE(QrnReadRecord(q, 3, buf, sizeof buf));
    EXPECT_EQ(Bytes(buf, buf + 30), longer);

    // A pack that keeps records 0, 2 and the moved one renumbers them.
    int32_t packed = 0;
    std::vector<uint8_t> keep = Keep(4, {0, 2, 3});
    ASSERT_TRUE(QrnWritePackedCopy(q, Path("W.PKQ").c_str(), Path("W.PKX").c_str(), keep.data(), &packed));
    EXPECT_EQ(packed, 3);
    ASSERT_TRUE(QrnClose(q));
    QrnFree(q);
    Bytes m = ReadBytes(Path("W.PKQ"));
    Bytes x = ReadBytes(Path("W.PKX"));
    // Each kept record takes 8 bytes plus its present content: 8 + 10, 8 + 20 and 8 + 30. The gap
    // behind record 0 and the deleted record 1 are both left out.
    ASSERT_EQ(m.size(), 100u + 18 + 28 + 38);
    // The copies begin at bytes 100, 118 and 146 and are numbered 1, 2, 3 without a hole, whatever
    // numbers the records had before.
    EXPECT_EQ(Big(m, 100), 1);
    EXPECT_EQ(Big(m, 104), 5);
    EXPECT_EQ(Big(m, 118), 2);
    EXPECT_EQ(Bytes(m.begin() + 126, m.begin() + 146), Content(20, 32));
    EXPECT_EQ(Big(m, 146), 3);
    EXPECT_EQ(Bytes(m.begin() + 154, m.end()), longer);
    ASSERT_EQ(x.size(), 124u);
    // Entry 1 has 118 / 2 = 59, entry 2 has 146 / 2 = 73, and the last length is 30 / 2 = 15
    // words.
    EXPECT_EQ(Big(x, 108), 59);
    EXPECT_EQ(Big(x, 116), 73);
    EXPECT_EQ(Big(x, 120), 15);
}

TEST_F(QuorinTest, DeleteMarksBothFilesAndPackRenumbers)
{
    std::string main = MakePair("D", 3);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    // Set before packing so that the end of the test can see whether the copy's header takes over
    // the extent.
    QrnSetExtent(q, 1.5, 2.5, 3.5, 4.5, true);
    ASSERT_TRUE(QrnDeleteRecord(q, 1));
    // After a deletion no record is current.
    EXPECT_EQ(q->CurrentRecNum, -1);
    EXPECT_TRUE(q->PackPending);
    EXPECT_TRUE(QrnIsRecordDeleted(q, 1));
    EXPECT_EQ(QrnGetRecordLength(q, 1), 0);
    unsigned char buf[20];
    EXPECT_FALSE(QrnReadRecord(q, 1, buf, sizeof buf));
    // Deleting marks a record without removing it, so the count and the numbers of the later
    // records stay as they were.
    EXPECT_EQ(QrnGetNumRecs(q), 3);

    const Bytes marker = {0x88, 0xCA, 0x6C, 0x01};
    Bytes m = ReadBytes(main);
    Bytes x = ReadBytes(Path("D.QRX"));
    // The marker replaces the length field in both files. Record 1 starts at byte 128 with its
    // length at 132; its index entry starts at 108 with the length at 112.
    EXPECT_EQ(Bytes(m.begin() + 132, m.begin() + 136), marker);
    EXPECT_EQ(Bytes(x.begin() + 112, x.begin() + 116), marker);

    int32_t packed = 0;
    std::vector<uint8_t> keep = Keep(3, {0, 2});
    ASSERT_TRUE(QrnWritePackedCopy(q, Path("D.PKQ").c_str(), Path("D.PKX").c_str(), keep.data(), &packed));
    EXPECT_EQ(packed, 2);
    // The close leaves the marked records in place: packing is the caller's.
    ASSERT_TRUE(QrnClose(q));
    EXPECT_TRUE(q->PackPending);
    QrnFree(q);
    EXPECT_EQ(ReadBytes(main).size(), 184u);
    m = ReadBytes(Path("D.PKQ"));
    x = ReadBytes(Path("D.PKX"));
    // Two records of 28 bytes give 156 and two entries of 8 give 116; the headers hold half of
    // each, 78 and 58.
    ASSERT_EQ(m.size(), 156u);
    ASSERT_EQ(x.size(), 116u);
    EXPECT_EQ(Big(m, 24), 78);
    EXPECT_EQ(Big(x, 24), 58);
    EXPECT_EQ(Big(m, 100), 1);
    // This was record 2 of the source, stored there with number 3 at byte 156. It moves up to byte
    // 128 and is renumbered.
    EXPECT_EQ(Big(m, 128), 2);
    EXPECT_EQ(Bytes(m.begin() + 136, m.end()), Content(20, 32));
    EXPECT_EQ(Big(x, 100), 50);
    EXPECT_EQ(Big(x, 104), 10);
    EXPECT_EQ(Big(x, 108), 64);
    EXPECT_EQ(Big(x, 112), 10);

    QrnFileInfo* r = QrnAlloc(Path("D.PKQ").c_str());
    double box[4];
    // There is no explicit open: like the count, the extent query opens the file on demand.
    QrnGetExtent(r, &box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], 1.5);
    EXPECT_EQ(box[3], 4.5);
    EXPECT_EQ(QrnGetVersion(r), 1000);
    QrnFree(r);
}

TEST_F(QuorinTest, AppendAfterDeletingLastReusesItsContentSpace)
{
    std::string main = MakePair("L", 2);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    ASSERT_TRUE(QrnDeleteRecord(q, 1));
    Bytes c = Content(20, 0xC0);
    ASSERT_TRUE(QrnAppendRecord(q, c.data(), 20));
    // An append goes where the last record's content ends, and a deleted record's content counts
    // as empty: 128 + 8 = 136.
    EXPECT_EQ(QrnGetRecordOffset(q, 2), 136);  // where record 1's content began
    EXPECT_EQ(q->CurrentRecNum, 2);
    ASSERT_TRUE(QrnClose(q));
    QrnFree(q);
    // Record 1 keeps its header, marked; the new record follows it.
    Bytes m = ReadBytes(main);
    // The new record covers bytes 136 to 163, so the file grows from 156 by 8 bytes and not by a
    // full 28.
    ASSERT_EQ(m.size(), 164u);
    EXPECT_EQ(Big(m, 128), 2);
    // The deleted record keeps number 2, so the new one is stored as 3.
    EXPECT_EQ(Big(m, 136), 3);
    EXPECT_EQ(Bytes(m.begin() + 144, m.end()), c);
}

TEST_F(QuorinTest, ReadOnlyRecordRefusesWritesAndLeavesFilesUnchanged)
{
    std::string main = MakePair("RO", 2);
    Bytes m = ReadBytes(main);
    Bytes x = ReadBytes(Path("RO.QRX"));
    for (int mode : {QRN_OPEN_READ, QRN_OPEN_READ_SHARED, QRN_OPEN_READ_LAZY}) {
        QrnFileInfo* q = QrnAlloc(main.c_str());
        ASSERT_TRUE(QrnOpen(q, mode));
        Bytes c = Content(20, 0xD0);
        EXPECT_FALSE(QrnWriteRecord(q, 0, c.data(), 20));
        // A length of 40 would exceed the record's 20 bytes and so take the route that moves it to
        // the end; that route must be refused as well.
        EXPECT_FALSE(QrnWriteRecord(q, 0, c.data(), 40));
        EXPECT_FALSE(QrnAppendRecord(q, c.data(), 20));
        EXPECT_FALSE(QrnDeleteRecord(q, 1));
        // This call reports no result. That the new extent does not reach the files is proved by
        // comparing their bytes after the close.
        QrnSetExtent(q, 9, 9, 9, 9, true);
        // A flush with nothing to write counts as a success, so callers need not check the mode
        // first.
        EXPECT_TRUE(QrnFlush(q));
        int32_t packed = 0;
        std::vector<uint8_t> keep = Keep(2, {0, 1});
        // The refusal has to come before the copies are created, which the next line checks.
        EXPECT_FALSE(QrnWritePackedCopy(q, Path("RO.PKQ").c_str(), Path("RO.PKX").c_str(), keep.data(), &packed));
        EXPECT_FALSE(PlatFileExists(Path("RO.PKQ").c_str()));
        EXPECT_TRUE(QrnClose(q));
        QrnFree(q);
        EXPECT_EQ(ReadBytes(main), m);
        EXPECT_EQ(ReadBytes(Path("RO.QRX")), x);
    }
}

// Precondition failures stop the process and name the expression and the source.
TEST_F(QuorinTest, PreconditionsAreAssertions)
{
    std::string main = MakePair("P", 2);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_READ));
    unsigned char buf[20];
    // A death test runs its statement in a child process, so the abort does not reach this one and
    // q can be used again below. A read-only open has no IndexFile to write through.
    EXPECT_DEATH(QrnWriteIndexEntry(q, 0, 100, 20), "Assertion failed: quorin->IndexFile, file Qrnfile, line [0-9]+");
    // With two records the valid numbers are 0 and 1; 2 is the first one outside.
    EXPECT_DEATH(QrnReadRecord(q, 2, buf, sizeof buf),
                 "Assertion failed: recNum < quorin->NumRecs && recNum >= 0, file Qrnfile");
    QrnClose(q);
    // Unlike the count and the extent, the offset query does not open the file on demand and
    // insists on an open pair.
    EXPECT_DEATH(QrnGetRecordOffset(q, 1), "Assertion failed: QrnIsOpen\\(quorin\\), file Qrnfile");
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    // Writing accepts a number equal to the count, one more than reading or deleting does, so 5 is
    // used here to be outside with two records.
    EXPECT_DEATH(QrnWriteRecord(q, 5, buf, 20), "recNum >= 0 && recNum <= quorin->NumRecs");
    EXPECT_DEATH(QrnDeleteRecord(q, 2), "recNum < quorin->NumRecs && recNum >= 0");
    QrnFree(q);
}

// Damaged pairs: each is refused at open, or the one read that meets the damage fails.
TEST_F(QuorinTest, DamagedFilesAreRefused)
{
    Bytes goodMain = ReadBytes(MakePair("G", 2));  // records at 100 and 128, 156 bytes
    Bytes goodIndex = ReadBytes(Path("G.QRX"));
    struct Case {
        const char* what;
        Bytes main;
        Bytes index;
        bool opens;
        bool entryBad;         // entry 1 itself describes no record inside the main file
        bool recordBad = true;  // record 1 cannot be read
    };
    // Each lambda changes one field in a fresh copy of a sound file, so a case tests that damage
    // alone.
    auto mainWith = [&](size_t at, int32_t v) { Bytes b = goodMain; PutBig(b, at, v); return b; };
    auto indexWith = [&](size_t at, int32_t v) { Bytes b = goodIndex; PutBig(b, at, v); return b; };
    Bytes shortMain(goodMain.begin(), goodMain.begin() + 60);
    Bytes shortIndex(goodIndex.begin(), goodIndex.begin() + 60);
    // The header claims 184 bytes but the content ends at 150, so the third fixed record would run
    // past the file.
    Bytes fixedTooLong = Header(9994, 92, 28);
    fixedTooLong.resize(150);
    // In the index, entry 1 has its offset at 108 and its length at 112; in the main file, record
    // 1 has its length at 132. The values are in words. A length of 40 would end at 128 + 8 + 80 =
    // 216, past the 156 bytes there are, and an offset of 10 is byte 20, inside the header.
    std::vector<Case> cases = {
        {"empty main", Bytes(), goodIndex, false, false},
        {"main shorter than its header", shortMain, goodIndex, false, false},
        {"index shorter than its header", goodMain, shortIndex, false, false},
        {"index FileLength below 50", goodMain, indexWith(24, 40), false, false},
        {"fixed records past the file", fixedTooLong, goodIndex, false, false},
        {"entry offset past the main file", goodMain, indexWith(108, 5000), true, true},
        {"entry offset inside the header", goodMain, indexWith(108, 10), true, true},
        {"entry length past the main file", goodMain, indexWith(112, 40), true, true},
        {"negative entry length", goodMain, indexWith(112, -3), true, true},
        {"record header length differs from index", mainWith(132, 12), goodIndex, true, false},
        {"record header length past the file", mainWith(132, 4000), goodIndex, true, false},
        {"main FileLength at the top of its range", mainWith(24, INT32_MAX), goodIndex, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path("X.QRN"), c.main);
        WriteBytes(Path("X.QRX"), c.index);
        // Update comes last because its append changes the files, which are written once per case
        // and not once per mode.
        for (int mode : {QRN_OPEN_READ, QRN_OPEN_READ_LAZY, QRN_OPEN_UPDATE}) {
            SCOPED_TRACE(mode);
            QrnFileInfo* q = QrnAlloc(Path("X.QRN").c_str());
            ASSERT_EQ(QrnOpen(q, mode), c.opens);
            if (c.opens) {
                unsigned char buf[4096];
                int32_t offset = 0, length = 0;
                ASSERT_EQ(QrnGetNumRecs(q), 2);
                EXPECT_TRUE(QrnReadRecord(q, 0, buf, sizeof buf));  // the sound record still reads
                EXPECT_EQ(QrnReadRecord(q, 1, buf, sizeof buf), !c.recordBad);
                // Damage in the record's own header leaves the index entry readable, so the entry
                // can be fetched while the read of the record fails.
                EXPECT_EQ(QrnReadIndexEntry(q, 1, &offset, &length), !c.entryBad);
                if (c.entryBad) {
                    EXPECT_EQ(QrnGetRecordLength(q, 1), 0);
                    EXPECT_EQ(QrnGetRecordOffset(q, 1), -1);
                }
                // Nothing is placed behind a record that cannot be located.
                if (mode == QRN_OPEN_UPDATE) {
                    // The place for a new record is derived from the last index entry. An append
                    // therefore still works when just the record's header is damaged, and fails
                    // when the entry is.
                    EXPECT_EQ(QrnAppendRecord(q, buf, 20), !c.entryBad);
                }
            } else {
                EXPECT_FALSE(QrnIsOpen(q));
                EXPECT_EQ(QrnGetNumRecs(q), 0);
            }
            QrnFree(q);
        }
    }

    // An index header that counts more entries than the file holds: reading refuses it; an open
    // for update takes the entries there are and rewrites the header (what a cut repair leaves).
    WriteBytes(Path("X.QRN"), goodMain);
    // A length of 70 words is 140 bytes, which counts (140 - 100) / 8 = 5 entries, while the
    // file's 116 bytes hold 2.
    WriteBytes(Path("X.QRX"), indexWith(24, 70));
    for (int mode : {QRN_OPEN_READ, QRN_OPEN_READ_LAZY}) {
        QrnFileInfo* q = QrnAlloc(Path("X.QRN").c_str());
        EXPECT_FALSE(QrnOpen(q, mode));
        QrnFree(q);
    }
    QrnFileInfo* q = QrnAlloc(Path("X.QRN").c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    EXPECT_EQ(QrnGetNumRecs(q), 2);
    ASSERT_TRUE(QrnClose(q));
    QrnFree(q);
    // The rewritten header says 58 words again, which makes the index equal to the sound one in
    // every byte.
    EXPECT_EQ(ReadBytes(Path("X.QRX")), goodIndex);
}

TEST_F(QuorinTest, RecordNumberMismatchRefusedThroughHandle)
{
    std::string main = MakePair("N", 2);
    Bytes m = ReadBytes(main);
    // Record 1 should carry number 2 in its header. The index entry is intact, so the mismatch
    // shows up when that header is read.
    PutBig(m, 128, 7);
    WriteBytes(main, m);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    unsigned char buf[20];
    EXPECT_FALSE(QrnReadRecord(q, 1, buf, sizeof buf));
    EXPECT_FALSE(QrnDeleteRecord(q, 1));  // the marker would land in the wrong place
    QrnFree(q);
}

TEST_F(QuorinTest, FailedPackCopyLeavesTableAndNoCopies)
{
    std::string main = MakePair("PF", 3);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    ASSERT_TRUE(QrnDeleteRecord(q, 0));
    // Damage record 2's entry so its content cannot be read.
    ASSERT_TRUE(QrnWriteIndexEntry(q, 2, 100000, 20));
    // Flushed first, so the bytes taken next are the settled state that the failed pack is
    // compared with.
    ASSERT_TRUE(QrnFlush(q));
    Bytes m = ReadBytes(main);
    Bytes x = ReadBytes(Path("PF.QRX"));
    int32_t packed = 0;
    // Record 1 is readable and comes first, so the failure at record 2 can strike when copies
    // already exist; both must be gone afterwards.
    std::vector<uint8_t> keep = Keep(3, {1, 2});
    EXPECT_FALSE(QrnWritePackedCopy(q, Path("PF.PKQ").c_str(), Path("PF.PKX").c_str(), keep.data(), &packed));
    EXPECT_FALSE(PlatFileExists(Path("PF.PKQ").c_str()));
    EXPECT_FALSE(PlatFileExists(Path("PF.PKX").c_str()));
    EXPECT_EQ(ReadBytes(main), m);
    EXPECT_EQ(ReadBytes(Path("PF.QRX")), x);
    QrnFree(q);
}

// The caller's bits decide, not the marks: a marked record that is kept comes through whole,
// its length taken from the offsets (the next record's, or the file's end for the last).
TEST_F(QuorinTest, PackFollowsTheKeepBitsAndRestoresMarkedLengths)
{
    std::string main = MakePair("K", 4);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    // The marker overwrites the stored length, so it has to be worked out. Record 1 starts at 128
    // and the next at 156, which leaves 156 - 128 - 8 = 20; record 3 starts at 184 in a file of
    // 212 bytes, again 20.
    ASSERT_TRUE(QrnDeleteRecord(q, 1));
    ASSERT_TRUE(QrnDeleteRecord(q, 3));
    ASSERT_TRUE(QrnFlush(q));
    int32_t packed = 0;
    // Record 0 is sound but not listed, so it is dropped, while the marked records 1 and 3 are
    // kept.
    std::vector<uint8_t> keep = Keep(4, {1, 2, 3});
    ASSERT_TRUE(QrnWritePackedCopy(q, Path("K.PKQ").c_str(), Path("K.PKX").c_str(), keep.data(), &packed));
    EXPECT_EQ(packed, 3);
    QrnFree(q);
    QrnFileInfo* copy = QrnAlloc(Path("K.PKQ").c_str());
    ASSERT_TRUE(QrnOpen(copy, QRN_OPEN_READ));
    ASSERT_EQ(QrnGetNumRecs(copy), 3);
    unsigned char buf[20];
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QrnReadRecord(copy, i, buf, sizeof buf));
        // Record i of the copy was record i + 1 of the source, hence the shifted seed.
        EXPECT_EQ(Bytes(buf, buf + 20), Content(20, (unsigned char)(16 * (i + 1))));
    }
    QrnFree(copy);
}

TEST_F(QuorinTest, FlushLeavesBothHeadersCurrent)
{
    std::string main = MakePair("FL", 1);
    QrnFileInfo* q = QrnAlloc(main.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    Bytes c = Content(44, 0x10);
    ASSERT_TRUE(QrnAppendRecord(q, c.data(), 44));
    ASSERT_TRUE(QrnFlush(q));
    EXPECT_TRUE(QrnIsOpen(q));

    // A copy taken now, as if the process died, is a sound pair with both records.
    WriteBytes(Path("K.QRN"), ReadBytes(main));
    // The original is still open for update, so the copies contain just what the flush has put
    // into the files, without the help of a close.
    WriteBytes(Path("K.QRX"), ReadBytes(Path("FL.QRX")));
    QrnFileInfo* k = QrnAlloc(Path("K.QRN").c_str());
    ASSERT_TRUE(QrnOpen(k, QRN_OPEN_READ));
    EXPECT_EQ(QrnGetNumRecs(k), 2);
    unsigned char buf[44];
    ASSERT_TRUE(QrnReadRecord(k, 1, buf, sizeof buf));
    EXPECT_EQ(Bytes(buf, buf + 44), c);
    // The second record starts at byte 128 and takes 8 + 44 = 52 bytes, which makes 180 bytes or
    // 90 words.
    EXPECT_EQ(Big(ReadBytes(Path("K.QRN")), 24), (128 + 52) / 2);
    QrnFree(k);
    QrnFree(q);
}

TEST_F(QuorinTest, DeleteFilesRemovesAllFourOfTheBaseName)
{
    const char* names[] = {"t1.QRN", "t1.QRX", "t1.VKD", "t1.VKX", "t1.dbf", "t2.QRN",
                           "t3.QRN", "t3.QRX", "t3.VKD", "t3.VKX", "t4.qrn", "t4.qrx"};
    for (const char* n : names) WriteBytes(Path(n), Bytes(1, 0));
    // Trailing spaces are ignored and the extension is exchanged for those of the table's files,
    // so t1.dbf itself is kept.
    EXPECT_TRUE(QrnDeleteFiles((Path("t1.dbf") + "   ").c_str()));
    // A name without an extension works as the base name directly.
    EXPECT_TRUE(QrnDeleteFiles(Path("t3").c_str()));
    // The name is given in upper case while the files end in .qrn and .qrx, so the lower-case
    // spellings must be found too.
    EXPECT_TRUE(QrnDeleteFiles(Path("t4.QRN").c_str()));
    EXPECT_TRUE(QrnDeleteFiles(std::string(400, 'z').c_str()));  // too long: names no file
    for (const char* n : names) {
        bool kept = std::strcmp(n, "t1.dbf") == 0 || std::strcmp(n, "t2.QRN") == 0;
        EXPECT_EQ(Exists(Path(n)), kept) << n;
    }
}

TEST_F(QuorinTest, DeleteFilesReportsAFileItCouldNotDelete)
{
    for (const char* n : {"t.QRN", "t.QRX", "t.VKD"}) WriteBytes(Path(n), Bytes(1, 0));
    // The handle shares reading but not deletion, which makes the index impossible to delete while
    // it is held.
    PLAT_FILE held = PlatFileOpen(Path("t.QRX").c_str(), PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING,
                                  PLAT_FLAG_NONE);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(QrnDeleteFiles(Path("t.QRN").c_str()));
    EXPECT_TRUE(Exists(Path("t.QRX")));
    PlatFileClose(held);
    // Once the handle is closed the same call succeeds. There never was a t.VKX, so a file that
    // does not exist is no failure.
    EXPECT_TRUE(QrnDeleteFiles(Path("t.QRN").c_str()));
    EXPECT_FALSE(Exists(Path("t.QRX")));
}

// A process the host starts while a pair is open for update must not inherit the handles: it
// would keep the files' sharing in force after the close and lock the table out.
TEST_F(QuorinTest, ChildProcessesDoNotInheritOpenFiles)
{
    std::string path = MakePair("t", 1);
    QrnFileInfo* q = QrnAlloc(path.c_str());
    ASSERT_TRUE(QrnOpen(q, QRN_OPEN_UPDATE));
    pid_t child = 0;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepPath, seconds, nullptr};
    // No file actions are passed, so the child would receive each descriptor not marked
    // close-on-exec. It sleeps for 30 seconds to outlive the checks below.
    ASSERT_EQ(posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
    // posix_spawn may return before the kernel has closed the child's close-on-exec descriptors;
    // the child's name changes to "sleep" only after that, so wait for it.
    std::string comm;
    // Up to 500 tries with 10 ms between them give the child about five seconds.
    for (int tries = 0; tries < 500 && comm != "sleep"; tries++) {
        std::ifstream in("/proc/" + std::to_string(child) + "/comm");
        std::getline(in, comm);
        if (comm != "sleep") usleep(10000);
    }
    ASSERT_EQ(comm, "sleep");
    EXPECT_TRUE(QrnClose(q));
    QrnFree(q);
    for (const char* name : {"t.QRN", "t.QRX"}) {
        // Opening with no sharing fails if another handle is still in force, so success shows that
        // the child holds neither file.
        PLAT_FILE alone = PlatFileOpen(Path(name).c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE,
                                       PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
        EXPECT_NE(alone, nullptr) << name;
        if (alone) PlatFileClose(alone);
    }
    // The child is ended early and then waited for, so it does not remain as a zombie.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

// The pack at close through copies and a marker, recovery of a cut pack at open, and undo of a failed insert.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dbase/dbf.h"
#include "quorin/Qrnfile.h"
#include "table_fixture.h"

namespace {

const int16_t T_CHAR = 1;
const std::vector<ColumnDef> kColumns = {{"NAME", T_CHAR, 8}};

// Geometry of 20 bytes naming its row: the type, then the row's number.
void WriteGeometry(TableCursor* cursor, int32_t recNum, int32_t row)
{
    unsigned char content[20] = {1};
    std::memcpy(content + 4, &row, sizeof row);
    ASSERT_TRUE(QrnWriteRecord(cursor->Geometry, recNum, content, 20));
}

class PackTest : public TableTest {
protected:
    // A table of n rows; row i is named "r<i>" and its geometry names i.
    void MakeTable(int n)
    {
        ASSERT_TRUE(CreateTable(Database, "T", kColumns));
        TableCursor* cursor = TblOpenTable(Database, "T", 0);
        ASSERT_NE(cursor, nullptr);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
            std::string name = "r" + std::to_string(i);
            ASSERT_EQ(TblSetValue(cursor, 1, TBL_VALUE_TEXT, name.c_str(), TBL_NTS), TBL_OK);
            WriteGeometry(cursor, i, i);
            ASSERT_EQ(TblFlush(cursor), TBL_OK);
        }
        ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    }

    // Deletes the rows whose numbers are listed, in one open, and closes (which packs).
    int DeleteRows(const std::vector<int>& rows)
    {
        TableCursor* cursor = TblOpenTable(Database, "T", 0);
        EXPECT_NE(cursor, nullptr);
        if (cursor == nullptr)
            return TBL_ERROR;
        while (TblFetchNext(cursor) == TBL_OK) {
            std::string name = Name(cursor);
            for (int gone : rows) {
                if (name == "r" + std::to_string(gone)) {
                    EXPECT_EQ(TblDeleteRow(cursor), TBL_OK);
                }
            }
        }
        EXPECT_EQ(TblFlush(cursor), TBL_OK);
        return TblCloseTable(cursor);
    }

    static std::string Name(TableCursor* cursor)
    {
        char text[16];
        int32_t indicator = 0;
        EXPECT_EQ(TblGetValue(cursor, 1, 0, TBL_VALUE_TEXT, text, sizeof text, &indicator), TBL_OK);
        std::string name = text;
        return name.substr(0, name.find(' '));
    }

    // The rows of a read-only open, each checked against its own geometry.
    std::vector<int> Rows()
    {
        std::vector<int> rows;
        TableCursor* cursor = TblOpenTable(Database, "T", 1);
        EXPECT_NE(cursor, nullptr);
        if (cursor == nullptr)
            return rows;
        EXPECT_EQ(QrnGetNumRecs(cursor->Geometry), static_cast<int32_t>(cursor->Dbf->Header.RecordCount));
        // Reading opens the geometry without loading its index or mapping it; records come on demand.
        EXPECT_EQ(cursor->Geometry->IndexBuf, nullptr);
        EXPECT_EQ(cursor->Geometry->DataView, nullptr);
        while (TblFetchNext(cursor) == TBL_OK) {
            int row = std::stoi(Name(cursor).substr(1));
            unsigned char content[20] = {};
            int32_t named = -1;
            EXPECT_TRUE(QrnReadRecord(cursor->Geometry, cursor->Geometry->CurrentRecNum, content, sizeof content));
            std::memcpy(&named, content + 4, sizeof named);
            EXPECT_EQ(named, row) << "row " << row << " carries another row's geometry";
            rows.push_back(row);
        }
        EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
        return rows;
    }

    std::vector<std::string> PackFiles() const
    {
        std::vector<std::string> found;
        for (const char* ext : {TBL_PACK_DBF_EXT, TBL_PACK_QRN_EXT, TBL_PACK_QRX_EXT, TBL_PACK_MARK_EXT}) {
            if (FileExists(PathOf(std::string("T") + ext)))
                found.push_back(ext);
        }
        return found;
    }

    std::vector<std::vector<unsigned char>> TableBytes() const
    {
        return {ReadFileBytes(PathOf("T.DBF")), ReadFileBytes(PathOf("T.QRN")), ReadFileBytes(PathOf("T.QRX"))};
    }
};

TEST_F(PackTest, PackAtCloseRemovesTheDeletedRowsFromBothFilesAndLeavesNoCopies)
{
    MakeTable(6);
    EXPECT_EQ(DeleteRows({0, 3, 5}), TBL_OK);
    EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(PackFiles().empty());
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRX")).size(), 100u + 3 * 8);
}

// Whichever file's mark a crash left alone, the attribute flag decides and no row shifts.
TEST_F(PackTest, TheAttributeFlagDecidesWhichRowsThePackRemoves)
{
    MakeTable(5);
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(QrnDeleteRecord(cursor->Geometry, 1));  // geometry marked, attribute row still live
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(DbfDeleteRecord(cursor->Dbf), DBF_OK);  // attribute row 2 marked, its geometry not
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
    EXPECT_EQ(Rows(), (std::vector<int>{0, 1, 3, 4}));
}

TEST_F(PackTest, AFailedPackLeavesTheUnpackedTableAndTheNextPackTakesTheRowsOut)
{
    MakeTable(4);
    // A damaged geometry entry of a kept row: the pack fails, and neither file is packed.
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(QrnWriteIndexEntry(cursor->Geometry, 2, 5000, 20));
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblDeleteRow(cursor), TBL_OK);
    ASSERT_EQ(TblFlush(cursor), TBL_OK);
    std::vector<std::vector<unsigned char>> before = TableBytes();
    EXPECT_EQ(TblCloseTable(cursor), TBL_ERROR);
    EXPECT_EQ(Database->CloseFailures, 1);
    EXPECT_TRUE(PackFiles().empty());
    EXPECT_EQ(TableBytes(), before);


    // The next close for update tries again, and once the damage is mended the pack goes through.
    cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(TblCloseTable(cursor), TBL_ERROR);
    EXPECT_EQ(TableBytes(), before);
    cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(QrnWriteIndexEntry(cursor->Geometry, 2, 100 + 2 * 28, 20));
    ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    EXPECT_EQ(Rows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRX")).size(), 100u + 3 * 8);
    EXPECT_EQ(ReadFileBytes(PathOf("T.DBF"))[14], 0);  // no unfinished change is left

    EXPECT_EQ(DeleteRows({3}), TBL_OK);
    EXPECT_EQ(Rows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRX")).size(), 100u + 2 * 8);
    EXPECT_TRUE(PackFiles().empty());
}

// A pack cut short at each of its stages: copies without a marker, a marker with every copy,
// a marker with some renames done.
// The marker a pack writes once its copies of `rows` rows (attribute file, geometry file, index)
// are complete.
std::vector<unsigned char> Marker(long rows, const std::vector<std::vector<unsigned char>>& dbfQrnQrx)
{
    std::string text = "QRNODBC pack 2\r\nrows " + std::to_string(rows) + "\r\nPKD " +
                       std::to_string(dbfQrnQrx[0].size()) + "\r\nPKQ " + std::to_string(dbfQrnQrx[1].size()) +
                       "\r\nPKX " + std::to_string(dbfQrnQrx[2].size()) + "\r\n";
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST_F(PackTest, AnOpenFinishesAPackWithItsMarkerAndDropsCopiesWithout)
{
    struct Stage {
        const char* what;
        bool marker;
        int renamed;  // copies already renamed over their files (index first)
        std::vector<int> rows;  // what a reader and, after its repair, a writer see
    };
    const std::vector<Stage> stages = {
        {"copies, no marker", false, 0, {0, 1, 2, 3}},
        {"marker, all copies", true, 0, {0, 2}},
        {"marker, index renamed", true, 1, {0, 2}},
        {"marker, geometry renamed", true, 2, {0, 2}},
        {"marker, all renamed", true, 3, {0, 2}},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        MakeTable(4);
        std::vector<std::vector<unsigned char>> unpacked = TableBytes();
        // The copies of a pack of rows 1 and 3 are what a pack that succeeds leaves.
        EXPECT_EQ(DeleteRows({1, 3}), TBL_OK);
        std::vector<std::vector<unsigned char>> packed = TableBytes();
        const char* names[3] = {"T.QRX", "T.QRN", "T.DBF"};
        const char* copies[3] = {"T.PKX", "T.PKQ", "T.PKD"};
        const size_t order[3] = {2, 1, 0};  // index of each name in TableBytes()
        for (int i = 0; i < 3; ++i) {
            if (i < stage.renamed) {
                WriteFileBytes(PathOf(names[i]), packed[order[i]]);
            } else {
                WriteFileBytes(PathOf(names[i]), unpacked[order[i]]);
                WriteFileBytes(PathOf(copies[i]), packed[order[i]]);
            }
        }
        if (stage.marker)
            WriteFileBytes(PathOf("T.PKM"), Marker(2, packed));
        std::vector<std::vector<unsigned char>> left = TableBytes();
        EXPECT_EQ(Rows(), stage.rows);
        EXPECT_EQ(TableBytes(), left);  // reading never writes
        EXPECT_EQ(PackFiles().size(), stage.marker ? 4u - stage.renamed : 3u);

        TableCursor* cursor = TblOpenTable(Database, "T", 0);
        ASSERT_NE(cursor, nullptr);
        ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
        EXPECT_TRUE(PackFiles().empty());
        EXPECT_EQ(Rows(), stage.rows);
    }
}

// A marker is trusted only when it says what a marker says and every file the pack would leave in
// place matches it: otherwise readers and writers are refused and nothing is renamed or removed.
TEST_F(PackTest, AMarkerThatDoesNotMatchItsCopiesIsRefusedAndNothingRenamed)
{
    struct Stage {
        const char* what;
        std::function<void(const std::vector<std::vector<unsigned char>>& packed)> make;
    };
    const std::vector<Stage> stages = {
        {"marker without content, all copies",
         [&](const std::vector<std::vector<unsigned char>>& packed) {
             WriteFileBytes(PathOf("T.PKD"), packed[0]);
             WriteFileBytes(PathOf("T.PKQ"), packed[1]);
             WriteFileBytes(PathOf("T.PKX"), packed[2]);
             WriteFileBytes(PathOf("T.PKM"), {'Q', 'R', 'N'});
         }},
        {"marker and the attribute copy alone, the geometry unpacked",
         [&](const std::vector<std::vector<unsigned char>>& packed) {
             WriteFileBytes(PathOf("T.PKD"), packed[0]);
             WriteFileBytes(PathOf("T.PKM"), Marker(2, packed));
         }},
        {"marker counting other rows than its copies",
         [&](const std::vector<std::vector<unsigned char>>& packed) {
             WriteFileBytes(PathOf("T.PKD"), packed[0]);
             WriteFileBytes(PathOf("T.PKQ"), packed[1]);
             WriteFileBytes(PathOf("T.PKX"), packed[2]);
             WriteFileBytes(PathOf("T.PKM"), Marker(3, packed));
         }},
        {"copies of two packs, sizes as the marker says",
         [&](const std::vector<std::vector<unsigned char>>& packed) {
             WriteFileBytes(PathOf("T.PKD"), packed[0]);
             std::vector<unsigned char> index = packed[2];
             index[27] = static_cast<unsigned char>(index[27] + 4);  // its header counts another pack's rows
             WriteFileBytes(PathOf("T.PKQ"), packed[1]);
             WriteFileBytes(PathOf("T.PKX"), index);
             WriteFileBytes(PathOf("T.PKM"), Marker(2, packed));
         }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        MakeTable(4);
        std::vector<std::vector<unsigned char>> unpacked = TableBytes();
        EXPECT_EQ(DeleteRows({1, 3}), TBL_OK);
        std::vector<std::vector<unsigned char>> packed = TableBytes();
        for (int i = 0; i < 3; ++i)
            WriteFileBytes(PathOf(i == 0 ? "T.DBF" : i == 1 ? "T.QRN" : "T.QRX"), unpacked[i]);
        stage.make(packed);
        std::vector<std::string> packFiles = PackFiles();

        EXPECT_EQ(TblOpenTable(Database, "T", 1), nullptr);
        EXPECT_EQ(TblOpenTable(Database, "T", 0), nullptr);
        EXPECT_EQ(std::string(Database->Refusal),
                  "T: the marker of an interrupted pack does not match its copies; nothing was renamed");
        EXPECT_EQ(TableBytes(), unpacked);
        EXPECT_EQ(PackFiles(), packFiles);
    }
}

TEST_F(PackTest, AnAbandonedInsertLeavesEveryByteAsItWas)
{
    MakeTable(2);
    std::vector<std::vector<unsigned char>> before = TableBytes();
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
    ASSERT_EQ(TblSetValue(cursor, 1, TBL_VALUE_TEXT, "gone", TBL_NTS), TBL_OK);
    ASSERT_TRUE(QrnFlush(cursor->Geometry));  // the geometry half is already on disk
    ASSERT_EQ(TblAbandonInsert(cursor), TBL_OK);
    ASSERT_EQ(TblFlush(cursor), TBL_OK);
    ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    EXPECT_EQ(TableBytes(), before);
    EXPECT_EQ(Rows(), (std::vector<int>{0, 1}));
}

// What a crash leaves past the committed rows is dropped by an open for update; what cannot
// be repaired safely is refused with every byte left as it was.
TEST_F(PackTest, AnOpenForUpdateRepairsWhatACrashLeavesAndRefusesTheRest)
{
    MakeTable(3);
    std::vector<std::vector<unsigned char>> good = TableBytes();
    struct Case {
        const char* what;
        int file;                          // 0 DBF, 1 QRN, 2 QRX
        std::vector<unsigned char> tail;   // appended to the good file
        int32_t countAt;                   // offset of a count to set, or -1
        int32_t count;
        bool repaired;
    };
    std::vector<unsigned char> record(9, ' ');
    std::vector<unsigned char> entry = {0, 0, 0, 92, 0, 0, 0, 10};
    std::vector<unsigned char> geometry(28, 0);
    const std::vector<Case> cases = {
        {"uncounted attribute record", 0, record, -1, 0, true},
        {"cut attribute record", 0, {' ', 'x'}, -1, 0, true},
        {"index entry past the count", 2, entry, -1, 0, true},
        {"geometry record past the data", 1, geometry, -1, 0, true},
        {"attribute header counts one more than held", 0, {}, 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<unsigned char>> files = good;
        std::vector<unsigned char>& file = files[static_cast<size_t>(c.file)];
        if (c.file == 0 && !c.tail.empty())
            file.pop_back();  // the record goes where the end-of-file byte was
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        if (c.countAt >= 0)
            file[static_cast<size_t>(c.countAt)] = static_cast<unsigned char>(c.count);
        const char* names[3] = {"T.DBF", "T.QRN", "T.QRX"};
        for (int i = 0; i < 3; ++i)
            WriteFileBytes(PathOf(names[i]), files[static_cast<size_t>(i)]);
        TableCursor* cursor = TblOpenTable(Database, "T", 0);
        EXPECT_EQ(cursor != nullptr, c.repaired);
        if (cursor != nullptr) {
            EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
            std::vector<std::vector<unsigned char>> after = TableBytes();
            EXPECT_EQ(after[1], good[1]);
            EXPECT_EQ(after[2], good[2]);
            EXPECT_EQ(after[0].size(), good[0].size());
            EXPECT_EQ(Rows(), (std::vector<int>{0, 1, 2}));
        } else {
            EXPECT_EQ(TableBytes(), files);
        }
    }
}

}  // namespace

namespace {

void PutBig(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A geometry file past 2 GiB (sparse: two records, the second beyond the gap) packs whole.
TEST_F(PackTest, AGeometryFilePastTwoGibibytesPacks)
{
    MakeTable(2);
    std::vector<unsigned char> main = ReadFileBytes(PathOf("T.QRN"));
    std::vector<unsigned char> index = ReadFileBytes(PathOf("T.QRX"));
    ASSERT_EQ(main.size(), 100u + 2 * 28);
    const int64_t far = 0x8C000000LL;  // 2.19 GiB
    std::vector<unsigned char> second(main.begin() + 128, main.end());
    main.resize(128);
    PutBig(main, 24, static_cast<uint32_t>((far + 28) / 2));
    PutBig(index, 108, static_cast<uint32_t>(far / 2));
    WriteFileBytes(PathOf("T.QRN"), main);
    WriteFileBytes(PathOf("T.QRX"), index);
    {
        std::fstream file(PathOf("T.QRN"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(far);
        file.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size()));
        ASSERT_TRUE(file.good());
    }
    // Records are placed below 2 GiB only: an insert behind the far record is refused, unchanged.
    std::vector<unsigned char> dbf = ReadFileBytes(PathOf("T.DBF"));
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(TblInsertRow(cursor), TBL_ERROR);
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
    EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")), dbf);
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRX")), index);
    EXPECT_EQ(std::filesystem::file_size(PathOf("T.QRN")), static_cast<uintmax_t>(far + 28));

    EXPECT_EQ(DeleteRows({0}), TBL_OK);
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRN")).size(), 100u + 28);
    EXPECT_EQ(Rows(), (std::vector<int>{1}));
}

// Records of a table without fields are the deletion flag alone; the end-of-file byte behind
// them is never taken for one.
TEST_F(PackTest, ATableWithoutFieldsPacksItsRowsAndNothingElse)
{
    ASSERT_TRUE(CreateTable(Database, "E", {}));
    TableCursor* cursor = TblOpenTable(Database, "E", 0);
    ASSERT_NE(cursor, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
        ASSERT_EQ(TblFlush(cursor), TBL_OK);
    }
    ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    cursor = TblOpenTable(Database, "E", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblDeleteRow(cursor), TBL_OK);
    ASSERT_EQ(TblFlush(cursor), TBL_OK);
    ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    std::vector<unsigned char> dbf = ReadFileBytes(PathOf("E.DBF"));
    ASSERT_EQ(dbf.size(), 33u + 2 + 1);
    EXPECT_EQ(dbf[4], 2);
    EXPECT_EQ(dbf.back(), 0x1A);
    EXPECT_EQ(ReadFileBytes(PathOf("E.QRX")).size(), 100u + 2 * 8);
}

}  // namespace

namespace {

// Readers that open the table while packs write and rename their copies see a whole state, before
// or after a pack, every row with its own geometry: the marker matches the files at every step of
// the renames. (A reader's open is refused while the writer holds the files, and a writer's while
// a reader does; both try again.)
TEST_F(PackTest, ReadersDuringPacksSeeWholeStatesWithRowsOnTheirOwnGeometry)
{
    MakeTable(6);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, reads{0};
    // The reader is a connection of its own: one connection's cursors share the table.
    DatabaseInfo* readerDatabase = TblConnect(Database->Directory, nullptr, nullptr, nullptr);
    ASSERT_NE(readerDatabase, nullptr);
    std::thread reader([&] {
        while (!done) {
            TableCursor* cursor = TblOpenTable(readerDatabase, "T", 1);
            if (cursor == nullptr) {
                std::this_thread::yield();
                continue;
            }
            ++reads;
            if (QrnGetNumRecs(cursor->Geometry) != static_cast<int32_t>(cursor->Dbf->Header.RecordCount))
                ++wrong;
            while (TblFetchNext(cursor) == TBL_OK) {
                int32_t named = -1;
                unsigned char content[20] = {};
                if (!QrnReadRecord(cursor->Geometry, cursor->Geometry->CurrentRecNum, content, sizeof content))
                    ++wrong;
                std::memcpy(&named, content + 4, sizeof named);
                char text[16];
                int32_t indicator = 0;
                TblGetValue(cursor, 1, 0, TBL_VALUE_TEXT, text, sizeof text, &indicator);
                if ("r" + std::to_string(named) != std::string(text).substr(0, std::string(text).find(' ')))
                    ++wrong;
            }
            TblCloseTable(cursor);
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // room for the writer
        }
    });
    // Each round appends a row and deletes it again, so that the close packs. A writer's open is
    // refused while a reader holds the files, and is tried again.
    int packs = 0;
    for (int round = 0; round < 150; ++round) {
        TableCursor* cursor = nullptr;
        for (int attempt = 0; cursor == nullptr && attempt < 100000; ++attempt) {
            cursor = TblOpenTable(Database, "T", 0);
            if (cursor == nullptr)
                std::this_thread::yield();
        }
        if (cursor == nullptr || Database->Refusal[0] != '\0')
            break;
        bool ok = TblInsertRow(cursor) == TBL_OK && TblSetValue(cursor, 1, TBL_VALUE_TEXT, "r6", TBL_NTS) == TBL_OK;
        if (ok)
            WriteGeometry(cursor, 6, 6);
        ok = ok && TblFlush(cursor) == TBL_OK && TblDeleteRow(cursor) == TBL_OK;
        // A rename a reader's open file refuses leaves the pack to its marker: the next open
        // for update finishes it.
        TblCloseTable(cursor);
        if (!ok)
            break;
        ++packs;
    }
    done = true;
    reader.join();
    TblDisconnect(readerDatabase);
    EXPECT_EQ(packs, 150) << Database->Refusal;
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr) << Database->Refusal;
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
    EXPECT_TRUE(PackFiles().empty());
    EXPECT_EQ(Rows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace

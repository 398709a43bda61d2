// Records and their changes: reading in file order, write-back, append, delete, packed copy, repair, undo, flush, read-only access.
#include "dbf_test_util.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Changes small two-field tables through an open handle and compares what the handle reports with
// the bytes that reach the file. A change passes through stages: a put alters the current record
// in memory, a move or a flush stores it, and a flush or close brings it to disk, so the tests
// read the file only after one of the last two. Packed copies, repair and restore are checked on
// the same layout, where record n starts at HL + 11 * n. Several tests repeat their steps in
// read-only and read/write mode, because both must give the same answers.
const std::vector<FieldDef> FIELDS = {{"NAME", 'C', 4, 0}, {"POP", 'N', 6, 1}};
// 32 bytes of header, two descriptors of 32 and the terminator. A record is 1 + 4 + 6 = 11 bytes,
// so record 1 starts at 108.
const size_t HL = 97;  // header length of FIELDS

// "NAME" + "POP" as stored, with the flag byte in front.
std::string Record(const char* name, const char* pop, char flag = ' ') {
    // Text is padded on the right and numbers on the left, as the file stores them. Names must not
    // exceed 4 characters nor numbers 6: the unsigned subtractions below would wrap around to a
    // huge length.
    std::string r(1, flag);
    r += std::string(name) + std::string(4 - strlen(name), ' ');
    r += std::string(6 - strlen(pop), ' ') + pop;
    return r;
}

// Gives each test its own directory and one table path in it. Write replaces the whole file, so a
// test can start again from known bytes in a loop.
class DbfModify : public ::testing::Test {
protected:
    void Write(const std::vector<std::string>& records) { WriteBytes(path_, BuildDbf(FIELDS, records)); }
    // A failed open is recorded but does not stop the test, and the result is then null; tests
    // that go on to use the handle may check for that first.
    DbfFileInfo* Open(int readOnly) {
        DbfFileInfo* info = nullptr;
        EXPECT_EQ(DBF_OK, DbfOpen(path_.c_str(), readOnly, 0, 0, &info));
        return info;
    }
    // Reads the live names through a new handle, so the result comes from the file and not from
    // the memory of an earlier handle. Names come back padded to the field width of 4.
    std::vector<std::string> Names() {
        DbfFileInfo* info = Open(1);
        std::vector<std::string> names;
        if (!info) return names;
        for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info)) names.push_back(GetText(info, 1));
        EXPECT_EQ(DBF_OK, DbfClose(info));
        return names;
    }
    // Bytes 1 to 3 hold the date of the last update, which a writing session may change even when
    // the records end up as before. The copy taken by value leaves the caller's bytes alone.
    static Bytes WithoutDate(Bytes b) {
        if (b.size() >= 4) b[1] = b[2] = b[3] = 0;
        return b;
    }

    // Must stay declared before path_: members are initialized in this order, and path_ is built
    // from dir_.
    TempDir dir_;
    std::string path_ = dir_.File("M.DBF");
};

TEST_F(DbfModify, ReadsInFileOrderSkippingDeletedRecords) {
    Write({Record("a", "1"), Record("b", "2", '*'), Record("c", "3"), Record("d", "4", '*')});
    for (int readOnly = 0; readOnly <= 1; ++readOnly) {
        SCOPED_TRACE(readOnly);
        DbfFileInfo* info = Open(readOnly);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ((std::vector<int32_t>{0, 2}), ReadOrder(info));
        EXPECT_EQ(DBF_NO_RECORD, DbfNextRecord(info));
        ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
        EXPECT_EQ("a   ", GetText(info, 1));
        EXPECT_EQ(DBF_OK, DbfClose(info));
    }
}

TEST_F(DbfModify, ReadWriteAccessEndsAtTheFileEndWithOrWithoutTheEndOfFileByte) {
    Bytes b = BuildDbf(FIELDS, {Record("a", "1"), Record("b", "2")});
    // Drops the end-of-file byte, so the file ends exactly behind the second record.
    b.pop_back();
    WriteBytes(path_, b);
    DbfFileInfo* info = Open(0);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfNextRecord(info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
    // A record cut short is damage, not the end.
    b.push_back('x');
    // The new byte stands where a third record would begin. It is not 0x1A, and only 1 of 11 bytes
    // is there, so the third read fails instead of reporting the end.
    WriteBytes(path_, b);
    info = Open(0);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    EXPECT_EQ(DBF_READ_ERROR, DbfNextRecord(info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

// Past the last record nothing is current: writes and deletes are refused and the last record,
// read through either access and either order, reaches the file unchanged at close.
TEST_F(DbfModify, AfterTheEndOfTheDataNoRecordIsCurrent) {
    // Stored out of alphabetical order, so that the sorted pass visits 1, 0 and the plain pass 0,
    // 1.
    const std::vector<std::string> records = {Record("b", "1"), Record("a", "2")};
    for (int readOnly = 0; readOnly <= 1; ++readOnly) {
        for (int sorted = 0; sorted <= 1; ++sorted) {
            SCOPED_TRACE(::testing::Message() << "readOnly " << readOnly << " sorted " << sorted);
            Write(records);
            Bytes before = ReadBytes(path_);
            DbfFileInfo* info = Open(readOnly);
            ASSERT_NE(nullptr, info);
            if (sorted) {
                ASSERT_EQ(DBF_OK, DbfSort(info, 1, 0));
            }
            // Reading the whole order is also what moves the handle past the last record, the
            // state that the following calls depend on.
            EXPECT_EQ(sorted ? (std::vector<int32_t>{1, 0}) : (std::vector<int32_t>{0, 1}), ReadOrder(info));
            EXPECT_EQ(-1, DbfCurrentRecordNumber(info));
            EXPECT_EQ("<error 2>", GetText(info, 1));
            EXPECT_EQ(DBF_NO_RECORD, DbfPutText(info, 1, "x", -1));
            EXPECT_EQ(DBF_NO_RECORD, DbfPutBlank(info, 2));
            EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));
            EXPECT_EQ(DBF_NO_RECORD, DbfNextRecord(info));  // and it stays at the end
            EXPECT_EQ(-1, DbfCurrentRecordNumber(info));
            EXPECT_EQ(DBF_OK, DbfClose(info));
            EXPECT_EQ(WithoutDate(before), WithoutDate(ReadBytes(path_)));
        }
    }
}

TEST_F(DbfModify, WriteBackStoresTheChangedRecordAtTheNextMoveAndTheFlush) {
    Write({Record("a", "1"), Record("b", "2")});
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "zz", -1));
    // POP keeps one decimal, so -3.25 cannot be stored as given; the file is expected to hold
    // -3.2.
    ASSERT_EQ(DBF_OK, DbfPutText(info, 2, "-3.25", -1));
    // Moving away is what stores the changed record. Coming back to it below shows that the new
    // text was kept and not just held in the current record.
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    EXPECT_EQ("a   ", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    EXPECT_EQ("zz  ", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    Bytes b = ReadBytes(path_);
    EXPECT_EQ(Record("zz", "-3.2"), Text(b, HL + 11, 11));
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

TEST_F(DbfModify, AppendToAnEmptyFile) {
    Write({});
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    EXPECT_EQ(0, DbfCurrentRecordNumber(info));
    // An appended record is blank, and a blank field reads as null until something is put into it.
    EXPECT_EQ("<NULL>", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    Bytes b = ReadBytes(path_);
    // The record takes the place of the old end-of-file byte at 97, and a new one follows at 108,
    // which gives 109 bytes.
    ASSERT_EQ(HL + 11 + 1, b.size());
    EXPECT_EQ(1u, U32(b, 4));
    EXPECT_EQ(Record("new", ""), Text(b, HL, 11));
    EXPECT_EQ(0x1A, b[HL + 11]);
}

TEST_F(DbfModify, AppendThenDeleteBeforeAnyMoveLeavesTheFileAsBefore) {
    Write({Record("a", "1")});
    Bytes before = ReadBytes(path_);
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "x", -1));
    // The appended record has not been stored yet, so deleting it takes the append back instead of
    // leaving a marked record: neither the count nor the size may grow.
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));  // no current record any more
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(WithoutDate(before), WithoutDate(ReadBytes(path_)));
}

TEST_F(DbfModify, DeleteMarksAndThePackedCopyLeavesMarkedRecordsOut) {
    Write({Record("a", "1"), Record("b", "2"), Record("c", "3")});
    DbfFileInfo* info = Open(0);
    // Opening a table does not select a record; a move has to come first.
    EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));  // no current record
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));  // already marked
    EXPECT_EQ(DBF_NO_RECORD, DbfGetText(info, 1, 0, 0, nullptr, nullptr));
    // Every record keeps its number.
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    EXPECT_EQ(2, DbfCurrentRecordNumber(info));
    // The mark has to be on disk before the packed copy is made, which refuses to run while a
    // record is waiting to be written.
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    EXPECT_EQ('*', ReadBytes(path_)[HL + 11]);
    // The flush stores the mark but does not clear this flag: the marked record still takes up
    // space in the table.
    EXPECT_TRUE(info->DeletePending);

    std::string copyPath = dir_.File("M.PKD");
    // One bit per record, lowest bit first. It starts with all bits set to show that the call also
    // clears bits: 0xFF must become 0x05, with bit 1 off for the deleted record and bits 3 to 7
    // off because no such records exist.
    uint8_t keep[1] = {0xFF};
    uint32_t live = 0;
    ASSERT_EQ(DBF_OK, DbfWritePackedCopy(info, copyPath.c_str(), keep, &live));
    EXPECT_EQ(2u, live);
    EXPECT_EQ(0x05, keep[0]);  // records 0 and 2
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(HL + 3 * 11 + 1, ReadBytes(path_).size());  // the table itself keeps the marked record

    Bytes b = ReadBytes(copyPath);
    // Two of three records remain: 97 + 22 + 1 = 120 bytes, against 131 in the table itself.
    ASSERT_EQ(HL + 2 * 11 + 1, b.size());
    EXPECT_EQ(2u, U32(b, 4));
    EXPECT_EQ(Record("a", "1"), Text(b, HL, 11));
    EXPECT_EQ(Record("c", "3"), Text(b, HL + 11, 11));
    EXPECT_EQ(0x1A, b[HL + 22]);
    // The descriptors come through the pack unchanged.
    EXPECT_EQ(Text(BuildDbf(FIELDS, {}), 32, HL - 32), Text(b, 32, HL - 32));
}

// Records written while reading through a handle stay in the read-ahead window until it moves on
// or the file is flushed; every read that goes around the window sees them all the same.
TEST_F(DbfModify, ChangesInTheReadAheadWindowReachEveryReadAndTheFile) {
    std::vector<std::string> records;
    // Names made of digits sort below zz and zy, so the two changed records must come first in the
    // descending sort.
    for (int i = 0; i < 2000; ++i) records.push_back(Record(std::to_string(i % 100).c_str(), "1"));
    Write(records);  // 22 KB: more than one window
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "zz", -1));
    // 1989 moves from record 0 lead to record 1989, far enough to push the window past the first
    // change.
    for (int i = 1; i < 1990; ++i) ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "zy", -1));
    // Leaves the changed record, so that the change is stored but has not been flushed when the
    // sort starts.
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    // The sort reads the file in its own chunks.
    ASSERT_EQ(DBF_OK, DbfSort(info, 1, 1));
    // Had the sort read old bytes from the file, the two changed records would be ordered by their
    // former digits and not stand first.
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    EXPECT_EQ("zz  ", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    EXPECT_EQ("zy  ", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    std::vector<std::string> names = Names();
    // The append was made while the sort was active, yet the record belongs at the physical end:
    // number 2000, behind the 2000 old ones.
    ASSERT_EQ(2001u, names.size());
    EXPECT_EQ("zz  ", names[0]);
    EXPECT_EQ("zy  ", names[1989]);
    EXPECT_EQ("new ", names[2000]);
}

TEST_F(DbfModify, PackedCopyKeepsBytesBetweenDescriptorsAndRecords) {
    // Another writer's file with two bytes behind the descriptors.
    Bytes b = BuildDbf(FIELDS, {Record("a", "1"), Record("b", "2")});
    // Puts one extra byte behind the terminator, which moves the records from 97 to 98. The header
    // length must follow, and its low byte is enough because 98 is below 256.
    b.insert(b.begin() + 97, 0x00);
    b[8] = 98;
    WriteBytes(path_, b);
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    uint8_t keep[1];
    uint32_t live = 0;
    ASSERT_EQ(DBF_OK, DbfWritePackedCopy(info, dir_.File("M.PKD").c_str(), keep, &live));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    Bytes copy = ReadBytes(dir_.File("M.PKD"));
    // The 98 header bytes with the extra one, the single live record and the end-of-file byte: 110
    // in all.
    EXPECT_EQ(98u + 11 + 1, copy.size());
    EXPECT_EQ(Record("b", "2"), Text(copy, 98, 11));
}

// The copy holds exactly the records the header counts: uncounted records behind them, or
// the end-of-file byte of a file whose records are one byte long, never come back.
TEST_F(DbfModify, PackedCopyTakesOnlyTheCountedRecords) {
    struct Case {
        const char* what;
        std::vector<FieldDef> fields;
        std::vector<std::string> records;
        uint32_t count;  // what the header says
        uint32_t live;
    };
    std::vector<Case> cases = {
        {"uncounted record behind", FIELDS, {Record("a", "1"), Record("b", "2", '*'), Record("c", "3")}, 2, 1},
        {"no fields", {}, {" ", "*", " "}, 3, 2},
        {"no fields, uncounted", {}, {" ", " ", " "}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = BuildDbf(c.fields, c.records);
        // Only the low byte of the count changes; the upper three are already zero for three
        // records.
        b[4] = (unsigned char)c.count;
        WriteBytes(path_, b);
        DbfFileInfo* info = Open(0);
        ASSERT_NE(nullptr, info);
        std::string copyPath = dir_.File("M.PKD");
        uint8_t keep[1];
        uint32_t live = 0;
        ASSERT_EQ(DBF_OK, DbfWritePackedCopy(info, copyPath.c_str(), keep, &live));
        EXPECT_EQ(c.live, live);
        ASSERT_EQ(DBF_OK, DbfClose(info));
        Bytes copy = ReadBytes(copyPath);
        // Both lengths come from the copy, as the cases differ in layout. The first gives 97 + 1 *
        // 11 + 1 = 109 bytes; without fields a record is just its flag byte, so two live ones give
        // 33 + 2 + 1 = 36.
        uint32_t headerLength = U16(copy, 8), recordLength = U16(copy, 10);
        EXPECT_EQ(c.live, U32(copy, 4));
        EXPECT_EQ(headerLength + c.live * recordLength + 1, copy.size());
        EXPECT_EQ(0x1A, copy.back());
    }
}
TEST_F(DbfModify, CloseWithoutChangesNeverRewrites) {
    Write({Record("a", "1"), Record("b", "2")});
    Bytes before = ReadBytes(path_);
    for (int readOnly = 0; readOnly <= 1; ++readOnly) {
        DbfFileInfo* info = Open(readOnly);
        ReadOrder(info);
        ASSERT_EQ(DBF_OK, DbfSort(info, 1, 1));
        ReadOrder(info);
        ASSERT_EQ(DBF_OK, DbfClose(info));
        // The date is compared as well, so reading and sorting must not count as changes that make
        // the close update the header.
        EXPECT_EQ(before, ReadBytes(path_));
    }
}

TEST_F(DbfModify, FlushPutsEveryChangeOnDiskAndKeepsTheRecordCurrent) {
    Write({Record("a", "1")});
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    Bytes b = ReadBytes(path_);
    EXPECT_EQ(2u, U32(b, 4));
    EXPECT_EQ(Record("new", ""), Text(b, HL + 11, 11));
    EXPECT_EQ(0x1A, b.back());
    // Still current: it can change again and is written in the same place.
    EXPECT_EQ("new ", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 2, "7", -1));
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    b = ReadBytes(path_);
    // The second flush rewrites the appended record where it is: 97 + 22 + 1 = 120 bytes, the same
    // size as after the first.
    EXPECT_EQ(HL + 2 * 11 + 1, b.size());
    EXPECT_EQ(Record("new", "7.0"), Text(b, HL + 11, 11));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(WithoutDate(b), WithoutDate(ReadBytes(path_)));
}

TEST_F(DbfModify, WritesOnAReadOnlyOpenLeaveTheFileUnchanged) {
    Write({Record("a", "1"), Record("b", "2")});
    Bytes before = ReadBytes(path_);
    DbfFileInfo* info = Open(1);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    // The put itself succeeds, since it only touches memory. The refusal comes when the record has
    // to be stored, here at the next move.
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "zz", -1));
    EXPECT_EQ(DBF_WRITE_ERROR, DbfNextRecord(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfGetText(info, 1, 0, 0, nullptr, nullptr));  // a failed write-back leaves none
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    // The delete is also accepted in memory and fails at the flush. The full read order further
    // down shows that the mark is then dropped.
    EXPECT_EQ(DBF_WRITE_ERROR, DbfFlush(info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    EXPECT_EQ(DBF_WRITE_ERROR, DbfFirstRecord(info));
    EXPECT_EQ(2u, info->Header.RecordCount);  // the append that never reached the file is gone
    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    // The close has an unsaved append to get rid of and must report that it was lost.
    EXPECT_NE(DBF_OK, DbfClose(info));
    EXPECT_EQ(before, ReadBytes(path_));
    EXPECT_EQ((std::vector<std::string>{"a   ", "b   "}), Names());
}

TEST_F(DbfModify, APackedCopyThatCannotBeWrittenLeavesNoCopyAndTheTableAsItWas) {
    Write({Record("a", "1"), Record("b", "2")});
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    uint8_t keep[1];
    uint32_t live = 0;
    // A record still waiting to be written is refused: the copy would miss it.
    EXPECT_EQ(DBF_CLOSE_ERROR, DbfWritePackedCopy(info, dir_.File("M.PKD").c_str(), keep, &live));
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    Bytes before = ReadBytes(path_);
    // The directory does not exist, so the copy cannot be created; after the flush nothing is
    // pending that could cause the same error code.
    EXPECT_EQ(DBF_CLOSE_ERROR, DbfWritePackedCopy(info, dir_.File("missing/M.PKD").c_str(), keep, &live));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(before, ReadBytes(path_));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("M.PKD")));
    EXPECT_EQ((std::vector<std::string>{"b   "}), Names());
}

// What a crash leaves behind the counted records goes; a file holding less than counted is refused unchanged.
TEST_F(DbfModify, DropUncountedKeepsOnlyTheCountedRecords) {
    struct Case {
        const char* what;
        Bytes tail;   // bytes behind the two counted records
        uint16_t result;
        size_t size;  // of the file afterwards, behind the header
    };
    const std::string rec = Record("z", "9");
    std::vector<Case> cases = {
        {"end-of-file byte only", {0x1A}, DBF_OK, 2 * 11 + 1},
        {"no end-of-file byte", {}, DBF_OK, 2 * 11},
        {"a whole record", Bytes(rec.begin(), rec.end()), DBF_OK, 2 * 11 + 1},
        {"a cut record", Bytes(rec.begin(), rec.begin() + 5), DBF_OK, 2 * 11 + 1},
        {"a record and its end-of-file byte", [&] { Bytes t(rec.begin(), rec.end()); t.push_back(0x1A); return t; }(),
         DBF_OK, 2 * 11 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = BuildDbf(FIELDS, {Record("a", "1"), Record("b", "2")});
        // Cuts off the end-of-file byte, so that the tail of the case is all that follows the
        // counted records.
        b.resize(HL + 2 * 11);
        b.insert(b.end(), c.tail.begin(), c.tail.end());
        WriteBytes(path_, b);
        DbfFileInfo* info = Open(0);
        ASSERT_EQ(c.result, DbfDropUncounted(info));
        ASSERT_EQ(DBF_OK, DbfClose(info));
        Bytes after = ReadBytes(path_);
        // Where something is dropped, an end-of-file byte is put behind the records: a cut record
        // leaves 22 + 5 = 27 bytes, which become 23. With nothing behind the records there is
        // nothing to drop, and the file stays at 22 without that byte.
        EXPECT_EQ(HL + c.size, after.size());
        EXPECT_EQ(Bytes(b.begin(), b.begin() + HL + 22), Bytes(after.begin(), after.begin() + HL + 22));
    }
    Bytes b = BuildDbf(FIELDS, {Record("a", "1"), Record("b", "2")});
    // The header now claims three records where two are stored. Read/write access still opens such
    // a file, so it is the repair that has to refuse it.
    b[4] = 3;
    WriteBytes(path_, b);
    DbfFileInfo* info = Open(0);
    EXPECT_EQ(DBF_READ_ERROR, DbfDropUncounted(info));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(b, ReadBytes(path_));
}

TEST_F(DbfModify, RestoreTakesAppendsBackToTheBytesBefore) {
    Write({Record("a", "1")});
    Bytes before = ReadBytes(path_);
    DbfFileInfo* info = Open(0);
    // A copy, not a reference: the appends below change the handle's own header, and the restore
    // needs the count from before them.
    DbfHeader header = info->Header;
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    ASSERT_EQ(DBF_OK, DbfFlush(info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));  // and one still in memory
    // Needs both the old header and the old size of 109 bytes. One append is already on disk and
    // has to be cut off, the other exists only in memory and must not be written by the close.
    ASSERT_EQ(DBF_OK, DbfRestore(info, &header, (int64_t)before.size()));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    // Compared with the date included, so the close after a restore may not touch the header
    // again.
    EXPECT_EQ(before, ReadBytes(path_));
}

}  // namespace

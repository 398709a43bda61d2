// Records and their changes: reading in file order, write-back, append, delete, pack, flush, read-only access.
#include "dbf_test_util.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::vector<FieldDef> FIELDS = {{"NAME", 'C', 4, 0}, {"POP", 'N', 6, 1}};
const size_t HL = 97;  // header length of FIELDS

// "NAME" + "POP" as stored, with the flag byte in front.
std::string Record(const char* name, const char* pop, char flag = ' ') {
    std::string r(1, flag);
    r += std::string(name) + std::string(4 - strlen(name), ' ');
    r += std::string(6 - strlen(pop), ' ') + pop;
    return r;
}

class DbfModify : public ::testing::Test {
protected:
    void Write(const std::vector<std::string>& records) { WriteBytes(path_, BuildDbf(FIELDS, records)); }
    DbfFileInfo* Open(int readOnly) {
        DbfFileInfo* info = nullptr;
        EXPECT_EQ(DBF_OK, DbfOpen(path_.c_str(), readOnly, 0, 0, &info));
        return info;
    }
    std::vector<std::string> Names() {
        DbfFileInfo* info = Open(1);
        std::vector<std::string> names;
        if (!info) return names;
        for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info)) names.push_back(GetText(info, 1));
        EXPECT_EQ(DBF_OK, DbfClose(info));
        return names;
    }
    static Bytes WithoutDate(Bytes b) {
        if (b.size() >= 4) b[1] = b[2] = b[3] = 0;
        return b;
    }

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
    b.pop_back();
    WriteBytes(path_, b);
    DbfFileInfo* info = Open(0);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfNextRecord(info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
    // A record cut short is damage, not the end.
    b.push_back('x');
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

TEST_F(DbfModify, WriteBackStoresTheChangedRecordAtTheNextMove) {
    Write({Record("a", "1"), Record("b", "2")});
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "zz", -1));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 2, "-3.25", -1));
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    EXPECT_EQ("a   ", GetText(info, 1));
    Bytes b = ReadBytes(path_);
    EXPECT_EQ(Record("zz", "-3.2"), Text(b, HL + 11, 11));
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

TEST_F(DbfModify, AppendToAnEmptyFile) {
    Write({});
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    EXPECT_EQ(0, DbfCurrentRecordNumber(info));
    EXPECT_EQ("<NULL>", GetText(info, 1));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    Bytes b = ReadBytes(path_);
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
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));  // no current record any more
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(WithoutDate(before), WithoutDate(ReadBytes(path_)));
}

TEST_F(DbfModify, DeleteAndPackAtClose) {
    Write({Record("a", "1"), Record("b", "2"), Record("c", "3")});
    DbfFileInfo* info = Open(0);
    EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));  // no current record
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfDeleteRecord(info));  // already marked
    EXPECT_EQ(DBF_NO_RECORD, DbfGetText(info, 1, 0, 0, nullptr, nullptr));
    // Until the close every record keeps its number.
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    EXPECT_EQ(2, DbfCurrentRecordNumber(info));
    EXPECT_EQ('*', ReadBytes(path_)[HL + 11]);
    ASSERT_EQ(DBF_OK, DbfClose(info));

    Bytes b = ReadBytes(path_);
    ASSERT_EQ(HL + 2 * 11 + 1, b.size());
    EXPECT_EQ(2u, U32(b, 4));
    EXPECT_EQ(Record("a", "1"), Text(b, HL, 11));
    EXPECT_EQ(Record("c", "3"), Text(b, HL + 11, 11));
    EXPECT_EQ(0x1A, b[HL + 22]);
    EXPECT_EQ(std::string::npos, Text(b, 0, b.size()).find('*'));
    // The descriptors come through the pack unchanged.
    EXPECT_EQ(Text(BuildDbf(FIELDS, {}), 32, HL - 32), Text(b, 32, HL - 32));
}

TEST_F(DbfModify, PackKeepsBytesBetweenDescriptorsAndRecords) {
    // Another writer's file with two bytes behind the descriptors.
    Bytes b = BuildDbf(FIELDS, {Record("a", "1"), Record("b", "2")});
    b.insert(b.begin() + 97, 0x00);
    b[8] = 98;
    WriteBytes(path_, b);
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    ASSERT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(std::vector<std::string>{"b   "}, Names());
    EXPECT_EQ(98u + 11 + 1, ReadBytes(path_).size());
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
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "zz", -1));
    EXPECT_EQ(DBF_WRITE_ERROR, DbfNextRecord(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfGetText(info, 1, 0, 0, nullptr, nullptr));  // a failed write-back leaves none
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_WRITE_ERROR, DbfFlush(info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    EXPECT_EQ(DBF_WRITE_ERROR, DbfFirstRecord(info));
    EXPECT_EQ(2u, info->Header.RecordCount);  // the append that never reached the file is gone
    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    EXPECT_NE(DBF_OK, DbfClose(info));
    EXPECT_EQ(before, ReadBytes(path_));
    EXPECT_EQ((std::vector<std::string>{"a   ", "b   "}), Names());
}

TEST_F(DbfModify, APackWithoutItsTemporaryFileLeavesTheTableAsItWas) {
    Write({Record("a", "1"), Record("b", "2")});
    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", dir_.File("missing").c_str(), 1);
    DbfFileInfo* info = Open(0);
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_CLOSE_ERROR, DbfClose(info));
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    Bytes b = ReadBytes(path_);
    EXPECT_EQ(HL + 2 * 11 + 1, b.size());
    EXPECT_EQ(2u, U32(b, 4));
    EXPECT_EQ(Record("a", "1", '*'), Text(b, HL, 11));
    EXPECT_EQ((std::vector<std::string>{"b   "}), Names());
}

// Another process maps the table; the pack must neither cut the file under it nor lose the packed copy.
TEST_F(DbfModify, APackNeverCutsAFileAnotherProcessHasMapped) {
    std::vector<std::string> records;
    for (int i = 0; i < 500; ++i) records.push_back(Record(std::to_string(i).c_str(), "1"));
    Write(records);
    std::string tempDir = dir_.File("tmp");
    std::filesystem::create_directory(tempDir);

    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Child: map the file (allowing the writer), then read every record after the parent's close.
        DbfFileInfo* info = nullptr;
        char c = DbfOpen(path_.c_str(), 1, 0, 1, &info) == DBF_OK ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1 || !info) _exit(2);
        int count = 0;
        for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info)) {
            char text[8];
            if (DbfGetText(info, 1, 0, sizeof text, text, nullptr) > DBF_TRUNCATED) _exit(3);
            ++count;
        }
        // The parent's delete mark may or may not be seen; every other record must be.
        _exit((count == 499 || count == 500) && DbfClose(info) == DBF_OK ? 0 : 4);
    }
    char c = 0;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    ASSERT_EQ('y', c);

    setenv("TMPDIR", tempDir.c_str(), 1);
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path_.c_str(), 0, 0, 0, &info));
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    EXPECT_EQ(DBF_CLOSE_ERROR, DbfClose(info));
    unsetenv("TMPDIR");

    ASSERT_EQ(1, write(done[1], &c, 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status)) << "child killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(HL + 500 * 11 + 1, ReadBytes(path_).size());

    // The packed copy is kept, complete, for recovery.
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(tempDir)) kept.push_back(entry.path());
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(".DBF", kept[0].substr(kept[0].size() - 4));
    Bytes copy = ReadBytes(kept[0]);
    ASSERT_EQ(HL + 499 * 11 + 1, copy.size());
    EXPECT_EQ(499u, U32(copy, 4));
    EXPECT_EQ(Record("1", "1"), Text(copy, HL, 11));
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace

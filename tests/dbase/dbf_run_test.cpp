// Records read a run at a time give the records, the flags and the end that reads in file order
// give, through the view and through the file with its pending writes; a sorted order refuses them.
#include "dbf_test_util.h"

namespace {

const std::vector<FieldDef> FIELDS = {{"NAME", 'C', 5, 0}};

std::string Record(int i, char flag = ' ') {
    std::string name = std::to_string(i);
    return std::string(1, flag) + name + std::string(5 - name.size(), ' ');
}

// Every record of the runs from record 0 on, as "flag+name", runs of at most max records.
std::vector<std::string> ReadRuns(DbfFileInfo* info, int32_t max, uint16_t* result) {
    std::vector<std::string> records;
    std::vector<char> scratch(static_cast<size_t>(max) * info->Header.RecordLength);
    for (int32_t recNum = 0;;) {
        const char* run = nullptr;
        int32_t count = -1;
        *result = DbfReadRun(info, recNum, max, scratch.data(), &run, &count);
        if (*result != DBF_OK || count == 0) break;
        EXPECT_LE(count, max);
        for (int32_t i = 0; i < count; ++i) records.emplace_back(run + i * info->Header.RecordLength, info->Header.RecordLength);
        recNum += count;
    }
    return records;
}

// What reading in file order finds: the live records, each as "flag+name".
std::vector<std::string> ReadInOrder(DbfFileInfo* info) {
    std::vector<std::string> records;
    for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info))
        records.push_back(" " + std::string(info->RecordBuffer + 1, 5));
    return records;
}

std::vector<std::string> Live(const std::vector<std::string>& records) {
    std::vector<std::string> live;
    for (const std::string& r : records)
        if (r[0] != '*') live.push_back(r);
    return live;
}

TEST(DbfRun, RunsHoldTheRecordsOfAReadInFileOrder) {
    TempDir dir;
    std::string path = dir.File("RUNS.DBF");
    // 12,000 records of 6 bytes: more than one read-ahead window; every 7th deleted.
    std::vector<std::string> records;
    for (int i = 0; i < 12000; ++i) records.push_back(Record(i, i % 7 == 3 ? '*' : ' '));
    WriteBytes(path, BuildDbf(FIELDS, records));
    for (int readOnly : {1, 0}) {
        SCOPED_TRACE(readOnly ? "through the view" : "through the file");
        DbfFileInfo* info = nullptr;
        ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), readOnly, 0, 0, &info));
        EXPECT_EQ(readOnly != 0, info->View != nullptr);
        for (int32_t max : {1, 1000, 100000}) {
            uint16_t result = DBF_READ_ERROR;
            std::vector<std::string> runs = ReadRuns(info, max, &result);
            EXPECT_EQ(DBF_OK, result);
            EXPECT_EQ(records, runs);
            EXPECT_EQ(ReadInOrder(info), Live(runs));
        }
        const char* run = nullptr;
        int32_t count = -1;
        char scratch[6];
        EXPECT_EQ(DBF_OK, DbfReadRun(info, 12000, 1, scratch, &run, &count));
        EXPECT_EQ(0, count);
        // A sorted order is no file order.
        ASSERT_EQ(DBF_OK, DbfSort(info, 1, 0));
        EXPECT_EQ(DBF_READ_ERROR, DbfReadRun(info, 0, 1, scratch, &run, &count));
        ASSERT_EQ(DBF_OK, DbfClose(info));
    }
}

TEST(DbfRun, RunsThroughTheFileSeeItsPendingWrites) {
    TempDir dir;
    std::string path = dir.File("RUNS.DBF");
    std::vector<std::string> records;
    for (int i = 0; i < 12000; ++i) records.push_back(Record(i));
    WriteBytes(path, BuildDbf(FIELDS, records));
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 0, 0, 0, &info));
    // One change waits in the read-ahead window, one in the record buffer, one appended.
    ASSERT_EQ(DBF_OK, DbfGoToRecord(info, 5));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "five", -1));
    ASSERT_EQ(DBF_OK, DbfGoToRecord(info, 11000));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "late", -1));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
    ASSERT_EQ(DBF_OK, DbfPutText(info, 1, "new", -1));
    records[5] = " five ";
    records[11000] = "*late ";
    records.push_back(" new  ");
    uint16_t result = DBF_READ_ERROR;
    EXPECT_EQ(records, ReadRuns(info, 5000, &result));
    EXPECT_EQ(DBF_OK, result);
    EXPECT_EQ(ReadInOrder(info), Live(records));
    ASSERT_EQ(DBF_OK, DbfClose(info));

    // A record cut short at the end of the file is damage, as a read in file order finds it.
    Bytes bytes = ReadBytes(path);
    bytes.resize(bytes.size() - 3);
    WriteBytes(path, bytes);
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 0, 0, 0, &info));
    ReadRuns(info, 5000, &result);
    EXPECT_EQ(DBF_READ_ERROR, result);
    ASSERT_EQ(DBF_OK, DbfClose(info));
}

}  // namespace

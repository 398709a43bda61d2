// Sorting: ranking of texts and numbers, NULLs first both ways, deleted records, large sorted input.
#include "dbf_test_util.h"

#include <algorithm>
#include <random>

namespace {

// Checks the order in which records are read after a sort, by comparing the record numbers of a
// full read with a list worked out by hand. Record lays out the bytes of one row to fit FIELDS,
// and OpenWith writes these rows to a file and opens it in the access mode given by the test
// parameter. The sort keeps its order in the open handle, and later first and next calls follow it
// until an append or a failed sort drops it. Expected numbers count from 0 in the list of rows
// passed in, deleted rows included.
const std::vector<FieldDef> FIELDS = {{"NAME", 'C', 3, 0}, {"POP", 'N', 5, 1}, {"BORN", 'D', 8, 0}};

// Names are padded on the right and numbers on the left: "b" and "10" give the flag, "b  ", "
// 10" and eight blanks, 17 bytes in all. A name over 3 or a number over 5 characters would wrap
// the unsigned padding count to a huge size, and born has to be exactly 8 bytes.
std::string Record(const char* name, const char* pop, const char* born = "        ", char flag = ' ') {
    std::string r(1, flag);
    r += std::string(name) + std::string(3 - strlen(name), ' ');
    r += std::string(5 - strlen(pop), ' ') + pop;
    return r + born;
}

class DbfSortTest : public ::testing::TestWithParam<int> {
protected:
    // The caller closes the returned handle. ASSERT works only in functions returning void, so a
    // failed open is noted with EXPECT and the tests then check for null themselves.
    DbfFileInfo* OpenWith(const std::vector<std::string>& records) {
        WriteBytes(path_, BuildDbf(FIELDS, records));
        DbfFileInfo* info = nullptr;
        EXPECT_EQ(DBF_OK, DbfOpen(path_.c_str(), GetParam(), 0, 0, &info));
        return info;
    }
    TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialized in order of
    // declaration.
    std::string path_ = dir_.File("S.DBF");
};

TEST_P(DbfSortTest, RanksWithNullsFirstInBothDirections) {
    DbfFileInfo* info = OpenWith({
        Record("b", "10"),    // 0
        Record("", ""),       // 1: NULL in both
        Record("A", "-2.5"),  // 2
        Record("a", "3"),     // 3
        Record("B", ""),      // 4: POP NULL
        Record("", "1e2"),    // 5: NAME NULL
    });
    ASSERT_NE(nullptr, info);
    // Records 1 and 5 share a NULL name, 1 and 4 a NULL POP. Such ties come in record order even
    // when descending. The other POP values rank -2.5, 3, 10, 100, because 1e2 is read as a
    // number, so the ascending order ends in 2, 3, 0, 5.
    struct Case {
        uint16_t Field;
        int Descending;
        std::vector<int32_t> Order;
    } cases[] = {
        // Case-sensitive collation: a < A < b < B.
        {1, 0, {1, 5, 3, 2, 0, 4}},
        {1, 1, {1, 5, 4, 0, 2, 3}},
        {2, 0, {1, 4, 2, 3, 0, 5}},
        {2, 1, {1, 4, 5, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field * 10 + c.Descending);
        ASSERT_EQ(DBF_OK, DbfSort(info, c.Field, c.Descending));
        EXPECT_EQ(0, info->Position);
        EXPECT_EQ(c.Order, ReadOrder(info));
        EXPECT_EQ(c.Order, ReadOrder(info));  // the order stays for the next scan
    }
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

TEST_P(DbfSortTest, SkipsDeletedRecordsAndSortsDates) {
    DbfFileInfo* info = OpenWith({
        Record("x", "1", "19960704"),
        Record("y", "2", "19500101", '*'),
        Record("z", "3", "20011231"),
        Record("w", "4", "        "),
        Record("v", "5", "18991231", '*'),
    });
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(DBF_OK, DbfSort(info, 3, 0));
    EXPECT_EQ((std::vector<int32_t>{3, 0, 2}), ReadOrder(info));
    ASSERT_EQ(DBF_OK, DbfSort(info, 3, 1));
    EXPECT_EQ((std::vector<int32_t>{3, 2, 0}), ReadOrder(info));
    EXPECT_EQ(DBF_NO_RECORD, DbfNextRecord(info));
    // Appending needs write access, so the read-only run leaves this out. The new record gets
    // number 5 because deleted records keep their numbers; its blank date would have put it near
    // the front in a sorted read.
    if (!GetParam()) {
        // An append drops the order: reading goes on in file order.
        ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
        EXPECT_EQ(nullptr, info->Order);
        EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 5}), ReadOrder(info));
    }
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

TEST_P(DbfSortTest, Failures) {
    DbfFileInfo* info = OpenWith({Record("a", "1"), Record("b", "1x")});
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(DBF_BAD_FIELD, DbfSort(info, 0, 0));
    EXPECT_EQ(DBF_BAD_FIELD, DbfSort(info, 4, 0));
    // A good sort comes first, so that the failing one has an order to lose: descending names
    // would read 1, 0, while file order reads 0, 1.
    ASSERT_EQ(DBF_OK, DbfSort(info, 1, 1));
    // A value that is not a number ends the sort; reading falls back to file order.
    EXPECT_EQ(DBF_BAD_VALUE, DbfSort(info, 2, 0));
    EXPECT_EQ(nullptr, info->Order);
    EXPECT_EQ(0, info->Position);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

TEST_P(DbfSortTest, CompareRecords) {
    DbfFileInfo* info = OpenWith({Record("a", "1"), Record("b", ""), Record("a", "2", "        ", '*')});
    ASSERT_NE(nullptr, info);
    // The flag is 1 when A ranks at or after B in the direction asked for. In these cases -2 ranks
    // after a real record and -1 before it. Names "a" and "b" in records 0 and 1 swap their answer
    // when descending, but the NULL POP of record 1 stays below the 1 of record 0 both ways.
    struct Case {
        uint16_t Field;
        int Descending;
        int32_t A, B;
        int AtOrAbove;
    } cases[] = {
        {1, 0, -2, 0, 1}, {1, 0, 0, -1, 1}, {1, 0, -1, 0, 0}, {1, 0, 0, -2, 0},
        {1, 0, 1, 0, 1},  {1, 0, 0, 1, 0},  {1, 1, 0, 1, 1},  {1, 0, 0, 2, 1},  // deleted compares like live
        {2, 0, 0, 1, 1},  {2, 1, 0, 1, 1},  {2, 1, 1, 0, 0},  {2, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Field << c.Descending << " " << c.A << " " << c.B);
        int flag = -1;
        ASSERT_EQ(DBF_OK, DbfCompareRecords(info, c.Field, c.Descending, c.A, c.B, &flag));
        EXPECT_EQ(c.AtOrAbove, flag);
    }
    int flag;
    // The file has three records, so number 7 cannot be read.
    EXPECT_EQ(DBF_READ_ERROR, DbfCompareRecords(info, 1, 0, 0, 7, &flag));
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

// Already sorted, reversed and all-equal inputs of some size sort correctly (and quickly).
TEST_P(DbfSortTest, LargeSortedAndReversedInput) {
    const int count = 100000;
    std::vector<FieldDef> fields = {{"KEY", 'C', 7, 0}, {"NUM", 'N', 9, 0}};
    for (int shape = 0; shape < 3; ++shape) {
        SCOPED_TRACE(shape);
        std::vector<std::string> records;
        records.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Shape 0 rises, shape 1 falls from 100000 to 1, and shape 2 holds the same key
            // throughout.
            int key = shape == 0 ? i : shape == 1 ? count - i : 7;
            // One flag byte, 7 for KEY, 9 for NUM and the final NUL make 18.
            char r[18];
            snprintf(r, sizeof r, " %07d%9d", key, key);
            records.push_back(r);
        }
        WriteBytes(path_, BuildDbf(fields, records));
        DbfFileInfo* info = nullptr;
        ASSERT_EQ(DBF_OK, DbfOpen(path_.c_str(), GetParam(), 0, 0, &info));
        for (uint16_t field = 1; field <= 2; ++field) {
            ASSERT_EQ(DBF_OK, DbfSort(info, field, 0));
            std::vector<int32_t> order = ReadOrder(info);
            ASSERT_EQ((size_t)count, order.size());
            for (int i = 0; i < count; ++i) {
                // In the falling shape record i holds count - i, so the smallest key, 1, sits in
                // record 99999 and must come first.
                int expected = shape == 0 ? i : shape == 1 ? count - 1 - i : i;  // equal keys by record number
                if (order[i] != expected) FAIL() << "position " << i << " holds " << order[i];
            }
        }
        EXPECT_EQ(DBF_OK, DbfClose(info));
    }
}

// Budgets far below the keys' size spill runs and merge them: the order is the one a sort in memory
// gives, for texts and numbers with NULLs, duplicates and deleted records, both ways; a value that is
// not a number fails the spilled sort as it fails the one in memory.
TEST_P(DbfSortTest, SpilledRunsMergeToTheOrderInMemory) {
    const char* names[] = {"b", "B", "a", "A", "ab", "Ab", "", "a b", "zz", "Z"};
    std::vector<std::string> records;
    for (int i = 0; i < 700; ++i) {
        char pop[8];
        snprintf(pop, sizeof pop, "%d.5", (i * 13) % 17 - 8);
        records.push_back(Record(names[(i * 7) % 10], i % 6 == 0 ? "" : pop, "        ", i % 11 == 0 ? '*' : ' '));
    }
    DbfFileInfo* info = OpenWith(records);
    ASSERT_NE(nullptr, info);
    for (uint16_t field = 1; field <= 2; ++field)
        for (int descending = 0; descending < 2; ++descending) {
            SCOPED_TRACE(field * 10 + descending);
            ASSERT_EQ(DBF_OK, DbfSortWithin(info, field, descending, 1u << 30));
            std::vector<int32_t> inMemory = ReadOrder(info);
            ASSERT_EQ(636u, inMemory.size());
            for (uint64_t budget : {1, 100, 3000, 9000}) {
                ASSERT_EQ(DBF_OK, DbfSortWithin(info, field, descending, budget)) << budget;
                EXPECT_EQ(inMemory, ReadOrder(info)) << budget;
            }
        }
    EXPECT_EQ(DBF_OK, DbfClose(info));

    records[650] = Record("q", "1x");
    info = OpenWith(records);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(DBF_BAD_VALUE, DbfSortWithin(info, 2, 0, 100));
    EXPECT_EQ(nullptr, info->Order);
    EXPECT_EQ(700u, ReadOrder(info).size() + 64);  // file order, deleted records left out
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

INSTANTIATE_TEST_SUITE_P(Access, DbfSortTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param ? "ReadOnly" : "ReadWrite"; });

}  // namespace

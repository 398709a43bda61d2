// Damaged files are refused at open, in both access modes, without reading outside the file.
#include "dbf_test_util.h"

#include <functional>

namespace {

const std::vector<FieldDef> FIELDS = {{"NAME", 'C', 4, 0}, {"BORN", 'D', 8, 0}};

void SetU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = (unsigned char)v;
    b[at + 1] = (unsigned char)(v >> 8);
}

void SetU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

TEST(DbfDamage, DamagedFilesAreRefused) {
    struct Case {
        const char* Name;
        std::function<void(Bytes&)> Damage;
        bool ReadWriteOpens;  // damage that read/write access tolerates
    } cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }, false},
        {"shorter than its header", [](Bytes& b) { b.resize(20); }, false},
        {"descriptors cut off", [](Bytes& b) { b.resize(70); }, false},
        {"header length 0", [](Bytes& b) { SetU16(b, 8, 0); }, false},
        {"header length 32", [](Bytes& b) { SetU16(b, 8, 32); }, false},
        {"header length past the file", [](Bytes& b) { SetU16(b, 8, 60000); }, false},
        {"one field fewer than the widths", [](Bytes& b) { SetU16(b, 8, 65); }, false},
        {"record length too long", [](Bytes& b) { SetU16(b, 10, 14); }, false},
        {"record length too short", [](Bytes& b) { SetU16(b, 10, 12); }, false},
        {"record length 0", [](Bytes& b) { SetU16(b, 10, 0); }, false},
        {"field width grown", [](Bytes& b) { b[32 + 16] = 200; }, false},
        {"record count past the file", [](Bytes& b) { SetU32(b, 4, 3); }, true},
        {"record count huge", [](Bytes& b) { SetU32(b, 4, 0xFFFFFFFF); }, true},
        {"encrypted", [](Bytes& b) { b[15] = 1; }, false},
    };
    TempDir dir;
    std::string path = dir.File("D.DBF");
    Bytes good = BuildDbf(FIELDS, {" abcd19960704", " efgh19970101"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes b = good;
        c.Damage(b);
        WriteBytes(path, b);
        DbfFileInfo* info = reinterpret_cast<DbfFileInfo*>(1);
        EXPECT_EQ(DBF_READ_ERROR, DbfOpen(path.c_str(), 1, 0, 0, &info));
        EXPECT_EQ(nullptr, info);
        uint16_t result = DbfOpen(path.c_str(), 0, 0, 0, &info);
        if (!c.ReadWriteOpens) {
            EXPECT_EQ(DBF_READ_ERROR, result);
            continue;
        }
        // Read/write access reads up to the file's true end and sorts only what is there.
        ASSERT_EQ(DBF_OK, result);
        EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
        EXPECT_NE(DBF_OK, DbfSort(info, 1, 0));
        // An append would land behind a gap that reads back as a record.
        EXPECT_NE(DBF_OK, DbfAppendBlank(info));
        EXPECT_EQ(DBF_OK, DbfClose(info));
        EXPECT_EQ(b, ReadBytes(path));
    }
    // A refused open leaves the file free for the next one.
    WriteBytes(path, good);
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 0, 0, 0, &info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
}

TEST(DbfDamage, AppendNeverCoversARecordTheHeaderDoesNotCount) {
    TempDir dir;
    std::string path = dir.File("S.DBF");
    Bytes b = BuildDbf(FIELDS, {" abcd19960704", " efgh19970101"});
    b[4] = 1;  // the header counts one record of two
    WriteBytes(path, b);
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 0, 0, 0, &info));
    EXPECT_EQ((std::vector<int32_t>{0, 1}), ReadOrder(info));
    EXPECT_EQ(DBF_READ_ERROR, DbfAppendBlank(info));
    EXPECT_EQ(DBF_OK, DbfClose(info));
    EXPECT_EQ(b, ReadBytes(path));
}

TEST(DbfDamage, OddFieldWidthsNeverReadPastTheRecord) {
    // A D field of width 3 and an L field of width 0, last in the record, as another writer might leave.
    TempDir dir;
    std::string path = dir.File("W.DBF");
    WriteBytes(path, BuildDbf({{"D3", 'D', 3, 0}, {"L0", 'L', 0, 0}}, {" 199"}));
    for (int readOnly = 0; readOnly <= 1; ++readOnly) {
        DbfFileInfo* info = nullptr;
        ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), readOnly, 0, 0, &info));
        ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
        char out[16];
        double value;
        int32_t isNull;
        EXPECT_EQ(DBF_BAD_VALUE, DbfGetText(info, 1, 0, sizeof out, out, &isNull));
        EXPECT_EQ(DBF_BAD_VALUE, DbfPutText(info, 1, "1996-07-04", -1));
        EXPECT_EQ(DBF_BAD_VALUE, DbfGetText(info, 2, 0, sizeof out, out, &isNull));
        EXPECT_EQ(DBF_BAD_VALUE, DbfGetNumber(info, 2, &value, &isNull));
        EXPECT_EQ(DBF_BAD_VALUE, DbfPutText(info, 2, "Y", -1));
        EXPECT_EQ(DBF_BAD_VALUE, DbfSort(info, 1, 0));
        EXPECT_EQ(DBF_OK, DbfClose(info));
    }
}

}  // namespace

// Positioning a cursor on a given row: both files, deleted and missing rows, reads that go on after it.
#include <string>

#include "quorin/Qrnfile.h"
#include "table_fixture.h"

namespace {

std::string NameOf(TableCursor* cursor) {
    char text[16] = {};
    int32_t indicator = 0;
    EXPECT_EQ(TblGetValue(cursor, 1, 0, TBL_VALUE_TEXT, text, sizeof text, &indicator), TBL_OK);
    std::string name = text;
    return name.erase(name.find_last_not_of(' ') + 1);
}

TEST_F(TableTest, FetchRowPositionsBothFilesOnTheLiveRowAndReadsGoOnAfterIt)
{
    ASSERT_TRUE(CreateTable(Database, "P", {{"NAME", 1, 8}}));
    TableCursor* cursor = TblOpenTable(Database, "P", 0);
    ASSERT_NE(cursor, nullptr);
    for (const char* name : {"r0", "r1", "r2", "r3", "r4"}) {
        ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
        ASSERT_EQ(TblSetValue(cursor, 1, TBL_VALUE_TEXT, name, TBL_NTS), TBL_OK);
        ASSERT_EQ(TblUpdateRow(cursor), TBL_OK);
    }
    ASSERT_EQ(TblFlush(cursor), TBL_OK);
    ASSERT_EQ(TblFetchRow(cursor, 2), TBL_OK);
    ASSERT_EQ(TblDeleteRow(cursor), TBL_OK);
    EXPECT_EQ(TblRowCount(cursor), 5);

    EXPECT_EQ(TblFetchRow(cursor, 3), TBL_OK);
    EXPECT_EQ(NameOf(cursor), "r3");
    EXPECT_EQ(TblCurrentRow(cursor), 3);
    EXPECT_EQ(cursor->Geometry->CurrentRecNum, 3);
    EXPECT_EQ(TblFetchNext(cursor), TBL_OK);
    EXPECT_EQ(NameOf(cursor), "r4");
    EXPECT_EQ(TblFetchNext(cursor), TBL_END);

    // Backwards, and rows that are not there: a deleted one, before the first, after the last.
    EXPECT_EQ(TblFetchRow(cursor, 0), TBL_OK);
    EXPECT_EQ(NameOf(cursor), "r0");
    for (int32_t missing : {2, -1, 5})
        EXPECT_EQ(TblFetchRow(cursor, missing), TBL_END) << missing;
    EXPECT_EQ(TblCurrentRow(cursor), -1);
    EXPECT_EQ(TblRewind(cursor), TBL_OK);
    EXPECT_EQ(TblCurrentRow(cursor), -1);

    // In a sorted order a record number names no step: refused rather than read as another row.
    ASSERT_EQ(TblSortByColumn(cursor, 1, 1), TBL_OK);
    EXPECT_EQ(TblFetchRow(cursor, 1), TBL_ERROR);
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
}

}  // namespace

// Database directory: table enumeration, creation with typed columns, drop, and names that cannot be tables.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "table_fixture.h"

namespace {

// Column type codes as TblAddColumn takes them. An opened table reports the same codes in SqlType,
// except that a date column reads back as T_CHAR.
const int16_t T_BIT = -7;
const int16_t T_CHAR = 1;
const int16_t T_DOUBLE = 8;
const int16_t T_DATE = 9;

// Runs one enumeration to its end and returns the names as a set, so the comparisons do not depend
// on the order in which the directory yields its files.
std::set<std::string> ListTables(DatabaseInfo* database, const char* pattern)
{
    std::set<std::string> names;
    // The pattern's length is passed explicitly and leaves out the terminator.
    TableEnumInfo* tableEnum = TblBeginEnum(database, pattern, static_cast<int16_t>(strlen(pattern)));
    EXPECT_NE(tableEnum, nullptr);
    char name[TBL_NAME_SIZE];
    // The result is 1 for each name and 0 at the end. The buffer is reused, so a name is copied
    // into the set before the next call overwrites it.
    while (TblNextTable(tableEnum, name) == 1)
        names.insert(name);
    EXPECT_EQ(TblNextTable(tableEnum, name), 0);  // stays at the end
    TblEndEnum(tableEnum);
    return names;
}

}  // namespace

TEST_F(TableTest, EnumerationListsMainFilesMatchingThePatternInAnyCase)
{
    // One-byte files are enough, because enumeration goes by file name alone. c.DBF and notes.txt
    // must stay out of the list, while d.qrn must get in despite its lower-case extension.
    for (const char* file : {"a.QRN", "Bee.QRN", "c.DBF", "d.qrn", "notes.txt"})
        WriteFileBytes(PathOf(file), {0});
    // Names come back without extension and in the case they have on disk, whatever the case of
    // the pattern.
    EXPECT_EQ(ListTables(Database, "%"), (std::set<std::string>{"a", "Bee", "d"}));
    EXPECT_EQ(ListTables(Database, "A%"), (std::set<std::string>{"a"}));
    // The underscore stands for exactly one character, so "b_e" finds "Bee".
    EXPECT_EQ(ListTables(Database, "b_e"), (std::set<std::string>{"Bee"}));
    EXPECT_EQ(ListTables(Database, "x%"), (std::set<std::string>{}));
}

TEST_F(TableTest, EnumerationOfAnEmptyDirectoryEndsAtOnce)
{
    EXPECT_TRUE(ListTables(Database, "%").empty());
}

// Each case creates the table "t" anew with one column, then reopens it to see what the column
// became. The cases can share a name because creation replaces an existing table.
TEST_F(TableTest, ColumnTypesMapToFieldsAndBack)
{
    // CHAR takes lengths 1 to 254, so 0, 255 and 300 are refused. The other accepted types ignore
    // the length: DATE given 77 still becomes CHAR(10), and BIT given 9 has precision 1. The
    // Opened values of refused cases are zero and are not read.
    struct Case {
        int16_t SqlType;
        uint32_t Length;
        int Result;
        int16_t OpenedType;
        int32_t OpenedPrecision;
        int16_t OpenedScale;
    } cases[] = {
        {T_CHAR, 254, TBL_OK, T_CHAR, 254, 0},
        {T_CHAR, 1, TBL_OK, T_CHAR, 1, 0},
        {T_CHAR, 255, TBL_ERROR, 0, 0, 0},
        {T_CHAR, 300, TBL_ERROR, 0, 0, 0},
        {T_CHAR, 0, TBL_ERROR, 0, 0, 0},
        {T_DOUBLE, 3, TBL_OK, T_DOUBLE, 15, 4},   // always N(19,4)
        {T_DATE, 77, TBL_OK, T_CHAR, 10, 0},
        {T_BIT, 9, TBL_OK, T_BIT, 1, 0},
        {4 /* INTEGER */, 10, TBL_ERROR, 0, 0, 0},
        {12 /* VARCHAR */, 10, TBL_ERROR, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.SqlType << " length " << c.Length);
        TableCursor* handle = TblCreateTable(Database, "t");
        ASSERT_NE(handle, nullptr);
        // The scale passed is 2 in every case, yet none reads back as 2: DOUBLE gives 4 and the
        // others 0.
        EXPECT_EQ(TblAddColumn(handle, "COL", c.SqlType, c.Length, 2), c.Result);
        // Closing has to succeed after a refused column too; the table is then left without a
        // field of its own.
        EXPECT_EQ(TblCloseTable(handle), TBL_OK);
        if (c.Result != TBL_OK)
            continue;
        TableCursor* cursor = TblOpenTable(Database, "t", 1);
        ASSERT_NE(cursor, nullptr);
        // Two columns for one added: the layer puts its own FeatureId column at index 0, so "COL"
        // is at index 1.
        ASSERT_EQ(cursor->NumColumns, 2);
        EXPECT_STREQ(cursor->Columns[1].ColumnName, "COL");
        EXPECT_EQ(cursor->Columns[1].SqlType, c.OpenedType);
        EXPECT_EQ(cursor->Columns[1].Precision, c.OpenedPrecision);
        EXPECT_EQ(cursor->Columns[1].Scale, c.OpenedScale);
        // RowIdentifier is 1 for the FeatureId column only.
        EXPECT_EQ(cursor->Columns[1].RowIdentifier, 0);
        TblCloseTable(cursor);
    }
    // The field bytes of the DOUBLE column: type N, width 19, 4 decimals.
    ASSERT_TRUE(CreateTable(Database, "n", {{"AMOUNT", T_DOUBLE, 8}}));
    std::vector<unsigned char> dbf = ReadFileBytes(PathOf("n.DBF"));
    // A 32-byte file header and one 32-byte field descriptor. Stopping here on a shorter file
    // keeps the fixed offsets below inside the vector.
    ASSERT_GE(dbf.size(), 64u);
    // The first descriptor starts at byte 32 and holds the type at offset 11, the width at 16 and
    // the decimals at 17.
    EXPECT_EQ(dbf[32 + 11], 'N');
    EXPECT_EQ(dbf[32 + 16], 19);
    EXPECT_EQ(dbf[32 + 17], 4);
}

TEST_F(TableTest, CreationMakesBothFilesAndReplacesAnExistingTable)
{
    ASSERT_TRUE(CreateTable(Database, "roads", {{"NAME", T_CHAR, 20}, {"LANES", T_DOUBLE, 0}}));
    // 100 bytes is the bare header of each geometry file, so a new table has no records.
    EXPECT_EQ(ReadFileBytes(PathOf("roads.QRN")).size(), 100u);
    EXPECT_EQ(ReadFileBytes(PathOf("roads.QRX")).size(), 100u);
    // Same name, other columns: the second creation must replace the first table, neither failing
    // nor adding to it.
    ASSERT_TRUE(CreateTable(Database, "roads", {{"ID", T_CHAR, 5}}));
    TableCursor* cursor = TblOpenTable(Database, "roads", 1);
    ASSERT_NE(cursor, nullptr);
    // FeatureId and ID. Had the old columns survived, there would be more.
    ASSERT_EQ(cursor->NumColumns, 2);
    EXPECT_STREQ(cursor->Columns[0].ColumnName, "FeatureId");
    EXPECT_EQ(cursor->Columns[0].RowIdentifier, 1);
    EXPECT_STREQ(cursor->Columns[1].ColumnName, "ID");
    TblCloseTable(cursor);
}

TEST_F(TableTest, DuplicateColumnNamesAreRefusedWithoutRegardToCase)
{
    TableCursor* handle = TblCreateTable(Database, "dup");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(TblAddColumn(handle, "Name", T_CHAR, 10, 0), TBL_OK);
    // A different type does not make a repeated name acceptable.
    EXPECT_EQ(TblAddColumn(handle, "NAME", T_DOUBLE, 0, 0), TBL_ERROR);
    EXPECT_EQ(TblAddColumn(handle, "name", T_CHAR, 10, 0), TBL_ERROR);
    // The whole name is compared, so one that merely begins with an existing name is allowed.
    EXPECT_EQ(TblAddColumn(handle, "NAMES", T_CHAR, 10, 0), TBL_OK);
    TblCloseTable(handle);
    TableCursor* cursor = TblOpenTable(Database, "dup", 1);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->NumColumns, 3);  // the refused columns left nothing behind
    TblCloseTable(cursor);
}

TEST_F(TableTest, DropDeletesEveryFileOfTheTableAndSucceedsWhenAbsent)
{
    ASSERT_TRUE(CreateTable(Database, "gone", {{"A", T_CHAR, 3}}));
    // A .VKD file belongs to its table too, so the drop has to take it along. The test writes it
    // by hand with a single byte.
    WriteFileBytes(PathOf("gone.VKD"), {1});
    // Shares an extension with the dropped table but not its name, so it must survive.
    WriteFileBytes(PathOf("keep.DBF"), {1});
    EXPECT_EQ(TblDropTable(Database, "gone"), TBL_OK);
    for (const char* file : {"gone.DBF", "gone.QRN", "gone.QRX", "gone.VKD"})
        EXPECT_FALSE(FileExists(PathOf(file))) << file;
    EXPECT_TRUE(FileExists(PathOf("keep.DBF")));
    // Nothing is left to delete by now, and that still counts as success.
    EXPECT_EQ(TblDropTable(Database, "gone"), TBL_OK);
}

// Another connection holding the table, for reading or for update, makes a
// drop fail with every file intact; once it has closed the table, the drop
// goes through.
TEST_F(TableTest, DropOfATableThatAnotherConnectionHoldsFailsAndDeletesNothing)
{
    const char* files[] = {"held.DBF", "held.QRN", "held.QRX", "held.VKD"};
    ASSERT_TRUE(CreateTable(Database, "held", {{"A", T_CHAR, 3}}));
    WriteFileBytes(PathOf("held.VKD"), {1});
    TableCursor* writer = TblOpenTable(Database, "held", 0);
    ASSERT_NE(writer, nullptr);
    // Two rows, so that the holder can read one before the attempted drop and one after it.
    for (const char* value : {"one", "two"}) {
        ASSERT_EQ(TblInsertRow(writer), TBL_OK);
        ASSERT_EQ(TblSetValue(writer, 1, TBL_VALUE_TEXT, value, TBL_NTS), TBL_OK);
        ASSERT_EQ(TblUpdateRow(writer), TBL_OK);
    }
    // The writer is closed before the files are read, so the snapshot shows the table at rest.
    ASSERT_EQ(TblCloseTable(writer), TBL_OK);
    std::vector<std::vector<unsigned char>> before;
    for (const char* file : files)
        before.push_back(ReadFileBytes(PathOf(file)));

    DatabaseInfo* other = TblConnect(Dir.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // 1 opens the holder read-only, 0 for update. Neither round writes, so the one snapshot serves
    // both.
    for (int readOnly : {1, 0}) {
        SCOPED_TRACE(readOnly);
        TableCursor* holder = TblOpenTable(Database, "held", readOnly);
        ASSERT_NE(holder, nullptr);
        // Leaves the holder in the middle of its scan, on row "one", when the drop is tried.
        ASSERT_EQ(TblFetchNext(holder), TBL_OK);

        EXPECT_EQ(TblDropTable(other, "held"), TBL_ERROR);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(ReadFileBytes(PathOf(files[i])), before[i]) << files[i];

        // The holder reads on.
        char text[8];
        int32_t indicator = 0;
        ASSERT_EQ(TblFetchNext(holder), TBL_OK);
        EXPECT_EQ(TblGetValue(holder, 1, 0, TBL_VALUE_TEXT, text, sizeof(text), &indicator), TBL_OK);
        EXPECT_STREQ(text, "two");
        EXPECT_EQ(TblFetchNext(holder), TBL_END);
        EXPECT_EQ(TblCloseTable(holder), TBL_OK);
    }
    // Whole still: it opens again.
    TableCursor* again = TblOpenTable(other, "held", 1);
    ASSERT_NE(again, nullptr);
    // Closed first, so that no cursor is open on the table when the drop below runs.
    EXPECT_EQ(TblCloseTable(again), TBL_OK);

    EXPECT_EQ(TblDropTable(other, "held"), TBL_OK);
    for (const char* file : files)
        EXPECT_FALSE(FileExists(PathOf(file))) << file;
    TblDisconnect(other);
}

TEST_F(TableTest, NamesThatLeaveTheDirectoryAreRefusedEverywhere)
{
    // Victims: a table beside the database directory and one in a subdirectory.
    DatabaseInfo* outside = TblConnect(Root.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(outside, nullptr);
    ASSERT_TRUE(CreateTable(outside, "x", {{"A", T_CHAR, 3}}));
    TblDisconnect(outside);
    std::filesystem::create_directory(PathOf("a"));
    DatabaseInfo* inner = TblConnect(PathOf("a").c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(CreateTable(inner, "b", {{"A", T_CHAR, 3}}));
    TblDisconnect(inner);
    // Contents are kept as well as existence, since a create that got through would leave a file
    // of the same name with other bytes.
    std::vector<unsigned char> victim = ReadFileBytes(Root + "/x.DBF");
    std::vector<unsigned char> innerVictim = ReadFileBytes(PathOf("a/b.DBF"));

    // "../x" and "a/b" would reach the two victims. Backslash and drive-colon forms are refused on
    // every platform, as are the two directory names and the empty name.
    for (const char* name : {"../x", "a/b", "a\\b", "c:x", ".", "..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TblDropTable(Database, name), TBL_ERROR);
        EXPECT_EQ(TblOpenTable(Database, name, 0), nullptr);
        EXPECT_EQ(TblCreateTable(Database, name), nullptr);
    }
    EXPECT_EQ(ReadFileBytes(Root + "/x.DBF"), victim);
    EXPECT_TRUE(FileExists(Root + "/x.QRN"));
    EXPECT_TRUE(FileExists(Root + "/x.QRX"));
    EXPECT_EQ(ReadFileBytes(PathOf("a/b.DBF")), innerVictim);
    EXPECT_TRUE(FileExists(PathOf("a/b.QRN")));
    // Nothing was created in the database directory either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(TableTest, PathsTooLongForTheBuffersAreRefused)
{
    // TBL_MAX_PATH characters leave no room for the terminator in a buffer of that size.
    std::string longDir(TBL_MAX_PATH, 'd');
    EXPECT_EQ(TblConnect(longDir.c_str(), nullptr, nullptr, nullptr), nullptr);

    // A directory of 100 characters leaves room for a name of 22 (with "/" and ".DBF").
    std::string deep = Root + "/" + std::string(100 - Root.size() - 1, 'p');
    // Confirms the padding came out right, since the length of Root depends on the temporary
    // directory.
    ASSERT_EQ(deep.size(), 100u);
    std::filesystem::create_directory(deep);
    DatabaseInfo* database = TblConnect(deep.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(database, nullptr);
    // 100 + 1 + 22 + 4 = 127 characters is the longest path accepted; a name of 23 makes 128 and
    // is refused.
    std::string fits(22, 'n');
    std::string tooLong(23, 'n');
    EXPECT_TRUE(CreateTable(database, fits.c_str(), {{"A", T_CHAR, 3}}));
    TableCursor* cursor = TblOpenTable(database, fits.c_str(), 1);
    EXPECT_NE(cursor, nullptr);
    TblCloseTable(cursor);
    EXPECT_EQ(TblCreateTable(database, tooLong.c_str()), nullptr);
    EXPECT_EQ(TblOpenTable(database, tooLong.c_str(), 1), nullptr);
    // The .DBF, .QRN and .QRX of the name that fits; the refused name left no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep), std::filesystem::directory_iterator()), 3);
    TblDisconnect(database);

    // The same limit for the name itself: TBL_NAME_SIZE characters leave no room for the
    // terminator.
    std::string overName(TBL_NAME_SIZE, 'm');
    EXPECT_EQ(TblCreateTable(Database, overName.c_str()), nullptr);
}

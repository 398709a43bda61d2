// Table cursor: writing rows, reading them back, both files on disk in step, sorting, and tables that cannot open.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quorin/Qrnfile.h"
#include "table_fixture.h"

namespace {

// Drives the table cursor against real files and checks both what it returns and what lands on
// disk. The usual path creates a table, fills it through a cursor opened with 0 (update), closes
// it, then reads it through a cursor opened with 1 (read-only) or compares file bytes. Values set
// on a row stay pending until an update, a move to another row, a flush or a close writes them. A
// deleted row keeps its place until the close packs the files and renumbers the rows, which is why
// several tests reopen the table before checking.
const int16_t T_BIT = -7;
const int16_t T_CHAR = 1;
const int16_t T_DOUBLE = 8;

// With the default length the text ends at its terminator; an explicit length stores just that
// many characters. A failure is recorded but does not stop the test.
void PutText(TableCursor* cursor, uint16_t column, const char* text, int32_t length = TBL_NTS)
{
    EXPECT_EQ(TblSetValue(cursor, column, TBL_VALUE_TEXT, text, length), TBL_OK) << text;
}

void PutNumber(TableCursor* cursor, uint16_t column, double value)
{
    EXPECT_EQ(TblSetValue(cursor, column, TBL_VALUE_DOUBLE, &value, 8), TBL_OK) << value;
}

double GetNumber(TableCursor* cursor, uint16_t column, int32_t* indicator = nullptr)
{
    // The preset shows whether the call wrote anything: a NULL number is expected to read as 0.0,
    // not as this value.
    double value = -12345.0;
    int32_t ind = 0;
    EXPECT_EQ(TblGetValue(cursor, column, 0, TBL_VALUE_DOUBLE, &value, 8, &ind), TBL_OK);
    if (indicator != nullptr)
        *indicator = ind;
    return value;
}

std::string GetText(TableCursor* cursor, uint16_t column, int32_t* indicator = nullptr)
{
    // The area must hold the whole field and a terminator, or the read reports truncation and the
    // check below fails. The widest field in these tests is 20.
    char text[64];
    int32_t ind = 0;
    EXPECT_EQ(TblGetValue(cursor, column, 0, TBL_VALUE_TEXT, text, sizeof(text), &ind), TBL_OK);
    if (indicator != nullptr)
        *indicator = ind;
    return text;
}

// Stores the highest byte first, at offsets that must already exist in the vector. For example 106
// becomes 0, 0, 0, 106.
void PutBigEndian(std::vector<unsigned char>& bytes, size_t at, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// A geometry header as the engine writes it for type 1 and an empty box.
std::vector<unsigned char> GeometryHeader(int32_t fileLengthWords)
{
    std::vector<unsigned char> header(100, 0);
    PutBigEndian(header, 0, 9994);
    PutBigEndian(header, 24, fileLengthWords);
    // From here the fields are low byte first, unlike the two above: 1000 is 0x03E8, so E8 comes
    // before 03. The length passed in counts 16-bit words, not bytes.
    header[28] = 1000 & 0xFF;
    header[29] = 1000 >> 8;
    header[32] = 1;
    return header;
}

// Builds one 31-byte attribute row: a blank deletion mark, the name left-aligned in 10, the amount
// right-aligned in 19 and the one-character flag. "-0.5000" has 7 characters and so gets 12
// leading blanks. Longer arguments would make the unsigned subtraction wrap, so name must fit 10
// and amount 19.
std::string Record(const std::string& name, const std::string& amount, char ok)
{
    std::string record = " " + name + std::string(10 - name.size(), ' ');
    record += std::string(19 - amount.size(), ' ') + amount;
    record += ok;
    return record;
}

const std::vector<ColumnDef> kColumns = {{"NAME", T_CHAR, 10}, {"AMOUNT", T_DOUBLE, 0}, {"OK", T_BIT, 0}};
// Column 0 is the FeatureId, so the table's own columns count from 1 in the order of kColumns.
const uint16_t NAME = 1, AMOUNT = 2, OK = 3;

}  // namespace

// Takes one table through insert, update, delete, flush and close. The bytes are checked twice,
// because the flush leaves the deleted row in place and the close removes it.
TEST_F(TableTest, RowsWrittenUpdatedAndDeletedReadBackExactlyWithBothFilesInStep)
{
    ASSERT_TRUE(CreateTable(Database, "T", kColumns));

    // Insert five rows.
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    struct Row {
        const char* Name;
        bool HasAmount;
        double Amount;
        bool HasOk;
        double Ok;
    } rows[] = {
        {"alpha", true, 99.99, true, 1.0},
        {"beta", true, 1e9, true, 0.0},
        {"gamma", true, 5.0, true, 1.0},
        {"delta", false, 0, true, -0.3},  // -0.3 truncates to 0: false
        {"eps", false, 0, false, 0},
    };
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
        // The record number is readable as soon as the row is inserted, before any value is set or
        // written.
        EXPECT_DOUBLE_EQ(GetNumber(cursor, 0), static_cast<double>(i + 1));
        PutText(cursor, NAME, rows[i].Name);
        if (rows[i].HasAmount)
            PutNumber(cursor, AMOUNT, rows[i].Amount);
        if (rows[i].HasOk)
            PutNumber(cursor, OK, rows[i].Ok);
        PutNumber(cursor, 0, 77.0);  // FeatureId takes nothing
        EXPECT_EQ(TblUpdateRow(cursor), TBL_OK);
    }
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

    // Update two rows and delete one.
    cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);                      // alpha
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);                      // beta
    // The length 4 cuts the text to "BETA". No TblUpdateRow follows, so the next fetch has to
    // write the pending change.
    PutText(cursor, NAME, "BETAMAX", 4);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);                      // gamma
    EXPECT_EQ(GetText(cursor, NAME), "gamma     ");
    EXPECT_EQ(TblDeleteRow(cursor), TBL_OK);
    EXPECT_EQ(TblDeleteRow(cursor), TBL_ERROR);                   // already deleted
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);                      // delta keeps its record number
    EXPECT_DOUBLE_EQ(GetNumber(cursor, 0), 4.0);
    EXPECT_EQ(GetText(cursor, NAME), "delta     ");
    PutNumber(cursor, AMOUNT, -0.5);
    // Any value that does not truncate to zero is stored as true: 2.7 becomes 2 and is written as
    // 'Y'.
    PutNumber(cursor, OK, 2.7);
    EXPECT_EQ(TblUpdateRow(cursor), TBL_OK);
    ASSERT_EQ(TblFlush(cursor), TBL_OK);

    // Flushed: the record count, the pending change and the deletion mark are on disk, with the
    // attribute header's unfinished-change flag; the geometry waits for the pack.
    std::vector<unsigned char> dbf = ReadFileBytes(PathOf("T.DBF"));
    // The header takes 32 bytes, 32 for each of the three columns and 1 terminator, 129 in all.
    // Five 31-byte rows and the end mark bring the file to 285; the deleted row still counts.
    ASSERT_EQ(dbf.size(), 129u + 5 * 31 + 1);
    EXPECT_EQ(dbf[4], 5);
    // Rows are counted from zero here, so gamma, the third, starts at 129 + 2 * 31 = 191, where
    // its deletion mark sits.
    EXPECT_EQ(dbf[129 + 2 * 31], '*');
    EXPECT_EQ(std::string(dbf.begin() + 129 + 3 * 31, dbf.begin() + 129 + 4 * 31),
              Record("delta", "-0.5000", 'Y'));
    std::vector<unsigned char> qrn = ReadFileBytes(PathOf("T.QRN"));
    std::vector<unsigned char> qrx = ReadFileBytes(PathOf("T.QRX"));
    // A geometry record is an 8-byte header plus 20 bytes of content; an index entry is 8 bytes.
    // Both files still hold five.
    ASSERT_EQ(qrn.size(), 100u + 5 * 28);
    ASSERT_EQ(qrx.size(), 100u + 5 * 8);
    EXPECT_EQ(dbf[14], 1);
    // The header length is in 16-bit words: 240 bytes give 120 and 140 bytes give 70. Both fit in
    // the lowest byte, which is the last of the four at offset 24.
    EXPECT_EQ(qrn[27], (100 + 5 * 28) / 2);
    EXPECT_EQ(qrx[27], (100 + 5 * 8) / 2);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);                      // eps
    EXPECT_EQ(TblFetchNext(cursor), TBL_END);
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

    // After the close both files hold the same four rows, packed, byte for byte.
    std::string expected = Record("alpha", "99.9900", 'Y') + Record("BETA", "1000000000.0000", 'N') +
                           Record("delta", "-0.5000", 'Y') + Record("eps", "", ' ') + "\x1A";
    dbf = ReadFileBytes(PathOf("T.DBF"));
    // Four rows of 31 bytes and the end mark make 125, so the packed file has 254 bytes.
    ASSERT_EQ(dbf.size(), 129u + expected.size());
    EXPECT_EQ(dbf[4], 4);
    EXPECT_EQ(dbf[8] | (dbf[9] << 8), 129);
    EXPECT_EQ(dbf[10] | (dbf[11] << 8), 31);
    EXPECT_EQ(std::string(dbf.begin() + 129, dbf.end()), expected);

    std::vector<unsigned char> expectedQrn = GeometryHeader((100 + 4 * 28) / 2);
    std::vector<unsigned char> expectedQrx = GeometryHeader((100 + 4 * 8) / 2);
    for (int i = 0; i < 4; ++i) {
        std::vector<unsigned char> record(28, 0);
        // Record numbers run from 1 without a gap after packing. The length 10 counts words, for
        // the 20 bytes of content.
        PutBigEndian(record, 0, i + 1);
        PutBigEndian(record, 4, 10);
        record[8] = 1;  // the blank content: geometry type 1, then zeros
        expectedQrn.insert(expectedQrn.end(), record.begin(), record.end());
        std::vector<unsigned char> entry(8, 0);
        // Offsets are in words too: the 100-byte header is 50 and each 28-byte record adds 14, so
        // the entries point to 50, 64, 78 and 92.
        PutBigEndian(entry, 0, 50 + 14 * i);
        PutBigEndian(entry, 4, 10);
        expectedQrx.insert(expectedQrx.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRN")), expectedQrn);
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRX")), expectedQrx);

    // Read every value back through a read-only cursor.
    cursor = TblOpenTable(Database, "T", 1);
    ASSERT_NE(cursor, nullptr);
    struct Expected {
        const char* Name;
        bool AmountNull;
        double Amount;
        const char* AmountText;
        int32_t OkIndicator;
        const char* OkText;
    } want[] = {
        {"alpha     ", false, 99.99, "99.9900", 1, "1"},
        {"BETA      ", false, 1e9, "1000000000.0000", 1, "0"},
        {"delta     ", false, -0.5, "-0.5000", 1, "1"},
        {"eps       ", true, 0.0, "", TBL_NULL_DATA, ""},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
        int32_t indicator = 0;
        // The FeatureId follows the packed position, so delta, which was 4 before the close, now
        // reads as 3.
        EXPECT_DOUBLE_EQ(GetNumber(cursor, 0, &indicator), i + 1.0);
        EXPECT_EQ(indicator, 8);
        EXPECT_EQ(GetText(cursor, NAME, &indicator), want[i].Name);
        // The indicator gives the full field width, trailing blanks included, not the length of
        // the name.
        EXPECT_EQ(indicator, 10);
        EXPECT_EQ(GetNumber(cursor, AMOUNT, &indicator), want[i].Amount);
        EXPECT_EQ(indicator, want[i].AmountNull ? TBL_NULL_DATA : 8);
        EXPECT_EQ(GetText(cursor, AMOUNT), want[i].AmountText);
        EXPECT_EQ(GetText(cursor, OK, &indicator), want[i].OkText);
        EXPECT_EQ(indicator, want[i].OkIndicator);
    }
    EXPECT_EQ(TblFetchNext(cursor), TBL_END);
    // The second call shows that the end is a stable state and does not wrap around to the first
    // row.
    EXPECT_EQ(TblFetchNext(cursor), TBL_END);
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
}

// Deletes a row whose values are still pending. Its number is not reused at once: the next insert
// gets 2 and becomes 1 only when the close packs the files.
TEST_F(TableTest, DeletingARowJustInsertedKeepsBothFilesInStep)
{
    ASSERT_TRUE(CreateTable(Database, "T", kColumns));
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
    PutText(cursor, NAME, "dropped");
    EXPECT_EQ(TblDeleteRow(cursor), TBL_OK);
    ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
    EXPECT_DOUBLE_EQ(GetNumber(cursor, 0), 2.0);
    PutText(cursor, NAME, "kept");
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

    // One row is left in each file: 161 bytes of attributes, 128 of geometry and 108 of index.
    EXPECT_EQ(ReadFileBytes(PathOf("T.DBF")).size(), 129u + 31 + 1);
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRN")).size(), 100u + 28);
    EXPECT_EQ(ReadFileBytes(PathOf("T.QRX")).size(), 100u + 8);
    cursor = TblOpenTable(Database, "T", 1);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    EXPECT_EQ(GetText(cursor, NAME), "kept      ");
    EXPECT_DOUBLE_EQ(GetNumber(cursor, 0), 1.0);
    EXPECT_EQ(TblFetchNext(cursor), TBL_END);
    TblCloseTable(cursor);
}

TEST_F(TableTest, AfterTheLastRowWritesAndDeletesAreRefusedAndTheLastRowIsKept)
{
    ASSERT_TRUE(CreateTable(Database, "T", kColumns));
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    // No TblUpdateRow is called: the second insert has to write "first", and the close has to
    // write "last".
    for (const char* name : {"first", "last"}) {
        ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
        PutText(cursor, NAME, name);
    }
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

    cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_END);
    // Past the end there is no current row. If the cursor still accepted values, "over" would land
    // on the last row, which the reread below would show.
    EXPECT_EQ(TblSetValue(cursor, NAME, TBL_VALUE_TEXT, "over", TBL_NTS), TBL_ERROR);
    EXPECT_EQ(TblDeleteRow(cursor), TBL_ERROR);
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

    cursor = TblOpenTable(Database, "T", 1);
    ASSERT_NE(cursor, nullptr);
    std::vector<std::string> names;
    while (TblFetchNext(cursor) == TBL_OK)
        names.push_back(GetText(cursor, NAME));
    EXPECT_EQ(names, (std::vector<std::string>{"first     ", "last      "}));
    TblCloseTable(cursor);
}

TEST_F(TableTest, SortingKeepsEachRowsFeatureIdAndPutsNullsFirst)
{
    ASSERT_TRUE(CreateTable(Database, "S", {{"NAME", T_CHAR, 20}}));
    TableCursor* cursor = TblOpenTable(Database, "S", 0);
    ASSERT_NE(cursor, nullptr);
    // The FeatureIds become 1 for "b", 2 for "a", 3 for the NULL and 4 for "c"; the expected
    // orders below are lists of these numbers.
    for (const char* name : std::vector<const char*>{"b", "a", nullptr, "c"}) {
        ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
        if (name != nullptr)
            PutText(cursor, NAME, name);
    }
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

    cursor = TblOpenTable(Database, "S", 1);
    ASSERT_NE(cursor, nullptr);
    // Reads from the current position to the end, so the cursor must stand before the first row; a
    // successful sort puts it there, as TblRewind does.
    auto featureIds = [&]() {
        std::vector<double> ids;
        while (TblFetchNext(cursor) == TBL_OK)
            ids.push_back(GetNumber(cursor, 0));
        return ids;
    };
    // Sorting by FeatureId changes nothing, whatever the direction.
    EXPECT_EQ(TblSortByColumn(cursor, 0, 1), TBL_OK);
    EXPECT_EQ(featureIds(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(TblSortByColumn(cursor, NAME, 0), TBL_OK);
    // Ascending order is NULL, a, b, c.
    EXPECT_EQ(featureIds(), (std::vector<double>{3, 2, 1, 4}));
    EXPECT_EQ(TblSortByColumn(cursor, NAME, 1), TBL_OK);
    // Descending order is c, b, a, but the NULL row stays in front, so this is not the ascending
    // list reversed.
    EXPECT_EQ(featureIds(), (std::vector<double>{3, 4, 1, 2}));
    EXPECT_EQ(TblRewind(cursor), TBL_OK);  // the order stays for later scans
    EXPECT_EQ(featureIds(), (std::vector<double>{3, 4, 1, 2}));
    // The table has one column, so 2 is out of range. The refused sort keeps the earlier order,
    // which the reads below depend on.
    EXPECT_EQ(TblSortByColumn(cursor, 2, 0), TBL_ERROR);

    // Text into an area one byte short of the field is cut.
    ASSERT_EQ(TblRewind(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);  // "c"
    char text[21];
    int32_t indicator = 0;
    EXPECT_EQ(TblGetValue(cursor, NAME, 0, TBL_VALUE_TEXT, text, 21, &indicator), TBL_OK);
    EXPECT_EQ(std::string(text), "c" + std::string(19, ' '));
    EXPECT_EQ(indicator, 20);
    // An area of 20 bytes keeps 19 characters and the terminator, one less than the field needs.
    EXPECT_EQ(TblGetValue(cursor, NAME, 0, TBL_VALUE_TEXT, text, 20, &indicator), TBL_TRUNCATED);
    EXPECT_EQ(strlen(text), 19u);
    EXPECT_EQ(TblGetValue(cursor, NAME, 0, 4, text, 20, &indicator), TBL_ERROR);
    TblCloseTable(cursor);
}

TEST_F(TableTest, ReadOnlyCursorRefusesEveryWriteAndLeavesTheFilesAlone)
{
    ASSERT_TRUE(CreateTable(Database, "R", kColumns));
    TableCursor* cursor = TblOpenTable(Database, "R", 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
    PutText(cursor, NAME, "one");
    EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
    // These copies are taken after the close, so they hold the packed row that the read-only
    // cursors must leave unchanged.
    std::vector<unsigned char> dbf = ReadFileBytes(PathOf("R.DBF"));
    std::vector<unsigned char> qrn = ReadFileBytes(PathOf("R.QRN"));

    cursor = TblOpenTable(Database, "R", 1);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(TblInsertRow(cursor), TBL_ERROR);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    EXPECT_EQ(TblDeleteRow(cursor), TBL_ERROR);
    TblCloseTable(cursor);
    cursor = TblOpenTable(Database, "R", 1);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    // Setting a value changes only the row held by the cursor, so it succeeds even here. The
    // refusal comes when the move to the next row tries to write it. The table has one row, so
    // without the pending change that fetch would return TBL_END.
    PutText(cursor, NAME, "two");
    EXPECT_EQ(TblFetchNext(cursor), TBL_ERROR);  // the write-back is refused
    TblCloseTable(cursor);
    EXPECT_EQ(ReadFileBytes(PathOf("R.DBF")), dbf);
    EXPECT_EQ(ReadFileBytes(PathOf("R.QRN")), qrn);
}

// Geometry records past the attribute file's count were never committed: an open for update
// drops them, and the table takes rows again.
// One geometry record ahead is what a crash inside an INSERT leaves, and the open for update drops
// it; more come from another writer or damage: the open is refused with nothing changed, and only
// the explicit repair drops them.
TEST_F(TableTest, GeometryAheadOfTheAttributesByMoreThanOneIsDroppedOnlyByTheExplicitRepair)
{
    for (int extra : {1, 2, 3}) {
        SCOPED_TRACE(extra);
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        ASSERT_TRUE(CreateTable(Database, "G", kColumns));
        std::vector<unsigned char> qrn = ReadFileBytes(PathOf("G.QRN"));
        std::vector<unsigned char> qrx = ReadFileBytes(PathOf("G.QRX"));
        QrnFileInfo* geometry = QrnAlloc(PathOf("G.QRN").c_str());
        ASSERT_NE(geometry, nullptr);
        ASSERT_TRUE(QrnOpen(geometry, QRN_OPEN_UPDATE));
        unsigned char blank[20] = {1};
        for (int i = 0; i < extra; ++i)
            ASSERT_TRUE(QrnAppendRecord(geometry, blank, 20));
        QrnFree(geometry);
        const std::vector<std::vector<unsigned char>> ahead = {
            ReadFileBytes(PathOf("G.DBF")), ReadFileBytes(PathOf("G.QRN")), ReadFileBytes(PathOf("G.QRX"))};

        // Reading changes nothing and sees no row.
        TableCursor* cursor = TblOpenTable(Database, "G", 1);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(TblFetchNext(cursor), TBL_END);
        EXPECT_EQ(TblCloseTable(cursor), TBL_OK);

        cursor = TblOpenTable(Database, "G", 0);
        const std::vector<std::vector<unsigned char>> after = {
            ReadFileBytes(PathOf("G.DBF")), ReadFileBytes(PathOf("G.QRN")), ReadFileBytes(PathOf("G.QRX"))};
        if (extra > 1) {
            EXPECT_EQ(cursor, nullptr);
            EXPECT_EQ(after, ahead) << "the refused open changed a file";
            EXPECT_EQ(std::string(Database->Refusal),
                      "G: the geometry file holds " + std::to_string(extra) +
                          " records past the 0 of the attribute file, more than an interrupted write leaves; "
                          "an explicit repair drops them");
            TblRepairReport report = {};
            EXPECT_EQ(TblRepairTable(Database, "G", &report), TBL_OK);
            EXPECT_EQ(report.ExtraGeometry, extra);
            EXPECT_EQ(report.MarkedGeometry + report.UnmarkedGeometry, 0);
            cursor = TblOpenTable(Database, "G", 0);
        }
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(Database->Refusal[0], '\0');
        EXPECT_EQ(ReadFileBytes(PathOf("G.QRN")), qrn);
        EXPECT_EQ(ReadFileBytes(PathOf("G.QRX")), qrx);
        EXPECT_EQ(TblInsertRow(cursor), TBL_OK);
        EXPECT_EQ(TblFlush(cursor), TBL_OK);
        EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
        EXPECT_EQ(ReadFileBytes(PathOf("G.QRN")).size(), qrn.size() + 28);
    }
}

TEST_F(TableTest, TablesThatCannotBeReadFailToOpenAndStayUsable)
{
    ASSERT_TRUE(CreateTable(Database, "typed", kColumns));
    std::vector<unsigned char> dbf = ReadFileBytes(PathOf("typed.DBF"));
    // Skips the 32-byte file header and the 32-byte descriptor of NAME; byte 11 of the next
    // descriptor is the type of AMOUNT, at offset 75.
    dbf[32 + 32 + 11] = 'I';  // AMOUNT becomes a field of an unknown type
    WriteFileBytes(PathOf("typed.DBF"), dbf);

    ASSERT_TRUE(CreateTable(Database, "nogeo", kColumns));
    std::filesystem::remove(PathOf("nogeo.QRN"));
    ASSERT_TRUE(CreateTable(Database, "noattr", kColumns));
    std::filesystem::remove(PathOf("noattr.DBF"));
    ASSERT_TRUE(CreateTable(Database, "noindex", kColumns));
    std::filesystem::remove(PathOf("noindex.QRX"));

    // The first four names each have one damaged or removed file, while "missing" was never
    // created. Both open modes must return null for all five.
    for (const char* name : {"typed", "nogeo", "noattr", "noindex", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TblOpenTable(Database, name, 1), nullptr);
        EXPECT_EQ(TblOpenTable(Database, name, 0), nullptr);
        // Nothing was left open: the table can be replaced and used.
        ASSERT_TRUE(CreateTable(Database, name, kColumns));
        TableCursor* cursor = TblOpenTable(Database, name, 0);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(TblInsertRow(cursor), TBL_OK);
        EXPECT_EQ(TblCloseTable(cursor), TBL_OK);
    }
}

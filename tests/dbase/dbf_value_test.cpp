// Field values: text and number of every type, storing text, numbers and NULL, number formatting.
#include "dbf_test_util.h"

#include <cmath>

namespace {

// Field numbers as the Dbf calls take them, counted from 1 in the order of FIELDS; a field added
// to one list must go to the same place in the other. The number fields are named by width and
// decimals: N10_2 is 10 wide with 2 decimals.
enum { NAME = 1, WIDE, N10_2, N5_1, N5_0, N6_4, N10_4, N19_4, BORN, OK, MEMO, F8_3, KIND };

const std::vector<FieldDef> FIELDS = {
    {"NAME", 'C', 5, 0},   {"WIDE", 'C', 10, 0},  {"N10_2", 'N', 10, 2}, {"N5_1", 'N', 5, 1},
    {"N5_0", 'N', 5, 0},   {"N6_4", 'N', 6, 4},   {"N10_4", 'N', 10, 4}, {"N19_4", 'N', 19, 4},
    {"BORN", 'D', 8, 0},   {"OK", 'L', 1, 0},     {"MEMO", 'M', 10, 0},  {"F8_3", 'F', 8, 3},
    {"KIND", 'G', 2, 0},
};

// Starts at 1 for the deletion flag in front of the fields. The widths add up to 99, so a record
// is 100 bytes.
int RecordLength() {
    int length = 1;
    for (const FieldDef& f : FIELDS) length += f.Width;
    return length;
}

// One open file holding one blank record, which is current.
class DbfValues : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("V.DBF");
        // The first of these blanks is the deletion flag and marks the record live; the others
        // leave the fields empty.
        WriteBytes(path_, BuildDbf(FIELDS, {std::string(RecordLength(), ' ')}));
        ASSERT_EQ(DBF_OK, DbfOpen(path_.c_str(), 0, 0, 0, &info_));
        ASSERT_EQ(DBF_OK, DbfFirstRecord(info_));
    }
    void TearDown() override {
        // info_ is still null if SetUp stopped before the open, and then there is nothing to
        // close.
        if (info_) {
            EXPECT_EQ(DBF_OK, DbfClose(info_));
        }
    }
    // Gives the field's bytes with their padding, past the conversions of DbfGetText. The data has
    // no NUL at its end, so the width sets the length.
    std::string Stored(uint16_t field) const {
        const DbfField& f = info_->Fields[field - 1];
        return std::string(f.Data, f.FieldLength);
    }
    // Puts bytes in place without the checks of DbfPutText, so tests can read values that a put
    // would refuse. The text must fill the field exactly, or the copy would run into the next
    // field or past the given text.
    void SetStored(uint16_t field, const std::string& bytes) {
        DbfField& f = info_->Fields[field - 1];
        ASSERT_EQ(f.FieldLength, bytes.size());
        memcpy(f.Data, bytes.data(), bytes.size());
    }

    TempDir dir_;
    std::string path_;
    DbfFileInfo* info_ = nullptr;
};

// Text is cut to the decimals, not rounded: 3.999 becomes 3.9 in N5_1, and .5 leaves only blanks
// in N5_0. Every accepted number here keeps at least one blank in front: 1234 fits a width of 5
// but 12345 does not, and 1 is refused in N6_4 because 1.0000 would take all 6 places. Text with
// an exponent is stored as given if it fits.
TEST_F(DbfValues, NumberFormatting) {
    struct Case {
        uint16_t Field;
        const char* Text;
        uint16_t Result;
        const char* Stored;  // null: the field keeps its old bytes
    } cases[] = {
        {N10_2, "3.14159", DBF_OK, "      3.14"},
        {N10_2, "42", DBF_OK, "     42.00"},
        {N10_2, "-7.5", DBF_OK, "     -7.50"},
        {N10_2, "-0.00", DBF_OK, "      0.00"},
        {N10_2, "5.", DBF_OK, "      5.00"},
        {N10_2, "", DBF_OK, "       .00"},
        {N5_1, "3.999", DBF_OK, "  3.9"},
        {N5_0, ".5", DBF_OK, "     "},
        {N5_0, "-12.7", DBF_OK, "  -12"},
        {N5_0, "1234", DBF_OK, " 1234"},
        {N5_0, "12345", DBF_BAD_VALUE, nullptr},
        {N5_0, "123456", DBF_BAD_VALUE, nullptr},
        {N6_4, "1", DBF_BAD_VALUE, nullptr},
        {N6_4, ".5", DBF_OK, " .5000"},
        {N10_4, "1.5E-3", DBF_OK, "    1.5E-3"},
        {N10_4, "-2e+10", DBF_OK, "    -2e+10"},
        {N5_0, "1.5E-3", DBF_BAD_VALUE, nullptr},
        {N10_4, "1.5E3E2", DBF_BAD_VALUE, nullptr},
        {N10_4, "1E2.5", DBF_BAD_VALUE, nullptr},
        {N10_4, "2.5E-", DBF_BAD_VALUE, nullptr},
        {N10_4, "+5", DBF_BAD_VALUE, nullptr},
        {N10_4, " 5", DBF_BAD_VALUE, nullptr},
        {N10_4, "1.2.3", DBF_BAD_VALUE, nullptr},
        {N10_4, "12a", DBF_BAD_VALUE, nullptr},
        {F8_3, "-1.25", DBF_OK, "  -1.250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string before = Stored(c.Field);
        // Cleared in each round so that the last check sees this put alone: a refused put must
        // change neither the bytes nor the flag.
        info_->RecordDirty = 0;
        EXPECT_EQ(c.Result, DbfPutText(info_, c.Field, c.Text, (int32_t)strlen(c.Text)));
        EXPECT_EQ(c.Stored ? std::string(c.Stored) : before, Stored(c.Field));
        EXPECT_EQ(c.Result == DBF_OK, info_->RecordDirty != 0);
    }
    // The given length counts, and so does a NUL inside it.
    EXPECT_EQ(DBF_OK, DbfPutText(info_, N10_2, "12345", 2));
    EXPECT_EQ("     12.00", Stored(N10_2));
    EXPECT_EQ(DBF_OK, DbfPutText(info_, N10_2, "7\0" "99", 4));
    EXPECT_EQ("      7.00", Stored(N10_2));
}

// DbfPutNumber rounds where DbfPutText cuts. The width is checked after rounding: 9999.4 gives
// 9999 and fits N5_0, while 9999.5 gives 10000, which fills all 5 places and is refused. A logical
// field looks at the whole part only, so 0.9 stores N and -1.5 stores Y. A small negative that
// rounds to zero loses its sign.
TEST_F(DbfValues, StoredNumbersAreRoundedToTheDecimals) {
    struct Case {
        uint16_t Field;
        double Value;
        uint16_t Result;
        const char* Stored;
    } cases[] = {
        {N19_4, 99.99, DBF_OK, "            99.9900"},
        {N10_2, 0.125, DBF_OK, "      0.13"},
        {N10_2, 9.995, DBF_OK, "      9.99"},  // the double lies just below 9.995
        {N10_2, 1.005, DBF_OK, "      1.00"},  // and this one just below 1.005
        {N10_2, -0.001, DBF_OK, "      0.00"},
        {N10_2, 999.999, DBF_OK, "   1000.00"},
        {N5_0, 2.5, DBF_OK, "    3"},
        {N5_0, -2.5, DBF_OK, "   -3"},
        {N5_0, 9.5, DBF_OK, "   10"},                          // exact ties go away from zero, with the carry
        {N19_4, -123456789.03125, DBF_OK, "    -123456789.0313"},  // also where an ulp exceeds the last digit
        {N5_0, 9999.4, DBF_OK, " 9999"},
        {N5_0, 9999.5, DBF_BAD_VALUE, nullptr},
        {N19_4, 1e20, DBF_BAD_VALUE, nullptr},
        {N19_4, 123456789012.3456, DBF_OK, "  123456789012.3456"},
        {N19_4, NAN, DBF_BAD_VALUE, nullptr},
        {N19_4, INFINITY, DBF_BAD_VALUE, nullptr},
        {OK, 0.9, DBF_OK, "N"},
        {OK, -1.5, DBF_OK, "Y"},
        {OK, 2, DBF_OK, "Y"},
        {OK, -0.0, DBF_OK, "N"},
        {NAME, 1.0, DBF_BAD_VALUE, nullptr},
        {BORN, 19960704, DBF_BAD_VALUE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        std::string before = Stored(c.Field);
        EXPECT_EQ(c.Result, DbfPutNumber(info_, c.Field, c.Value));
        EXPECT_EQ(c.Stored ? std::string(c.Stored) : before, Stored(c.Field));
    }
    double value = 0;
    // Starts as 1 so that the check below proves the read cleared it.
    int32_t isNull = 1;
    ASSERT_EQ(DBF_OK, DbfPutNumber(info_, N19_4, 99.99));
    ASSERT_EQ(DBF_OK, DbfGetNumber(info_, N19_4, &value, &isNull));
    EXPECT_DOUBLE_EQ(99.99, value);
    EXPECT_EQ(0, isNull);
}

TEST_F(DbfValues, CharacterText) {
    // A length of -1 takes the text up to its NUL.
    ASSERT_EQ(DBF_OK, DbfPutText(info_, NAME, "ab", -1));
    EXPECT_EQ("ab   ", GetText(info_, NAME));
    ASSERT_EQ(DBF_OK, DbfPutText(info_, NAME, "abcdefgh", 8));  // cut silently
    EXPECT_EQ("abcde", Stored(NAME));

    ASSERT_EQ(DBF_OK, DbfPutText(info_, WIDE, "0123456789", -1));
    char out[11];
    int32_t isNull = -1;
    // The size includes the closing NUL: 10 bytes hold nine of the ten characters and report the
    // cut, 11 hold them all.
    EXPECT_EQ(DBF_TRUNCATED, DbfGetText(info_, WIDE, 0, 10, out, &isNull));
    EXPECT_STREQ("012345678", out);
    EXPECT_EQ(DBF_OK, DbfGetText(info_, WIDE, 0, 11, out, &isNull));
    EXPECT_STREQ("0123456789", out);
    EXPECT_EQ(0, isNull);
    EXPECT_EQ(DBF_OK, DbfGetText(info_, WIDE, 0, 0, nullptr, &isNull));  // no output area

    // Stored as " 12  " in the 5 bytes, which is no number because of the blanks behind it. "
    // -12" fills the field to its end, and blanks in front do no harm.
    ASSERT_EQ(DBF_OK, DbfPutText(info_, NAME, " 12", -1));
    double value = 0;
    EXPECT_EQ(DBF_BAD_VALUE, DbfGetNumber(info_, NAME, &value, &isNull));  // trailing blanks
    ASSERT_EQ(DBF_OK, DbfPutText(info_, NAME, "  -12", -1));
    EXPECT_EQ(DBF_OK, DbfGetNumber(info_, NAME, &value, &isNull));
    EXPECT_EQ(-12.0, value);
}

// A field without any digit, such as blanks, a lone minus or a lone point, reads as NULL with
// value 0. A plus is taken only in the exponent, and an exponent needs at least one digit. One too
// large for a double is no error but gives infinity.
TEST_F(DbfValues, NumberParsing) {
    struct Case {
        const char* Stored;  // N(10,4) bytes
        uint16_t Result;
        double Value;
        int32_t IsNull;
    } cases[] = {
        {"  -12.5000", DBF_OK, -12.5, 0},  {"    1.5E-3", DBF_OK, 0.0015, 0}, {"     2e+02", DBF_OK, 200, 0},
        {"    -0.000", DBF_OK, -0.0, 0},   {"          ", DBF_OK, 0, 1},      {"         -", DBF_OK, 0, 1},
        {"         .", DBF_OK, 0, 1},      {"  1 2     ", DBF_BAD_VALUE, 0, 0}, {"  1.2.3   ", DBF_BAD_VALUE, 0, 0},
        {"     +1234", DBF_BAD_VALUE, 0, 0}, {"     1E5x0", DBF_BAD_VALUE, 0, 0}, {"1E99999999", DBF_OK, INFINITY, 0},
        {"        1E", DBF_BAD_VALUE, 0, 0}, {"       1e+", DBF_BAD_VALUE, 0, 0}, {"     2.5E-", DBF_BAD_VALUE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        SetStored(N10_4, c.Stored);
        // Neither 99 nor -1 is an expected answer, so an output the call did not fill is noticed.
        double value = 99;
        int32_t isNull = -1;
        ASSERT_EQ(c.Result, DbfGetNumber(info_, N10_4, &value, &isNull));
        if (c.Result != DBF_OK) continue;
        EXPECT_EQ(c.IsNull, isNull);
        EXPECT_DOUBLE_EQ(c.Value, value);
    }
    // Reading as text drops the blanks in front but keeps the zeros at the end.
    SetStored(N10_4, "   -1.2500");
    EXPECT_EQ("-1.2500", GetText(info_, N10_4));
    // Trailing zeros of the fraction change nothing: these read back as exactly the nearest
    // double, and zero keeps its sign.
    const struct {
        const char* Stored;
        double Value;
    } exact[] = {{"    0.1000", 0.1}, {"  123.4500", 123.45}, {" 1234.5000", 1234.5}, {"    3.0000", 3.0},
                 {"   -0.0000", -0.0}};
    for (const auto& c : exact) {
        SCOPED_TRACE(c.Stored);
        SetStored(N10_4, c.Stored);
        double value = 99;
        ASSERT_EQ(DBF_OK, DbfGetNumber(info_, N10_4, &value, nullptr));
        // EXPECT_EQ demands the very same double, where EXPECT_DOUBLE_EQ would let a few units in
        // the last place pass. It still takes -0.0 and 0.0 as equal, hence the separate look at
        // the sign.
        EXPECT_EQ(c.Value, value);
        EXPECT_EQ(std::signbit(c.Value), std::signbit(value));
    }
}

// The text must have ten characters, with dashes and two-digit months and days. The calendar is
// not consulted: month 13 and February 31 are stored, though month 22 and day 32 are refused.
TEST_F(DbfValues, Dates) {
    struct Case {
        const char* Text;
        uint16_t Result;
    } cases[] = {
        {"1996-07-04", DBF_OK},      {"1996-7-4", DBF_BAD_VALUE},  {"1996-13-01", DBF_OK},
        {"1996-02-32", DBF_BAD_VALUE}, {"1996-02-31", DBF_OK},     {"1996-22-01", DBF_BAD_VALUE},
        {"1996/02/01", DBF_BAD_VALUE}, {"1996-02-011", DBF_BAD_VALUE}, {"x996-02-01", DBF_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // A known date goes in first, so that a refused put can be seen to leave it alone.
        SetStored(BORN, "20000101");
        EXPECT_EQ(c.Result, DbfPutText(info_, BORN, c.Text, -1));
        if (c.Result == DBF_OK) EXPECT_EQ(c.Text, GetText(info_, BORN));
        else EXPECT_EQ("20000101", Stored(BORN));
    }
    ASSERT_EQ(DBF_OK, DbfPutText(info_, BORN, "1996-07-04", -1));
    // The dashes are not stored; reading as text puts them back.
    EXPECT_EQ("19960704", Stored(BORN));
    double value = 0;
    int32_t isNull = 0;
    EXPECT_EQ(DBF_BAD_VALUE, DbfGetNumber(info_, BORN, &value, &isNull));
    // A blank first byte is enough to make the date NULL, even with digits behind it.
    SetStored(BORN, " 9960704");
    EXPECT_EQ("<NULL>", GetText(info_, BORN));
}

// Storing reduces the accepted letters and digits to Y, N or ?, and takes exactly one character.
// Reading is wider: it accepts lower case and T or F as other writers may leave them, and treats
// both ? and a blank as NULL.
TEST_F(DbfValues, Logicals) {
    struct Put {
        const char* Text;
        uint16_t Result;
        char Stored;
    } puts[] = {{"T", DBF_OK, 'Y'}, {"y", DBF_OK, 'Y'}, {"1", DBF_OK, 'Y'}, {"n", DBF_OK, 'N'},
                {"F", DBF_OK, 'N'}, {"0", DBF_OK, 'N'}, {" ", DBF_OK, '?'}, {"?", DBF_OK, '?'},
                {"x", DBF_BAD_VALUE, 'N'}, {"YY", DBF_BAD_VALUE, 'N'}, {"", DBF_BAD_VALUE, 'N'}};
    for (const Put& p : puts) {
        SCOPED_TRACE(p.Text);
        SetStored(OK, "N");
        // N is also what "n", "F" and "0" store, so for those the result code tells an accepted
        // put from a refused one.
        EXPECT_EQ(p.Result, DbfPutText(info_, OK, p.Text, -1));
        EXPECT_EQ(p.Stored, Stored(OK)[0]);
    }
    struct Read {
        char Stored;
        uint16_t Result;
        const char* Text;
        double Value;
    } reads[] = {{'Y', DBF_OK, "1", 1}, {'t', DBF_OK, "1", 1}, {'F', DBF_OK, "0", 0}, {'n', DBF_OK, "0", 0},
                 {'?', DBF_OK, "<NULL>", 0}, {' ', DBF_OK, "<NULL>", 0}, {'x', DBF_BAD_VALUE, nullptr, 0}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.Stored);
        SetStored(OK, std::string(1, r.Stored));
        double value = 99;
        int32_t isNull = -1;
        ASSERT_EQ(r.Result, DbfGetNumber(info_, OK, &value, &isNull));
        char out[4];
        // Text and number must agree on each stored byte: both give a value, both give NULL, or
        // both refuse it.
        ASSERT_EQ(r.Result, DbfGetText(info_, OK, 0, sizeof out, out, &isNull));
        if (r.Result != DBF_OK) continue;
        EXPECT_EQ(r.Text, GetText(info_, OK));
        EXPECT_EQ(r.Value, value);
    }
}

TEST_F(DbfValues, NullRules) {
    for (uint16_t field : {NAME, WIDE, N10_2, BORN, OK, F8_3}) {
        SCOPED_TRACE(field);
        ASSERT_EQ(DBF_OK, DbfPutText(info_, field, field == BORN ? "1996-07-04" : "1", -1));
        // GetText is the test helper that shows a NULL as "<NULL>". DbfGetText itself gives an
        // empty string and sets isNull, as checked below.
        ASSERT_NE("<NULL>", GetText(info_, field));
        ASSERT_EQ(DBF_OK, DbfPutBlank(info_, field));
        // DbfPutBlank fills every one of these types with blanks, the logical field too, where
        // DbfPutText with a blank would store ? instead.
        EXPECT_EQ(std::string(info_->Fields[field - 1].FieldLength, ' '), Stored(field));
        char out[20] = "junk";
        int32_t isNull = 0;
        EXPECT_EQ(DBF_OK, DbfGetText(info_, field, 0, sizeof out, out, &isNull));
        EXPECT_EQ(1, isNull);
        EXPECT_STREQ("", out);
        // A date has no number to read: DbfGetNumber refuses it even when it holds a value.
        if (field == BORN) continue;
        double value = 5;
        isNull = 0;
        EXPECT_EQ(DBF_OK, DbfGetNumber(info_, field, &value, &isNull));
        EXPECT_EQ(1, isNull);
        EXPECT_EQ(0.0, value);
    }
    // Memo fields are always NULL, take no NULL, and store nothing.
    SetStored(MEMO, "0000000012");
    EXPECT_EQ("<NULL>", GetText(info_, MEMO));
    EXPECT_EQ(DBF_BAD_FIELD_DEF, DbfPutBlank(info_, MEMO));
    info_->RecordDirty = 0;
    EXPECT_EQ(DBF_OK, DbfPutText(info_, MEMO, "text", -1));
    // The put counts as a change to the record although the field's bytes stay as they were.
    EXPECT_EQ(1, info_->RecordDirty);
    EXPECT_EQ("0000000012", Stored(MEMO));
    // Unknown types give no value.
    double value;
    int32_t isNull;
    EXPECT_EQ(DBF_BAD_VALUE, DbfGetNumber(info_, KIND, &value, &isNull));
    EXPECT_EQ(DBF_BAD_VALUE, DbfPutText(info_, KIND, "a", -1));
}

TEST_F(DbfValues, ChecksComeInOrder) {
    double value;
    int32_t isNull;
    char out[8];
    // Bad field first, then no current record, then a deleted current record.
    EXPECT_EQ(DBF_BAD_FIELD, DbfGetText(info_, 0, 0, 8, out, &isNull));
    // KIND is 13, the last field, so this is the first number past the end; the line above tries
    // the one below the start.
    EXPECT_EQ(DBF_BAD_FIELD, DbfPutText(info_, KIND + 1, "a", 1));
    // Marks the current record deleted in its buffer. A deleted record gives the same result as
    // having no current record.
    info_->RecordBuffer[0] = '*';
    EXPECT_EQ(DBF_NO_RECORD, DbfGetNumber(info_, N10_2, &value, &isNull));
    EXPECT_EQ(DBF_NO_RECORD, DbfPutBlank(info_, NAME));
    EXPECT_EQ(DBF_NO_RECORD, DbfPutNumber(info_, N10_2, 1));
    // The flag is restored first, so that the results below come from the missing position and not
    // from the deletion.
    info_->RecordBuffer[0] = ' ';
    // Position 0 means that no record is current.
    info_->Position = 0;
    // Both the field number and the position are wrong here, and the field error wins, which shows
    // that it is checked first.
    EXPECT_EQ(DBF_BAD_FIELD, DbfGetNumber(info_, 0, &value, &isNull));
    EXPECT_EQ(DBF_NO_RECORD, DbfGetText(info_, NAME, 0, 8, out, &isNull));
    EXPECT_EQ(DBF_NO_RECORD, DbfPutText(info_, NAME, "a", 1));
}

}  // namespace

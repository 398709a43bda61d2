// Parameter values: C types into character and numeric parameters, truncation, chunks and NULL.
#include "engine_fixture.h"

namespace {

// Drives ConvertParameter with C values of many types and checks the return code, the null flag
// and the value left in the parameter node. SetUp prepares one SELECT with two parameters, and the
// conversions of each test run against the nodes of that tree, so a later conversion on the same
// node replaces what an earlier one stored unless a running offset asks for appending. The last
// test closes that statement and sends parameters through whole statements instead.
class SqlParams : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Exec("CREATE TABLE t (NAME CHAR(20), NUM DOUBLE)");
        ASSERT_EQ(Prepare("SELECT NAME FROM t WHERE NAME = ? AND NUM = ?"), 0);
        // The parameter chain runs in text order, so the ? compared with NAME comes first and its
        // successor belongs to NUM. Swapping the two conditions in the SELECT would swap Text and
        // Number.
        Text = Stmt.ParseTree->Root.Root.FirstParameter;
        Number = TreeNode(Stmt.ParseTree, Text)->Parameter.NextParameter;
    }

    // With no offset, each call stores a complete value. With one, character data is written at
    // *offset, which moves on by the bytes stored.
    int Convert(int32_t node, SQLSMALLINT cType, const void* value, SQLLEN length, SQLLEN* offset = nullptr) {
        return ConvertParameter(Stmt.ParseTree, node, offset, cType, value, length);
    }
    ParseNode* Node(int32_t node) { return TreeNode(Stmt.ParseTree, node); }
    std::string TextValue() { return Node(Text)->Value.Text; }

    // Node indices, not addresses, and -1 until SetUp has prepared the statement. Node() looks the
    // address up at each use.
    int32_t Text = -1, Number = -1;
};

TEST_F(SqlParams, CharacterTextIsCutAt255Bytes) {
    struct Case {
        size_t Length;
        int Rc;
        // A text of exactly 255 bytes is kept whole but still reports ERR_TRUNCATED, so 254 is the
        // longest length that returns 0.
        size_t Kept;
    } cases[] = {{300, ERR_TRUNCATED, 255}, {255, ERR_TRUNCATED, 255}, {254, 0, 254}, {0, 0, 0}};
    for (const Case& c : cases) {
        std::string text(c.Length, 'x');
        EXPECT_EQ(Convert(Text, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(c.Length)), c.Rc) << c.Length;
        // Empty text is a value and not NULL, so the flag stays 0 for the zero-length case too.
        EXPECT_EQ(Node(Text)->IsNull, 0);
        EXPECT_EQ(TextValue(), std::string(c.Kept, 'x')) << c.Length;
    }
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, "abc", SQL_NTS), 0);
    EXPECT_EQ(TextValue(), "abc");
    // -7 is neither SQL_NTS nor SQL_NULL_DATA. Such a negative length is expected to store empty
    // text and succeed.
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, "abc", -7), 0);
    EXPECT_EQ(TextValue(), "");
}

TEST_F(SqlParams, ChunksAppendUpTo255Bytes) {
    std::string chunk(100, 'c');
    SQLLEN offset = 0;
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, chunk.data(), 100, &offset), 0);
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, chunk.data(), 100, &offset), 0);
    EXPECT_EQ(offset, 200);
    // Only 55 of these 100 bytes fit after the first 200, so the offset stops at 255.
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, chunk.data(), 100, &offset), ERR_TRUNCATED);
    EXPECT_EQ(offset, 255);
    EXPECT_EQ(TextValue(), std::string(255, 'c'));

    // Setting the offset back to 0 begins a new value: "ab" must replace the 255 old bytes and not
    // leave their tail behind it.
    offset = 0;
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, "ab", 2, &offset), 0);
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, "cd", 2, &offset), 0);
    EXPECT_EQ(TextValue(), "abcd");
    // A numeric parameter takes each chunk as a whole new value.
    EXPECT_EQ(Convert(Number, SQL_C_CHAR, "12", 2, &offset), 0);
    // The offset is already past 0 here, yet the result is 7.5 and not 127.5.
    EXPECT_EQ(Convert(Number, SQL_C_CHAR, "7.5", 3, &offset), 0);
    EXPECT_EQ(Node(Number)->Value.Number, 7.5);
}

TEST_F(SqlParams, NumbersIntoACharacterParameter) {
    int16_t s16 = -12;
    uint16_t u16 = 65535;
    int32_t s32 = -5;
    uint32_t u32 = 4294967295u;
    int8_t s8 = -128;
    uint8_t u8 = 200;
    float f = 0.5f;
    double d = 2.5;
    // One past 2^53 in size, which a double cannot hold exactly, so a detour through double would
    // change the last digit.
    int64_t s64 = -9007199254740993LL;
    uint64_t u64 = 18446744073709551615ULL;
    struct Case {
        SQLSMALLINT CType;
        const void* Value;
        const char* Expected;
    } cases[] = {
        {SQL_C_SSHORT, &s16, "-12"},  {SQL_C_USHORT, &u16, "65535"},  {SQL_C_SLONG, &s32, "-5"},
        {SQL_C_ULONG, &u32, "4294967295"}, {SQL_C_STINYINT, &s8, "-128"}, {SQL_C_UTINYINT, &u8, "200"},
        {SQL_C_BIT, &u8, "200"},      {SQL_C_FLOAT, &f, "0.5"},       {SQL_C_DOUBLE, &d, "2.5"},
        {SQL_C_SBIGINT, &s64, "-9007199254740993"}, {SQL_C_UBIGINT, &u64, "18446744073709551615"},
    };
    for (const Case& c : cases) {
        // Formatted values start at the beginning of the buffer whatever the running offset.
        SQLLEN offset = 10;
        // The length is 8 even for one-byte values, so the C type has to decide how much is read.
        // SQL_C_BIT prints 200 as it is, without reducing it to 0 or 1.
        EXPECT_EQ(Convert(Text, c.CType, c.Value, 8, &offset), 0) << c.CType;
        EXPECT_EQ(TextValue(), c.Expected) << c.CType;
    }
}

TEST_F(SqlParams, ValuesIntoANumericParameter) {
    int32_t s32 = -5;
    uint32_t u32 = 4000000000u;
    int64_t s64 = -1234567890123LL;
    // 2^40, like the other values here, has an exact double form, so the results can be compared
    // with plain equality.
    uint64_t u64 = 1ULL << 40;
    uint8_t bit = 1;
    float f = 0.25f;
    struct Case {
        SQLSMALLINT CType;
        const void* Value;
        SQLLEN Length;
        double Expected;
    } cases[] = {
        {SQL_C_CHAR, "12.5", SQL_NTS, 12.5}, {SQL_C_CHAR, " -3 ", 4, -3},     {SQL_C_SLONG, &s32, 4, -5},
        {SQL_C_ULONG, &u32, 4, 4e9},         {SQL_C_SBIGINT, &s64, 8, -1234567890123.0},
        {SQL_C_UBIGINT, &u64, 8, 1099511627776.0}, {SQL_C_BIT, &bit, 1, 1}, {SQL_C_FLOAT, &f, 4, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(Number, c.CType, c.Value, c.Length), 0) << c.CType;
        EXPECT_EQ(Node(Number)->IsNull, 0);
        EXPECT_EQ(Node(Number)->Value.Number, c.Expected) << c.CType;
    }
    EXPECT_EQ(Convert(Number, SQL_C_CHAR, "abc", SQL_NTS), ERR_ASSIGNMENT);
    // Number text has no exponent form: "1e3" is refused as a whole instead of being read as 1 or
    // 1000.
    EXPECT_EQ(Convert(Number, SQL_C_CHAR, "1e3", SQL_NTS), ERR_ASSIGNMENT);
}

TEST_F(SqlParams, NullAndUnsupportedTypes) {
    EXPECT_EQ(Convert(Text, SQL_C_CHAR, "x", SQL_NULL_DATA), 0);
    EXPECT_EQ(Node(Text)->IsNull, 1);
    EXPECT_EQ(TextValue(), "");
    // The pointer leads to a single byte, so the NULL length must be noticed before a double is
    // read through it.
    EXPECT_EQ(Convert(Number, SQL_C_DOUBLE, "", SQL_NULL_DATA), 0);
    EXPECT_EQ(Node(Number)->IsNull, 1);
    EXPECT_EQ(Node(Number)->Value.Number, 0.0);

    SQL_DATE_STRUCT date{2024, 1, 2};
    unsigned char bytes[4] = {1, 2, 3, 4};
    for (int32_t node : {Text, Number}) {
        EXPECT_EQ(Convert(node, SQL_C_DATE, &date, sizeof date), ERR_CONVERSION);
        EXPECT_EQ(Convert(node, SQL_C_TIMESTAMP, &date, sizeof date), ERR_CONVERSION);
        EXPECT_EQ(Convert(node, SQL_C_BINARY, bytes, 4), ERR_NOT_SUPPORTED);
        EXPECT_EQ(Convert(node, SQL_C_DEFAULT, bytes, 4), ERR_NOT_SUPPORTED);
        // SQL_C_LONG is refused although SQL_C_SLONG is accepted; callers have to name the
        // signedness.
        EXPECT_EQ(Convert(node, SQL_C_LONG, bytes, 4), ERR_NOT_SUPPORTED);
    }
}

TEST_F(SqlParams, WideTextIsConvertedAndCutWholeCharacters) {
    std::u16string hello = u"h\u00e9llo";
    // Wide lengths count bytes, two per unit: 10 bytes go in here and 6 UTF-8 bytes come out.
    EXPECT_EQ(Convert(Text, SQL_C_WCHAR, hello.data(), static_cast<SQLLEN>(hello.size() * 2)), 0);
    EXPECT_EQ(TextValue(), "h\xc3\xa9llo");
    EXPECT_EQ(Convert(Text, SQL_C_WCHAR, hello.c_str(), SQL_NTS), 0);
    EXPECT_EQ(TextValue(), "h\xc3\xa9llo");

    // 254 one-byte characters and then a two-byte one: only 255 bytes fit, so the last one is dropped.
    std::u16string wide(254, u'a');
    wide += u"\u00e9";
    EXPECT_EQ(Convert(Text, SQL_C_WCHAR, wide.data(), static_cast<SQLLEN>(wide.size() * 2)), ERR_TRUNCATED);
    EXPECT_EQ(TextValue(), std::string(254, 'a'));

    SQLLEN offset = 0;
    std::u16string part = u"\u20ac";  // three bytes converted
    EXPECT_EQ(Convert(Text, SQL_C_WCHAR, part.data(), 2, &offset), 0);
    EXPECT_EQ(Convert(Text, SQL_C_WCHAR, part.data(), 2, &offset), 0);
    // The offset counts converted bytes, 3 + 3, and not the 2 bytes given in each call.
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(TextValue(), "\xe2\x82\xac\xe2\x82\xac");

    std::u16string number = u" 42.5";
    EXPECT_EQ(Convert(Number, SQL_C_WCHAR, number.data(), static_cast<SQLLEN>(number.size() * 2)), 0);
    EXPECT_EQ(Node(Number)->Value.Number, 42.5);
}

TEST_F(SqlParams, WideTextParameterSelectsRows) {
    Close();
    // The four bytes are "Rd" in little-endian UTF-16. The 7 goes in as signed and is looked up as
    // unsigned, which matches because NUM holds a double.
    Exec("INSERT INTO t (NAME, NUM) VALUES (?, ?)", {Param{SQL_C_WCHAR, {'R', 0, 'd', 0}, 4}, Param::Of<int64_t>(SQL_C_SBIGINT, 7)});
    EXPECT_EQ(Query("SELECT NAME, NUM FROM t WHERE NUM = ?", {Param::Of<uint64_t>(SQL_C_UBIGINT, 7)}), (RowList{"Rd|7"}));
}

}  // namespace

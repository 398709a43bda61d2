// UTF-16 and UTF-8 conversion of the Unicode entry points: surrogate pairs, damaged input, and
// returned strings cut only at whole characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/errors.h"
#include "convert/wide.h"

namespace {

std::u16string ToWide(const std::string& utf8) {
    int64_t units = Utf8ToWide(utf8.data(), int64_t(utf8.size()), nullptr, 0);
    std::u16string out(size_t(units), u'\0');
    Utf8ToWide(utf8.data(), int64_t(utf8.size()), reinterpret_cast<uint16_t*>(&out[0]), units);
    return out;
}

std::string ToUtf8(const std::u16string& wide) {
    const uint16_t* units = reinterpret_cast<const uint16_t*>(wide.data());
    int64_t bytes = WideToUtf8(units, int64_t(wide.size()), nullptr, 0);
    std::string out(size_t(bytes) + 1, '\0');
    WideToUtf8(units, int64_t(wide.size()), &out[0], bytes + 1);
    out.resize(size_t(bytes));
    return out;
}

TEST(Wide, ConversionsBothWays) {
    const struct {
        std::string Utf8;
        std::u16string Wide;
    } cases[] = {
        {"", u""},
        {"Mill Lane", u"Mill Lane"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", u"Łódź"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", u"東京"},
        {"\xF0\x9D\x84\x9E!", u"𝄞!"},  // outside the BMP: one surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToWide(c.Utf8), c.Wide) << c.Utf8;
        EXPECT_EQ(ToUtf8(c.Wide), c.Utf8) << c.Utf8;
    }
}

// A text in the upper half of a buffer widens in place into the lower half (the way a bound column
// is filled), the same as into a buffer of its own; a short buffer still learns the whole length.
TEST(Wide, WidensInPlaceFromTheUpperHalfAndCountsPastTheEnd) {
    const std::string texts[] = {
        "Mill Lane 12345678, ASCII for more than eight bytes at a time",
        "Hauptstra\xC3\x9F" "e 17, \xC5\x81\xC3\xB3" "d\xC5\xBA \xF0\x9D\x84\x9E 2 lanes",
        "\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E",
        "a\xFF" "bcdefghijklmnop",
    };
    for (const std::string& text : texts) {
        std::u16string expected = ToWide(text);
        std::vector<uint16_t> buffer(text.size() + 1);
        char* upper = reinterpret_cast<char*>(buffer.data()) + buffer.size();
        std::memcpy(upper, text.data(), text.size());
        int64_t units = Utf8ToWide(upper, int64_t(text.size()), buffer.data(), int64_t(buffer.size()));
        ASSERT_EQ(units, int64_t(expected.size())) << text;
        EXPECT_EQ(std::u16string(buffer.begin(), buffer.begin() + units), expected) << text;

        uint16_t shortBuffer[10];
        EXPECT_EQ(Utf8ToWide(text.data(), int64_t(text.size()), shortBuffer, 10), int64_t(expected.size())) << text;
    }
}

TEST(Wide, DamagedInputBecomesReplacementCharacters) {
    const struct {
        std::string Utf8;
        std::u16string Wide;
    } fromUtf8[] = {
        {"a\xFF" "b", u"a\uFFFDb"},          // a byte no sequence starts with
        {"\xC3", u"\uFFFD"},                  // a sequence cut at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // an overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
    };
    for (const auto& c : fromUtf8) EXPECT_EQ(ToWide(c.Utf8), c.Wide);
    std::u16string lone = u"a";
    lone += char16_t(0xD834);  // a high surrogate without its partner
    EXPECT_EQ(ToUtf8(lone), "a\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDD1E)) + u"b"), "\xEF\xBF\xBD" "b");
}

TEST(Wide, ReturnedStringsEndOnWholeCharacters) {
    const char* text = "a\xF0\x9D\x84\x9E" "b";  // a, 𝄞 (two units), b: four units
    const struct {
        int64_t Room;
        std::u16string Given;
        int Code;
    } cases[] = {
        {5, u"a𝄞b", ERR_NONE}, {4, u"a𝄞", ERR_TRUNCATED}, {3, u"a", ERR_TRUNCATED},
        {2, u"a", ERR_TRUNCATED}, {1, u"", ERR_TRUNCATED},
    };
    for (const auto& c : cases) {
        char16_t buffer[8];
        int64_t length = -1;
        EXPECT_EQ(ReturnWideString(reinterpret_cast<uint16_t*>(buffer), c.Room, &length, text), c.Code) << c.Room;
        EXPECT_EQ(std::u16string(buffer), c.Given) << c.Room;
        EXPECT_EQ(length, 4) << c.Room;
    }
    // Into a null buffer: only the length.
    int64_t length = -1;
    EXPECT_EQ(ReturnWideString(nullptr, 0, &length, text), ERR_NONE);
    EXPECT_EQ(length, 4);
}

}  // namespace

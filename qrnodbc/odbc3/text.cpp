// UTF-16 arguments and returned strings of the ODBC 3 library's W entry points.
#include "convert/wide.h"
#include "odbc3/odbc3.h"
#include "platform/platform.h"

// Works in two passes: the first WideToUtf8 call only measures, the second fills a buffer of that
// size plus one byte. Length counts UTF-8 bytes, not UTF-16 units: a single U+00E9 gives 2. A null
// text succeeds with a null Text. The caller releases the result with NarrowFree.
bool NarrowArgument(const SQLWCHAR* text, SQLLEN length, NarrowText* out) {
    out->Text = nullptr;
    out->Length = 0;
    if (text == nullptr) return true;
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text);
    int64_t count = WideInputLength(units, length);
    int64_t bytes = WideToUtf8(units, count, nullptr, 0);
    out->Text = static_cast<char*>(PlatAlloc(size_t(bytes) + 1));
    if (out->Text == nullptr) return false;
    WideToUtf8(units, count, out->Text, bytes + 1);
    out->Length = static_cast<SQLLEN>(bytes);
    return true;
}

void NarrowFree(NarrowText* text) {
    if (text->Text != nullptr) PlatFree(text->Text);
    // Clearing the fields makes a second call harmless.
    text->Text = nullptr;
    text->Length = 0;
}

SQLSMALLINT NarrowSmallLength(const NarrowText& text) {
    // 0x7fff is the largest SQLSMALLINT; a length of 32768 would turn negative in the cast.
    if (text.Text == nullptr || text.Length > 0x7fff) return SQL_NTS;
    return static_cast<SQLSMALLINT>(text.Length);
}

int ReturnWideBytes(SQLPOINTER buffer, SQLLEN bufferBytes, SQLLEN* lengthBytes, const char* text) {
    int64_t units = 0;
    // Sizes in bytes become units of two bytes: a 7-byte buffer offers 3 units, and a length of 5
    // units is reported as 10 bytes.
    int code = ReturnWideString(static_cast<uint16_t*>(buffer), bufferBytes / 2, &units, text);
    if (lengthBytes != nullptr) *lengthBytes = static_cast<SQLLEN>(units * 2);
    return code;
}

int ReturnWideChars(SQLWCHAR* buffer, SQLSMALLINT bufferChars, SQLSMALLINT* lengthChars, const char* text) {
    int64_t units = 0;
    int code = ReturnWideString(reinterpret_cast<uint16_t*>(buffer), bufferChars, &units, text);
    // The length is capped, not wrapped: 40000 units are reported as 32767.
    if (lengthChars != nullptr) *lengthChars = static_cast<SQLSMALLINT>(units > 0x7fff ? 0x7fff : units);
    return code;
}

// Input string lengths and the rule for returning strings into application buffers.
#include "convert/convert.h"

#include <cstring>

SQLLEN EffectiveLength(const char* text, SQLLEN length, SQLLEN maximum) {
    if (text == nullptr) return 0;
    if (length == SQL_NTS) length = static_cast<SQLLEN>(std::strlen(text));
    if (length > maximum) return maximum;
    if (length < 0) return 0;
    return length;
}

int ReturnString(char* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* lengthOut, const char* text) {
    if (text == nullptr) text = "";
    size_t n = std::strlen(text);
    if (n > 32767) n = 32767;  // the length out is 16-bit
    if (lengthOut != nullptr) *lengthOut = static_cast<SQLSMALLINT>(n);
    if (buffer == nullptr) return 0;
    if (static_cast<SQLLEN>(n) >= bufferLength) {
        // A buffer with no room for even the NUL receives nothing.
        if (bufferLength < 1) return 2;
        std::memcpy(buffer, text, static_cast<size_t>(bufferLength - 1));
        buffer[bufferLength - 1] = '\0';
        return 2;
    }
    std::memcpy(buffer, text, n + 1);
    return 0;
}

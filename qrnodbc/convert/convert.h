// Moving values across the ODBC boundary: input lengths, returned strings, LIKE patterns, number text, SQL-to-C conversion.
#ifndef QRN_CONVERT_H
#define QRN_CONVERT_H

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/errors.h"

// Room NumberToText needs: sign, every digit of the largest double's integer part, point, seven
// fraction digits and the NUL.
enum { NUMBER_TEXT_MAX = 328 };

// Bytes of an input string an entry point takes: SQL_NTS means up to the NUL; cut to maximum;
// a negative length or a null text gives 0.
SQLLEN EffectiveLength(const char* text, SQLLEN length, SQLLEN maximum);

// Returns text into an application buffer: *lengthOut (if given) receives the full length; the
// text is cut to bufferLength - 1 bytes and a NUL when it does not fit, and the result is 2
// (truncated), else 0. A null buffer gives 0.
int ReturnString(char* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* lengthOut, const char* text);

// LIKE-style match: "%" any run, "_" one byte, no escape. Lengths may be SQL_NTS; a length of -1
// (a NULL value) counts as empty. caseSensitive 0 folds ASCII letters only. 1 = match.
int MatchPattern(const char* text, SQLLEN textLength, const char* pattern, SQLLEN patternLength,
                 int caseSensitive);

// Decimal text (blanks around, one sign, digits with at most one point; no exponent) to the
// nearest double, within [minimum, maximum]. Returns 0; 2 when integerTarget is set and non-zero fraction digits
// were given; 11 out of range; 12 not a number.
int TextToNumber(const char* text, SQLLEN length, int integerTarget, double minimum, double maximum,
                 double* result);

// Display text of a double: exact integer part, ".", then up to seven fraction digits ("5.0",
// "2.25", "1.1000000", "99.9900000"): the double's exact value rounded half up at the last digit
// kept. buffer holds at least NUMBER_TEXT_MAX bytes; returns the text's length.
int NumberToText(double value, char* buffer);

// NumberToText of an integer of at most 53 bits, without the double's general formatting.
int IntegerNumberText(int64_t value, char* buffer);

// NumberToText of the double nearest to a stored decimal text (an optional '-', digits with at most
// one point, nothing around it), written from the text's digits where they decide it: returns
// the length, or -1, having written nothing, when the text is not of that form or its double has
// to be written out. It writes only the text and its NUL, at most DECIMAL_TEXT_MAX bytes.
// readableBefore: bytes before text that may be read (they are no part of it).
enum { DECIMAL_TEXT_MAX = 19 };
int DecimalDisplayText(const char* text, size_t length, char* out, size_t readableBefore = 0);

// count bytes (Word's size to twice it) as two moves of a Word that overlap in the middle.
template <typename Word>
inline void ConvertCopyWords(char* out, const char* from, size_t count) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + count - sizeof tail, &tail, sizeof tail);
}

// memcpy for the few bytes most values have, without the call.
inline void ConvertCopyBytes(char* out, const char* from, size_t count) {
    struct Pair {
        uint64_t Low, High;
    };
    if (count > 32) {
        std::memcpy(out, from, count);
    } else if (count >= 16) {
        ConvertCopyWords<Pair>(out, from, count);
    } else if (count >= 8) {
        ConvertCopyWords<uint64_t>(out, from, count);
    } else if (count >= 4) {
        ConvertCopyWords<uint32_t>(out, from, count);
    } else if (count > 0) {
        out[0] = from[0];
        out[count / 2] = from[count / 2];
        out[count - 1] = from[count - 1];
    }
}

// SQL_C_CHAR of a text of `total` bytes, from the running offset *offset (null = from the start)
// on: what fits the buffer with its NUL, *pcbValue the bytes left from the offset. Returns 0, or 2
// when the piece was cut. pcbValue and rgbValue may be null.
inline int ConvertTextPiece(const char* text, SQLLEN total, SQLLEN* offset, void* rgbValue, SQLLEN cbValueMax,
                            SQLLEN* pcbValue) {
    if (total < 0) total = 0;
    SQLLEN start = offset != nullptr ? *offset : 0;
    if (start < 0) start = 0;
    if (start > total) start = total;
    SQLLEN remaining = total - start;
    if (cbValueMax < 1) {
        // No room even for the NUL: nothing is taken, the length tells what is there.
        if (pcbValue != nullptr) *pcbValue = remaining;
        return remaining > 0 ? ERR_TRUNCATED : ERR_NONE;
    }
    int code = ERR_NONE;
    SQLLEN taken = remaining;
    if (remaining >= cbValueMax) {
        taken = cbValueMax - 1;
        code = ERR_TRUNCATED;
    }
    if (rgbValue != nullptr) {
        char* out = static_cast<char*>(rgbValue);
        if (taken > 0) ConvertCopyBytes(out, text + start, static_cast<size_t>(taken));
        out[taken] = '\0';
    }
    if (pcbValue != nullptr) *pcbValue = remaining;
    if (offset != nullptr) *offset = start + taken;
    return code;
}

// Converts one value of an SQL type into the C type asked for. *offset is the caller's running
// offset of a piecewise SQL_C_CHAR retrieval (null = always from the start). pcbValue and
// rgbValue may be null. Returns an error code (0, 2 truncated, 3, 9, 10, 11, 12).
int ConvertValue(SQLSMALLINT sqlType, const void* value, SQLLEN length, SQLLEN* offset,
                 SQLSMALLINT cType, void* rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue);

#endif

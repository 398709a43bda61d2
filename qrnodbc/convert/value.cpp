// Conversion of one SQL value into the C type an application asks for, with piecewise character retrieval.
#include "convert/convert.h"

#include "convert/errors.h"
#include "info/typeinfo.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// How a source value of an SQL type is held.
enum SourceKind {
    // Stands for the type codes KindOf does not list. ConvertValue answers them with
    // ERR_NOT_CAPABLE instead of reading the value.
    SOURCE_INVALID,
    SOURCE_CHAR,     // text and length
    SOURCE_BIT,      // one byte
    SOURCE_INTEGER,  // 8-, 16- or 32-bit integer
    SOURCE_REAL,     // float
    SOURCE_DOUBLE,   // double
    SOURCE_NEVER     // binary, date and time types: not converted
};

// The kind fixes how many bytes are read behind the value pointer. SQL_BIGINT, SQL_NUMERIC and
// SQL_DECIMAL count as SOURCE_DOUBLE, so their callers must pass an 8-byte double, not an integer
// or digits.
SourceKind KindOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: return SOURCE_CHAR;
        case SQL_BIT: return SOURCE_BIT;
        case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: return SOURCE_INTEGER;
        case SQL_REAL: return SOURCE_REAL;
        case SQL_BIGINT: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_FLOAT: case SQL_DOUBLE: return SOURCE_DOUBLE;
        case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
        case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP: return SOURCE_NEVER;
        default: return SOURCE_INVALID;
    }
}

// Used for NULL sources; the From functions resolve SQL_C_DEFAULT themselves, so a change here
// must be matched there. The default branch serves the types KindOf holds as doubles; ClearForNull
// turns unknown types away before asking.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_BIT: return SQL_C_BIT;
        case SQL_TINYINT: return SQL_C_TINYINT;
        case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return SQL_C_BINARY;
        case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: return SQL_C_CHAR;
        case SQL_INTEGER: return SQL_C_LONG;
        case SQL_SMALLINT: return SQL_C_SHORT;
        case SQL_REAL: return SQL_C_FLOAT;
        case SQL_DATE: return SQL_C_DATE;
        case SQL_TIME: return SQL_C_TIME;
        case SQL_TIMESTAMP: return SQL_C_TIMESTAMP;
        default: return SQL_C_DOUBLE;
    }
}

// A numeric C target: its width and the range a value must lie in.
struct NumericTarget {
    // Also the length reported through pcbValue and the number of bytes cleared for a NULL.
    int Width;  // bytes
    bool IsInteger;
    bool IsSigned;
    // Both bounds are inclusive and are compared before the fraction is cut off.
    double Minimum;
    double Maximum;
};

// Returns false and leaves *target unset for character, binary, date and default C types, so
// callers must resolve SQL_C_DEFAULT first and read the target after a true result alone.
bool NumericTargetOf(SQLSMALLINT cType, NumericTarget* target) {
    switch (cType) {
        case SQL_C_SSHORT: case SQL_C_SHORT: *target = {2, true, true, -32768.0, 32767.0}; return true;
        case SQL_C_USHORT: *target = {2, true, false, 0.0, 65535.0}; return true;
        case SQL_C_SLONG: case SQL_C_LONG: *target = {4, true, true, -2147483648.0, 2147483647.0}; return true;
        case SQL_C_ULONG: *target = {4, true, false, 0.0, 4294967295.0}; return true;
        case SQL_C_STINYINT: case SQL_C_TINYINT: *target = {1, true, true, -128.0, 127.0}; return true;
        case SQL_C_UTINYINT: *target = {1, true, false, 0.0, 255.0}; return true;
        case SQL_C_BIT: *target = {1, true, false, 0.0, 1.0}; return true;
        // The bound lies just under the largest float, so a double that passes the range test
        // stays finite when narrowed.
        case SQL_C_FLOAT: *target = {4, false, true, -3.4e38, 3.4e38}; return true;
        case SQL_C_DOUBLE: *target = {8, false, true, -1.7e308, 1.7e308}; return true;
        default: return false;
    }
}

bool IsDateCType(SQLSMALLINT cType) {
    return cType == SQL_C_DATE || cType == SQL_C_TIME || cType == SQL_C_TIMESTAMP;
}

// Stores an in-range value into a numeric target (integers already truncated).
void StoreNumber(const NumericTarget& target, double value, void* rgbValue) {
    // The memcpy calls here let the application's buffer have any alignment.
    if (!target.IsInteger) {
        if (target.Width == 4) {
            float f = static_cast<float>(value);
            std::memcpy(rgbValue, &f, sizeof f);
        } else {
            std::memcpy(rgbValue, &value, sizeof value);
        }
        return;
    }
    // Goes through a signed 64-bit integer because casting a negative double straight to an
    // unsigned type is undefined. The narrowing then keeps the low bytes: -2 for a two-byte target
    // is stored as 0xFFFE, which a signed reader sees as -2 again.
    int64_t v = static_cast<int64_t>(value);
    switch (target.Width) {
        case 1: { uint8_t b = static_cast<uint8_t>(v); std::memcpy(rgbValue, &b, 1); break; }
        case 2: { uint16_t s = static_cast<uint16_t>(v); std::memcpy(rgbValue, &s, 2); break; }
        default: { uint32_t l = static_cast<uint32_t>(v); std::memcpy(rgbValue, &l, 4); break; }
    }
}

// Common end of the numeric conversions. A null rgbValue stores nothing but still reports the
// width, and the code passes through so that a truncation can be returned along with its stored
// value. The buffer size plays no part: the caller's buffer must hold target.Width bytes.
int Finish(const NumericTarget& target, double value, void* rgbValue, SQLLEN* pcbValue, int code) {
    if (rgbValue != nullptr) StoreNumber(target, value, rgbValue);
    if (pcbValue != nullptr) *pcbValue = target.Width;
    return code;
}

int FromText(const char* text, SQLLEN length, SQLLEN* offset, SQLSMALLINT cType, void* rgbValue,
             SQLLEN cbValueMax, SQLLEN* pcbValue) {
    if (length == SQL_NTS) length = static_cast<SQLLEN>(std::strlen(text));
    // Other negative lengths count as empty text, which gives an empty piece for characters and an
    // error from TextToNumber for numbers.
    if (length < 0) length = 0;
    if (cType == SQL_C_CHAR || cType == SQL_C_DEFAULT)
        return ConvertTextPiece(text, length, offset, rgbValue, cbValueMax, pcbValue);
    NumericTarget target;
    if (NumericTargetOf(cType, &target)) {
        double value = 0.0;
        int code = TextToNumber(text, length, target.IsInteger ? 1 : 0, target.Minimum, target.Maximum, &value);
        // Truncation is a warning and still stores the number; other codes return with rgbValue
        // and pcbValue untouched. The range was tested on the untruncated value, so for
        // SQL_C_TINYINT the text 126.5 is stored as 126, while 127.5 is out of range.
        if (code != ERR_NONE && code != ERR_TRUNCATED) return code;
        if (target.IsInteger) value = std::trunc(value);
        return Finish(target, value, rgbValue, pcbValue, code);
    }
    if (cType == SQL_C_BINARY || IsDateCType(cType)) return ERR_NOT_SUPPORTED;
    return ERR_CONVERSION;
}

int FromBit(bool bit, SQLLEN* offset, SQLSMALLINT cType, void* rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue) {
    if (cType == SQL_C_CHAR) return ConvertTextPiece(bit ? "1" : "0", 1, offset, rgbValue, cbValueMax, pcbValue);
    if (cType == SQL_C_DEFAULT) cType = SQL_C_BIT;
    NumericTarget target;
    // Needs no range test, since 0 and 1 lie within the bounds of every numeric target.
    if (NumericTargetOf(cType, &target)) return Finish(target, bit ? 1.0 : 0.0, rgbValue, pcbValue, ERR_NONE);
    if (cType == SQL_C_BINARY) return ERR_NOT_SUPPORTED;
    return ERR_CONVERSION;
}

int FromInteger(SQLSMALLINT sqlType, const void* value, SQLLEN* offset, SQLSMALLINT cType, void* rgbValue,
                SQLLEN cbValueMax, SQLLEN* pcbValue) {
    const TypeInfoRow* row = TypeInfoByType(sqlType);
    // The type table decides the sign, and a type without a row is read as signed. The byte 0xFF
    // is thus 255 when the row says unsigned and -1 otherwise.
    bool isUnsigned = row != nullptr && row->Unsigned == 1;
    int width = sqlType == SQL_TINYINT ? 1 : sqlType == SQL_SMALLINT ? 2 : 4;
    int64_t v = 0;
    switch (width) {
        case 1: { uint8_t b; std::memcpy(&b, value, 1); v = isUnsigned ? b : static_cast<int8_t>(b); break; }
        case 2: { uint16_t s; std::memcpy(&s, value, 2); v = isUnsigned ? s : static_cast<int16_t>(s); break; }
        default: { uint32_t l; std::memcpy(&l, value, 4); v = isUnsigned ? static_cast<int64_t>(l) : static_cast<int32_t>(l); break; }
    }
    if (cType == SQL_C_CHAR) {
        char text[NUMBER_TEXT_MAX];
        // Integers are written without a fraction here, so 5 gives "5", where NumberToText would
        // give "5.0" for the same value held as a double.
        int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        return ConvertTextPiece(text, n, offset, rgbValue, cbValueMax, pcbValue);
    }
    if (cType == SQL_C_DEFAULT) {
        // The source's own width, as it is.
        if (rgbValue != nullptr) std::memcpy(rgbValue, value, static_cast<size_t>(width));
        if (pcbValue != nullptr) *pcbValue = width;
        return ERR_NONE;
    }
    NumericTarget target;
    if (NumericTargetOf(cType, &target)) {
        double d = static_cast<double>(v);
        // Without a buffer the range is not tested and just the width is reported. Float and
        // double targets skip the test because any 32-bit integer is within their range, though a
        // float may round it: 16777217 becomes 16777216.
        if (rgbValue != nullptr && target.IsInteger && (d < target.Minimum || d > target.Maximum))
            return ERR_OUT_OF_RANGE;
        return Finish(target, d, rgbValue, pcbValue, ERR_NONE);
    }
    if (cType == SQL_C_BINARY) return ERR_NOT_SUPPORTED;
    return ERR_CONVERSION;
}

// A float source arrives widened to double; isReal matters for SQL_C_DEFAULT alone. The widening
// shows in the text: a double 0.1 gives "0.1", but a float 0.1 gives "0.1000000", as its extra
// binary places are then seen as fraction digits.
int FromDouble(bool isReal, double v, SQLLEN* offset, SQLSMALLINT cType, void* rgbValue, SQLLEN cbValueMax,
               SQLLEN* pcbValue) {
    if (cType == SQL_C_CHAR) {
        char text[NUMBER_TEXT_MAX];
        int length = NumberToText(v, text);
        return ConvertTextPiece(text, length, offset, rgbValue, cbValueMax, pcbValue);
    }
    if (cType == SQL_C_DEFAULT) cType = isReal ? SQL_C_FLOAT : SQL_C_DOUBLE;
    NumericTarget target;
    if (NumericTargetOf(cType, &target)) {
        if (rgbValue == nullptr) return Finish(target, 0.0, nullptr, pcbValue, ERR_NONE);
        // A double target takes the value as it is, before the range test, so NaN and infinities
        // pass through.
        if (cType == SQL_C_DOUBLE) return Finish(target, v, rgbValue, pcbValue, ERR_NONE);
        // NaN compares false with both bounds, so it needs its own test; casting it to an integer
        // in StoreNumber would be undefined.
        if (std::isnan(v) || v < target.Minimum || v > target.Maximum) return ERR_OUT_OF_RANGE;
        if (!target.IsInteger) return Finish(target, v, rgbValue, pcbValue, ERR_NONE);
        // Cuts toward zero: -2.7 for SQL_C_LONG stores -2 and returns ERR_TRUNCATED.
        double t = std::trunc(v);
        return Finish(target, t, rgbValue, pcbValue, t != v ? ERR_TRUNCATED : ERR_NONE);
    }
    if (cType == SQL_C_BINARY) return ERR_NOT_SUPPORTED;
    return ERR_CONVERSION;
}

// No pairing succeeds and the value is not read; the function merely picks the error.
// ERR_NOT_SUPPORTED marks the pairings listed here, ERR_CONVERSION the rest.
int FromNever(SQLSMALLINT sqlType, SQLSMALLINT cType) {
    if (cType == SQL_C_CHAR || cType == SQL_C_BINARY) return ERR_NOT_SUPPORTED;
    switch (sqlType) {
        case SQL_DATE:
            if (cType == SQL_C_DATE || cType == SQL_C_TIMESTAMP || cType == SQL_C_DEFAULT) return ERR_NOT_SUPPORTED;
            break;
        case SQL_TIMESTAMP:
            if (cType == SQL_C_TIMESTAMP || cType == SQL_C_DEFAULT) return ERR_NOT_SUPPORTED;
            break;
        case SQL_TIME:
            if (cType == SQL_C_TIMESTAMP) return ERR_NOT_SUPPORTED;
            break;
        default:
            break;
    }
    return ERR_CONVERSION;
}

// A NULL source: clears the target buffer where the C type allows.
int ClearForNull(SQLSMALLINT sqlType, SQLSMALLINT cType, void* rgbValue, SQLLEN cbValueMax) {
    // The SQL type is checked for SQL_C_DEFAULT alone; with an explicit C type it has no
    // influence. rgbValue must not be null, which ConvertValue ensures.
    if (cType == SQL_C_DEFAULT) {
        if (KindOf(sqlType) == SOURCE_INVALID) return ERR_NOT_CAPABLE;
        cType = DefaultCType(sqlType);
    }
    if (cType == SQL_C_CHAR) {
        // A buffer of size 0 has no room even for the NUL and is left alone.
        if (cbValueMax > 0) static_cast<char*>(rgbValue)[0] = '\0';
        return ERR_NONE;
    }
    NumericTarget target;
    if (NumericTargetOf(cType, &target)) {
        std::memset(rgbValue, 0, static_cast<size_t>(target.Width));
        return ERR_NONE;
    }
    if (cType == SQL_C_BINARY || IsDateCType(cType)) return ERR_NOT_SUPPORTED;
    return ERR_CONVERSION;
}

}  // namespace

int ConvertValue(SQLSMALLINT sqlType, const void* value, SQLLEN length, SQLLEN* offset, SQLSMALLINT cType,
                 void* rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue) {
    if (value == nullptr || length == SQL_NULL_DATA) {
        // Set before the buffer is looked at, so the NULL is reported even when ClearForNull then
        // returns an error.
        if (pcbValue != nullptr) *pcbValue = SQL_NULL_DATA;
        if (rgbValue == nullptr) return ERR_NONE;
        return ClearForNull(sqlType, cType, rgbValue, cbValueMax);
    }
    switch (KindOf(sqlType)) {
        case SOURCE_CHAR:
            return FromText(static_cast<const char*>(value), length, offset, cType, rgbValue, cbValueMax, pcbValue);
        case SOURCE_BIT:
            return FromBit(*static_cast<const unsigned char*>(value) != 0, offset, cType, rgbValue, cbValueMax, pcbValue);
        case SOURCE_INTEGER:
            return FromInteger(sqlType, value, offset, cType, rgbValue, cbValueMax, pcbValue);
        case SOURCE_REAL: {
            float f;
            // Copied rather than dereferenced, as the value may lie unaligned in a row. The length
            // is not consulted for fixed-size types beyond the NULL test above.
            std::memcpy(&f, value, sizeof f);
            return FromDouble(true, f, offset, cType, rgbValue, cbValueMax, pcbValue);
        }
        case SOURCE_DOUBLE: {
            double d;
            std::memcpy(&d, value, sizeof d);
            return FromDouble(false, d, offset, cType, rgbValue, cbValueMax, pcbValue);
        }
        case SOURCE_NEVER:
            return FromNever(sqlType, cType);
        default:
            return ERR_NOT_CAPABLE;
    }
}

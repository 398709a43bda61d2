// Parameter values: application C types into character (255-byte buffer) or numeric parameters.
#include "sql/params.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "convert/errors.h"
#include "platform/platform.h"
#include "sql/tree.h"

namespace {

// Longest value of a character parameter, in bytes.
const SQLLEN PARAM_TEXT_MAX = 255;

// Byte length of SQL_C_CHAR data: SQL_NTS means up to the NUL, other negative values count as 0.
SQLLEN CharLength(const void* value, SQLLEN length) {
    // A null pointer with SQL_NTS has no text to measure and counts as empty.
    if (length == SQL_NTS) return value ? static_cast<SQLLEN>(std::strlen(static_cast<const char*>(value))) : 0;
    return length < 0 ? 0 : length;
}

// Count of UTF-16 units of SQL_C_WCHAR data (length in bytes, or SQL_NTS).
size_t WideCount(const void* value, SQLLEN length) {
    const uint16_t* text = static_cast<const uint16_t*>(value);
    if (length == SQL_NTS) {
        size_t count = 0;
        if (text)
            while (text[count]) ++count;
        return count;
    }
    // An odd byte at the end is dropped: a length of 5 gives 2 units.
    return length < 0 ? 0 : static_cast<size_t>(length) / 2;
}

// Copies text into out, cut to outMax - 1 bytes and NUL-terminated.
void CopyCut(const char* text, char* out, size_t outMax) {
    size_t length = std::strlen(text);
    // Leaves a byte for the NUL; outMax must be at least 1, or the subtraction would wrap.
    if (length >= outMax) length = outMax - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Text of an integer or floating C value; false for a C type that is not one of them.
bool FormatNumber(SQLSMALLINT cType, const void* value, char* out, size_t outMax) {
    // Each case reads value as exactly the C type named, so the caller must pass a non-null
    // pointer to an object of that type. snprintf cuts the integer cases and CopyCut the floating
    // ones, and both leave a NUL.
    switch (cType) {
    case SQL_C_FLOAT: {
        char text[NUMBER_TEXT_MAX];
        NumberToText(static_cast<double>(*static_cast<const float*>(value)), text);
        CopyCut(text, out, outMax);
        return true;
    }
    case SQL_C_DOUBLE: {
        char text[NUMBER_TEXT_MAX];
        NumberToText(*static_cast<const double*>(value), text);
        CopyCut(text, out, outMax);
        return true;
    }
    case SQL_C_SSHORT:
        std::snprintf(out, outMax, "%d", *static_cast<const int16_t*>(value));
        return true;
    case SQL_C_USHORT:
        std::snprintf(out, outMax, "%u", *static_cast<const uint16_t*>(value));
        return true;
    case SQL_C_SLONG:
        std::snprintf(out, outMax, "%" PRId32, *static_cast<const int32_t*>(value));
        return true;
    case SQL_C_ULONG:
        std::snprintf(out, outMax, "%" PRIu32, *static_cast<const uint32_t*>(value));
        return true;
    case SQL_C_STINYINT:
        std::snprintf(out, outMax, "%d", *static_cast<const int8_t*>(value));
        return true;
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        std::snprintf(out, outMax, "%d", *static_cast<const uint8_t*>(value));
        return true;
    case SQL_C_SBIGINT:
        std::snprintf(out, outMax, "%" PRId64, *static_cast<const int64_t*>(value));
        return true;
    case SQL_C_UBIGINT:
        std::snprintf(out, outMax, "%" PRIu64, *static_cast<const uint64_t*>(value));
        return true;
    default:
        return false;
    }
}

// Date and time types are known but have no conversion here, so both converters use this test to
// answer ERR_CONVERSION instead of the ERR_NOT_SUPPORTED given for other unhandled types.
bool IsDateType(SQLSMALLINT cType) {
    return cType == SQL_C_DATE || cType == SQL_C_TIME || cType == SQL_C_TIMESTAMP;
}

// Writes text into the node's parameter buffer, which must hold 256 bytes: 255 of text and the
// NUL. Only character data honours offset; a number is written from the start of the buffer and
// leaves offset alone.
int ConvertCharacter(ParseTree* tree, ParseNode* n, SQLLEN* offset, SQLSMALLINT cType, const void* value,
                     SQLLEN length) {
    char* buffer = TreeText(tree, n->Parameter.ParamBuffer);
    n->Value.Text = buffer;
    if (cType == SQL_C_CHAR || cType == SQL_C_WCHAR) {
        SQLLEN position = offset ? *offset : 0;
        // Clamping keeps room between 0 and 255, so neither the copy nor the NUL can land outside
        // the buffer. With 200 bytes already there and a piece of 100, room is 55, taken becomes
        // 55 and the offset ends at 255.
        if (position < 0) position = 0;
        if (position > PARAM_TEXT_MAX) position = PARAM_TEXT_MAX;
        SQLLEN room = PARAM_TEXT_MAX - position;
        SQLLEN taken;
        int rc = ERR_NONE;
        if (cType == SQL_C_CHAR) {
            SQLLEN available = CharLength(value, length);
            taken = available;
            if (available >= room) {
                taken = room;
                rc = ERR_TRUNCATED;
            }
            if (taken > 0) std::memcpy(buffer + position, value, static_cast<size_t>(taken));
            buffer[position + taken] = '\0';
        } else {
            // UTF-16 text is converted first; the limit counts converted bytes and never splits a character.
            bool cut = false;
            // The extra byte is for the NUL, as room counts text only.
            taken = static_cast<SQLLEN>(PlatWideToAnsi(static_cast<const uint16_t*>(value), WideCount(value, length),
                                                       buffer + position, static_cast<size_t>(room) + 1, &cut));
            if (cut) rc = ERR_TRUNCATED;
        }
        // Advanced even when the piece was cut, so the next piece goes on from the end of what was
        // kept.
        if (offset) *offset = position + taken;
        return rc;
    }
    if (IsDateType(cType)) return ERR_CONVERSION;
    if (!FormatNumber(cType, value, buffer, static_cast<size_t>(PARAM_TEXT_MAX) + 1)) return ERR_NOT_SUPPORTED;
    return ERR_NONE;
}

// The result reaches the node only at the end, so after an error the old Value.Number stays,
// although ConvertParameter has already cleared IsNull.
int ConvertNumeric(ParseNode* n, SQLSMALLINT cType, const void* value, SQLLEN length) {
    double result;
    switch (cType) {
    case SQL_C_CHAR: {
        // The bounds lie just inside the range of a double, whose largest value is about
        // 1.797e308.
        int rc = TextToNumber(static_cast<const char*>(value), CharLength(value, length), 0, -1.7e308, 1.7e308, &result);
        if (rc) return rc;
        break;
    }
    case SQL_C_WCHAR: {
        char text[PARAM_TEXT_MAX + 1];
        bool cut = false;
        PlatWideToAnsi(static_cast<const uint16_t*>(value), WideCount(value, length), text, sizeof text, &cut);
        if (cut) return ERR_ASSIGNMENT;  // far longer than any number
        int rc = TextToNumber(text, SQL_NTS, 0, -1.7e308, 1.7e308, &result);
        if (rc) return rc;
        break;
    }
    case SQL_C_FLOAT: result = *static_cast<const float*>(value); break;
    case SQL_C_DOUBLE: result = *static_cast<const double*>(value); break;
    case SQL_C_SSHORT: result = *static_cast<const int16_t*>(value); break;
    case SQL_C_SLONG: result = *static_cast<const int32_t*>(value); break;
    case SQL_C_STINYINT: result = *static_cast<const int8_t*>(value); break;
    // A double holds every integer exactly only up to 2^53; larger 64-bit values may be rounded.
    case SQL_C_SBIGINT: result = static_cast<double>(*static_cast<const int64_t*>(value)); break;
    case SQL_C_USHORT: result = *static_cast<const uint16_t*>(value); break;
    case SQL_C_ULONG: result = *static_cast<const uint32_t*>(value); break;
    case SQL_C_UTINYINT:
    case SQL_C_BIT: result = *static_cast<const uint8_t*>(value); break;
    case SQL_C_UBIGINT: result = static_cast<double>(*static_cast<const uint64_t*>(value)); break;
    default:
        return IsDateType(cType) ? ERR_CONVERSION : ERR_NOT_SUPPORTED;
    }
    n->Value.Number = result;
    return ERR_NONE;
}

}  // namespace

int ConvertParameter(ParseTree* tree, int32_t node, SQLLEN* offset, SQLSMALLINT cType, const void* value,
                     SQLLEN length) {
    if (!tree || node < 0) return ERR_INTERNAL;
    ParseNode* n = TreeNode(tree, node);
    if (n->Kind != NODE_PARAMETER) return ERR_INTERNAL;
    // The parser sets ParamBuffer to -1, so a character parameter is accepted only after it has
    // been given a buffer.
    bool character = n->ValueType == SQL_CHAR && n->Parameter.ParamBuffer >= 0;
    if (!character && n->ValueType != SQL_NUMERIC) return ERR_NOT_SUPPORTED;

    // NULL is settled before value and cType are looked at, so it works with any C type and with a
    // null pointer. The value is still set to empty text or zero, so nothing of an earlier call
    // remains.
    if (length == SQL_NULL_DATA) {
        n->IsNull = 1;
        if (character) {
            char* buffer = TreeText(tree, n->Parameter.ParamBuffer);
            buffer[0] = '\0';
            n->Value.Text = buffer;
        } else {
            n->Value.Number = 0.0;
        }
        return ERR_NONE;
    }
    n->IsNull = 0;
    if (!value) {
        // A null pointer is accepted for character types only, as empty text; the other types
        // would have to read through it.
        if (cType != SQL_C_CHAR && cType != SQL_C_WCHAR) return ERR_INTERNAL;
        // One zero 16-bit unit ends both a byte string and a UTF-16 string, so the same array
        // serves both types.
        static const uint16_t empty[1] = {0};
        value = empty;
        length = 0;
    }
    return character ? ConvertCharacter(tree, n, offset, cType, value, length) : ConvertNumeric(n, cType, value, length);
}

// dBASE field values: text and number of a field, storing text, numbers and NULL, number formatting.
#include "dbase/dbf_internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/decimal.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Copies a text into out, cut to maxLen - 1 characters.
uint16_t Deliver(const char* text, size_t length, int32_t maxLen, char* out) {
    if (!out) return DBF_OK;
    // No room even for the NUL, so out is left untouched; this also keeps the size_t subtraction
    // below from wrapping.
    if (maxLen < 1) return length > 0 ? DBF_TRUNCATED : DBF_OK;
    size_t room = (size_t)maxLen - 1;
    size_t copy = length < room ? length : room;
    memcpy(out, text, copy);
    out[copy] = '\0';
    return copy < length ? DBF_TRUNCATED : DBF_OK;
}

// isNull is written unchecked here; DbfFieldText points it at a local variable when its own caller
// passes null.
uint16_t DeliverNull(int32_t maxLen, char* out, int32_t* isNull) {
    *isNull = 1;
    if (out && maxLen >= 1) out[0] = '\0';
    return DBF_OK;
}

// Writes an F or N value given as decimal text into the field, or refuses it.
uint16_t FormatNumber(DbfField* field, const char* text, int length) {
    int width = field->FieldLength;
    int decimals = field->FieldDecimals;
    const char* p = text;
    int n = length;
    bool negative = n > 0 && p[0] == '-';
    if (negative) {
        ++p;
        --n;
    }
    int pointAt = -1;
    int exponentAt = -1;
    for (int i = 0; i < n; ++i) {
        char c = p[i];
        if (c == '.') {
            // A second point, or a point inside the exponent, is refused.
            if (pointAt >= 0 || exponentAt >= 0) return DBF_BAD_VALUE;
            pointAt = i;
        } else if (c == 'E' || c == 'e') {
            if (exponentAt >= 0) return DBF_BAD_VALUE;
            exponentAt = i;
            // Steps over the exponent's sign, which the digit test would otherwise refuse on the
            // next round.
            if (i + 1 < n && (p[i + 1] == '-' || p[i + 1] == '+')) ++i;
        } else if (!IsDigit(c)) {
            return DBF_BAD_VALUE;
        }
    }

    char* out = field->Data;
    if (exponentAt >= 0) {
        // Exponent form is stored as given, right-aligned; the exponent needs a digit, as the
        // reading does.
        if (!IsDigit(p[n - 1])) return DBF_BAD_VALUE;
        if (length > width) return DBF_BAD_VALUE;
        memset(out, ' ', width - length);
        memcpy(out + width - length, text, length);
        return DBF_OK;
    }

    int intLength = pointAt >= 0 ? pointAt : n;
    bool hasPoint = pointAt >= 0;
    int fracLength = hasPoint ? n - pointAt - 1 : 0;
    // A trailing point ("12.") and any fraction in a field without decimals are dropped here. For
    // "12." in a field with decimals, the point comes back through appendPoint.
    if (hasPoint && (fracLength == 0 || decimals == 0)) {
        hasPoint = false;
        fracLength = 0;
    }
    if (fracLength > decimals) fracLength = decimals;  // surplus digits are cut, not rounded
    // These counts must add up to exactly what is written below. "12" with 2 decimals keeps 2
    // characters and appends a point and 2 zeros, so used is 5.
    int kept = intLength + (hasPoint ? 1 + fracLength : 0);
    int appendPoint = decimals > 0 && !hasPoint ? 1 : 0;
    int appendZeros = decimals == 0 ? 0 : decimals - fracLength;
    int used = kept + appendPoint + appendZeros;
    if (used > width - 1) return DBF_BAD_VALUE;  // the first position is kept for the sign

    // Looks only at the digits that are really stored, so a value cut down to zero loses its
    // minus: "-0.004" with 2 decimals becomes "0.00".
    bool significant = false;
    for (int i = 0; i < intLength; ++i) significant |= p[i] != '0';
    for (int i = 0; i < fracLength; ++i) significant |= p[pointAt + 1 + i] != '0';

    // Cannot be negative, because used was checked against width - 1 above.
    int blanks = width - 1 - used;
    memset(out, ' ', blanks);
    out += blanks;
    *out++ = negative && significant ? '-' : ' ';
    memcpy(out, p, intLength);
    out += intLength;
    if (hasPoint) {
        *out++ = '.';
        memcpy(out, p + pointAt + 1, fracLength);
        out += fracLength;
    }
    if (appendPoint) *out++ = '.';
    memset(out, '0', appendZeros);
    return DBF_OK;
}

// The text of value with exactly decimals fraction digits, rounded half away from zero
// from the double's exact value. False when it does not fit outMax (at most DBF_TEXT_MAX).
bool RoundedText(double value, int decimals, char* out, size_t outMax) {
    // printf rounds correctly from the exact binary value, but ties to even. A double m * 2^-k
    // (m odd, k > 0) has exactly k fraction digits, the last a 5: it lies exactly halfway at
    // decimals digits when k = decimals + 1, that is when value * 2^(decimals + 1) is odd.
    double scaled = std::ldexp(value, decimals + 1);
    // 0.125 at 2 decimals scales to 1, which is odd, so it is a tie; 2.5 at 0 decimals scales to
    // 5, also a tie. A value so large that scaling overflows has no fraction and takes the plain
    // path.
    bool tie = std::isfinite(scaled) && std::fabs(std::fmod(scaled, 2.0)) == 1.0;
    if (!tie) {
        int length = snprintf(out, outMax, "%.*f", decimals, value);
        // snprintf returns the length the whole text needs, so a result of outMax or more means
        // the text was cut.
        return length > 0 && (size_t)length < outMax;
    }
    // A tie: the exact expansion, its final 5 dropped and a one carried into the rest.
    char exact[DBF_TEXT_MAX + 8];
    int length = snprintf(exact, sizeof exact, "%.*f", decimals + 1, value);
    if (length <= 0 || (size_t)length >= sizeof exact) return false;
    // With no decimals the point goes as well as the 5: "2.5" keeps only "2", which the carry
    // below turns into "3".
    int keep = decimals > 0 ? length - 1 : length - 2;  // characters kept
    int start = exact[0] == '-' ? 1 : 0;
    // One spare character in front for a carry out of the leading digit.
    char digits[DBF_TEXT_MAX + 10];
    digits[0] = '0';
    memcpy(digits + 1, exact, keep);
    char* text = digits + 1;
    int i = keep - 1;
    // Adds one to the last kept digit. A 9 turns to 0 and passes the carry on to the left, across
    // the point; the first other digit takes it and ends the loop.
    for (; i >= start; --i) {
        if (text[i] == '.') continue;
        if (text[i] != '9') {
            text[i]++;
            break;
        }
        text[i] = '0';
    }
    // Only reached when every kept digit was a 9. "-9.5" at 0 decimals has become "-0"; the sign
    // moves into the spare position and a 1 follows it, giving "-10".
    if (i < start) {
        // Carry out: insert a 1 behind the sign.
        memmove(digits, digits + 1, start);
        digits[start] = '1';
        text = digits;
        keep++;
    }
    if ((size_t)keep >= outMax) return false;
    memcpy(out, text, keep);
    out[keep] = '\0';
    return true;
}

}  // namespace

uint16_t DbfFieldText(const DbfField* field, const char* data, int32_t maxLen, char* out, int32_t* isNull) {
    int32_t localNull = 0;
    if (!isNull) isNull = &localNull;
    *isNull = 0;
    size_t width = field->FieldLength;
    switch (field->FieldType) {
    case 'C': {
        size_t i = 0;
        while (i < width && data[i] == ' ') ++i;
        // Only an all-blank field is NULL. Other text is delivered at full field width, with its
        // leading and trailing blanks.
        if (i == width) return DeliverNull(maxLen, out, isNull);
        return Deliver(data, width, maxLen, out);
    }
    case 'D': {
        if (width < 8) return DBF_BAD_VALUE;
        // The first character alone decides whether the date is NULL.
        if (data[0] == ' ') return DeliverNull(maxLen, out, isNull);
        int d[8];
        // The low four bits of an ASCII digit are its value ('7' is 0x37), and a blank counts as
        // 0.
        for (int i = 0; i < 8; ++i) d[i] = data[i] & 0x0F;
        char text[32];
        int length = snprintf(text, sizeof text, "%04d-%02d-%02d", d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3],
                              d[4] * 10 + d[5], d[6] * 10 + d[7]);
        return Deliver(text, (size_t)length, maxLen, out);
    }
    case 'F':
    case 'N': {
        size_t i = 0;
        while (i < width && data[i] == ' ') ++i;
        if (i == width) return DeliverNull(maxLen, out, isNull);
        // Only the blanks in front are skipped, which are the padding FormatNumber puts there.
        return Deliver(data + i, width - i, maxLen, out);
    }
    case 'L': {
        if (width < 1) return DBF_BAD_VALUE;
        int value = DbfLogicalValue(data[0]);
        if (value == -2) return DBF_BAD_VALUE;
        if (value == -1) return DeliverNull(maxLen, out, isNull);
        return Deliver(value ? "1" : "0", 1, maxLen, out);
    }
    case 'M':
        return DeliverNull(maxLen, out, isNull);
    default:
        return DBF_BAD_VALUE;
    }
}

uint16_t DbfFieldNumber(const DbfField* field, const char* data, double* out, int32_t* isNull) {
    int32_t localNull = 0;
    double localValue = 0.0;
    if (!isNull) isNull = &localNull;
    if (!out) out = &localValue;
    *isNull = 0;
    switch (field->FieldType) {
    case 'C':
    case 'F':
    case 'N': {
        const char* p = data;
        const char* end = data + field->FieldLength;
        p = DbfSkipBlanks(p, end);
        // The minus is taken off here and applied to the converted value afterwards.
        bool negative = p < end && *p == '-';
        if (negative) ++p;
        double value = 0.0;
        switch (PlatDecimalToDouble(p, (size_t)(end - p), &value)) {
        case PLAT_NUMBER_OK:
            *out = negative ? -value : value;
            return DBF_OK;
        case PLAT_NUMBER_EMPTY:  // blanks, a sign or a point alone
            *isNull = 1;
            *out = 0.0;
            return DBF_OK;
        default:
            // On a refusal *out is not set, while *isNull is already 0.
            return DBF_BAD_VALUE;
        }
    }
    case 'D':
        return DBF_BAD_VALUE;
    case 'L': {
        if (field->FieldLength < 1) return DBF_BAD_VALUE;
        int value = DbfLogicalValue(data[0]);
        if (value == -2) return DBF_BAD_VALUE;
        if (value == -1) {
            *isNull = 1;
            *out = 0.0;
        } else {
            *out = value;
        }
        return DBF_OK;
    }
    case 'M':
        *isNull = 1;
        *out = 0.0;
        return DBF_OK;
    default:
        return DBF_BAD_VALUE;
    }
}

uint16_t DbfGetText(DbfFileInfo* info, uint16_t field, int32_t offset, int32_t maxLen, char* out,
                    int32_t* isNull) {
    uint16_t result = DbfCheckValueAccess(info, field);
    if (result != DBF_OK) return result;
    // Field numbers start at 1, so the access check has to come before this subtraction.
    const DbfField* entry = &info->Fields[field - 1];
    return DbfFieldText(entry, entry->Data, maxLen, out, isNull);
}

uint16_t DbfGetNumber(DbfFileInfo* info, uint16_t field, double* out, int32_t* isNull) {
    uint16_t result = DbfCheckValueAccess(info, field);
    if (result != DBF_OK) return result;
    const DbfField* entry = &info->Fields[field - 1];
    return DbfFieldNumber(entry, entry->Data, out, isNull);
}

// Hands out a pointer to the field's own bytes, not a copy, so a later put to the same field shows
// through it. The length is the field width, blanks included. Unlike in the other getters, all
// three result pointers must be non-null.
uint16_t DbfGetStored(DbfFileInfo* info, uint16_t field, const char** bytes, int32_t* length, char* type) {
    uint16_t result = DbfCheckValueAccess(info, field);
    if (result != DBF_OK) return result;
    const DbfField* entry = &info->Fields[field - 1];
    *bytes = entry->Data;
    *length = entry->FieldLength;
    *type = entry->FieldType;
    return DBF_OK;
}

uint16_t DbfPutText(DbfFileInfo* info, uint16_t field, const char* text, int32_t length) {
    uint16_t result = DbfCheckValueAccess(info, field);
    if (result != DBF_OK) return result;
    if (!text) text = "";
    // A negative length means NUL-terminated text; a counted text still ends at an earlier NUL.
    size_t n = length < 0 ? strlen(text) : strnlen(text, (size_t)length);
    DbfField* entry = &info->Fields[field - 1];
    size_t width = entry->FieldLength;
    char* data = entry->Data;
    switch (entry->FieldType) {
    case 'C': {
        size_t copy = PlatAnsiWholeLength(text, n, width);  // longer text is cut at a whole character
        // Refused rather than stored with a character replaced when the record goes to the file.
        if (!PlatAnsiFitsOem(text, copy)) return DBF_NOT_IN_CODE_PAGE;
        memcpy(data, text, copy);
        // Pads the rest so that nothing of a longer earlier value remains.
        memset(data + copy, ' ', width - copy);
        break;
    }
    case 'D': {
        const char* t = text;
        // The length test comes first, so t[0] to t[9] are read only when ten characters exist.
        // "1998-07-04" is stored as "19980704".
        bool ok = width >= 8 && n == 10 && IsDigit(t[0]) && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]) &&
                  t[4] == '-' && (t[5] == '0' || t[5] == '1') && IsDigit(t[6]) && t[7] == '-' && t[8] >= '0' &&
                  t[8] <= '3' && IsDigit(t[9]) && (t[8] != '3' || t[9] <= '1');
        if (!ok) return DBF_BAD_VALUE;
        const char digits[8] = {t[0], t[1], t[2], t[3], t[5], t[6], t[8], t[9]};
        memcpy(data, digits, 8);
        memset(data + 8, ' ', width - 8);
        break;
    }
    case 'L': {
        if (width < 1 || n != 1) return DBF_BAD_VALUE;
        int value = DbfLogicalValue(text[0]);
        if (value == -2) return DBF_BAD_VALUE;
        // Whatever spelling was accepted, only '?', 'Y' or 'N' is stored.
        data[0] = value == -1 ? '?' : value ? 'Y' : 'N';
        break;
    }
    case 'F':
    case 'N':
        result = FormatNumber(entry, text, (int)n);
        if (result != DBF_OK) return result;
        break;
    case 'M':
        break;  // memo contents are not stored
    default:
        return DBF_BAD_VALUE;
    }
    // Reached only when the value was accepted; each refusal above returns before the record is
    // marked as changed.
    info->RecordDirty = 1;
    return DBF_OK;
}

uint16_t DbfPutBlank(DbfFileInfo* info, uint16_t field) {
    uint16_t result = DbfCheckValueAccess(info, field);
    if (result != DBF_OK) return result;
    DbfField* entry = &info->Fields[field - 1];
    // A memo field is refused here, although DbfPutText accepts one and leaves its data alone.
    if (entry->FieldType == 'M') return DBF_BAD_FIELD_DEF;
    memset(entry->Data, ' ', entry->FieldLength);
    info->RecordDirty = 1;
    return DBF_OK;
}

uint16_t DbfPutNumber(DbfFileInfo* info, uint16_t field, double value) {
    uint16_t result = DbfCheckValueAccess(info, field);
    if (result != DBF_OK) return result;
    const DbfField* entry = &info->Fields[field - 1];
    switch (entry->FieldType) {
    case 'F':
    case 'N': {
        // Infinity and NaN have no decimal digits to store.
        if (!std::isfinite(value)) return DBF_BAD_VALUE;
        char text[DBF_TEXT_MAX];
        // Rounding has to happen before the text reaches FormatNumber, which cuts surplus digits:
        // 0.125 at 2 decimals is stored as 0.13, not 0.12.
        if (!RoundedText(value, entry->FieldDecimals, text, sizeof text)) return DBF_BAD_VALUE;
        return DbfPutText(info, field, text, -1);
    }
    case 'L':
        if (std::isnan(value)) return DBF_BAD_VALUE;
        // The fraction is dropped before the test, so 0.5 and -0.9 store false, while 1.5 and -2
        // store true.
        return DbfPutText(info, field, std::trunc(value) != 0.0 ? "1" : "0", 1);
    case 'M':
        return DbfPutText(info, field, "", 0);
    default:
        // Character and date fields take no number, although DbfFieldNumber does read one from a
        // character field.
        return DBF_BAD_VALUE;
    }
}

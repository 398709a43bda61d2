// UTF-16 to and from UTF-8, whole characters only, for the Unicode entry points.
#include "convert/wide.h"

#include <cstring>

#include "convert/errors.h"

namespace {

// Takes the place of whatever cannot be decoded, so the conversions go on instead of failing. It
// counts as three bytes of UTF-8 or one unit of UTF-16.
const uint32_t REPLACEMENT = 0xFFFD;

// Decodes one character at text[*pos] (below length), advancing *pos; invalid bytes give
// REPLACEMENT and advance one byte.
uint32_t DecodeUtf8(const unsigned char* text, int64_t length, int64_t* pos) {
    unsigned char lead = text[*pos];
    int extra;
    uint32_t code;
    uint32_t minimum;
    if (lead < 0x80) {
        ++*pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms; they fall
        // to the last branch with stray continuation bytes and leads above 0xF4.
        extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++*pos;
        return REPLACEMENT;
    }
    // The sequence runs past the end. Just the lead is consumed, so a final E2 82 gives two
    // replacements, one for each byte.
    if (*pos + extra >= length) {
        ++*pos;
        return REPLACEMENT;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char next = text[*pos + i];
        if ((next & 0xC0) != 0x80) {
            ++*pos;
            return REPLACEMENT;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates (ED A0 80 decodes to
    // 0xD800) and codes past the Unicode range.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++*pos;
        return REPLACEMENT;
    }
    *pos += extra + 1;
    return code;
}

int Utf8Bytes(uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

// Writes exactly Utf8Bytes(code) bytes and no NUL; the caller checks the room first. U+20AC
// becomes E2 82 AC.
void EncodeUtf8(uint32_t code, char* out) {
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    switch (Utf8Bytes(code)) {
        case 1: o[0] = static_cast<unsigned char>(code); break;
        case 2:
            o[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        case 3:
            o[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            o[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
        default:
            o[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
            o[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            break;
    }
}

// Decodes one character of UTF-16 at text[*pos] (below length), advancing *pos.
uint32_t DecodeUtf16(const uint16_t* text, int64_t length, int64_t* pos) {
    uint32_t unit = text[(*pos)++];
    // A pair joins ten bits from each unit: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    // When no low surrogate follows, the next unit is not consumed and is decoded on its own in
    // the next call.
    if (unit >= 0xD800 && unit <= 0xDBFF && *pos < length) {
        uint32_t low = text[*pos];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++*pos;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) return REPLACEMENT;
    return unit;
}

}  // namespace

int64_t WideInputLength(const uint16_t* text, int64_t length) {
    if (text == nullptr) return 0;
    // Here -3 asks for counting up to the zero unit; other negative lengths count as empty.
    if (length == -3) {
        int64_t n = 0;
        while (text[n] != 0) ++n;
        return n;
    }
    return length < 0 ? 0 : length;
}

// Returns the bytes the whole text needs, without the NUL, whether or not they fit; a result of
// outMax or more means the output was cut.
int64_t WideToUtf8(const uint16_t* text, int64_t length, char* out, int64_t outMax) {
    int64_t needed = 0;
    int64_t written = 0;
    bool full = false;
    for (int64_t pos = 0; text != nullptr && pos < length;) {
        uint32_t code = DecodeUtf16(text, length, &pos);
        int n = Utf8Bytes(code);
        // The strict comparison keeps a byte for the NUL. Once a character fails to fit, full
        // stops all later ones, so none slips in after a gap: with outMax 4, "a", U+20AC, "b"
        // writes just "a" and returns 5.
        if (!full && out != nullptr && written + n < outMax) {
            EncodeUtf8(code, out + written);
            written += n;
        } else {
            full = true;
        }
        needed += n;
    }
    if (out != nullptr && outMax > 0) out[written] = '\0';
    return needed;
}

// Unlike WideToUtf8 it writes no terminator and may fill out to the last unit. It returns the
// units the whole text needs.
int64_t Utf8ToWide(const char* text, int64_t length, uint16_t* out, int64_t outMax) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    int64_t needed = 0;
    bool full = false;
    int64_t pos = 0;
    // The ASCII start of the text, which for most values is all of it, widens byte by byte.
    if (text != nullptr && out != nullptr) {
        int64_t limit = length < outMax ? length : outMax;
        // Eight bytes at a time, each group read whole before its units are written: a caller may
        // widen text that lies in the upper half of the output buffer itself.
        while (pos + 8 <= limit) {
            // With room for N units, text in the upper half starts at byte N. After a group the
            // output ends at byte 2 * pos + 16 and the unread text starts at N + pos + 8, which is
            // no earlier because pos + 8 <= N.
            unsigned char group[8];
            std::memcpy(group, bytes + pos, sizeof group);
            uint64_t word;
            std::memcpy(&word, group, sizeof word);
            // A high bit marks a byte that is not ASCII; the loop below still takes the ASCII
            // bytes before it.
            if ((word & 0x8080808080808080ULL) != 0) break;
            for (int k = 0; k < 8; ++k) out[pos + k] = group[k];
            pos += 8;
        }
        while (pos < limit && bytes[pos] < 0x80) {
            out[pos] = bytes[pos];
            ++pos;
        }
        needed = pos;
    }
    while (text != nullptr && pos < length) {
        uint32_t code = DecodeUtf8(bytes, length, &pos);
        int n = code >= 0x10000 ? 2 : 1;
        // needed also serves as the write index, which holds because nothing is skipped until full
        // is set.
        if (!full && out != nullptr && needed + n <= outMax) {
            if (n == 2) {
                out[needed] = static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10));
                out[needed + 1] = static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                out[needed] = static_cast<uint16_t>(code);
            }
        } else {
            full = true;
        }
        needed += n;
    }
    return needed;
}

int ReturnWideString(uint16_t* buffer, int64_t bufferUnits, int64_t* lengthOut, const char* text) {
    if (text == nullptr) text = "";
    int64_t bytes = 0;
    while (text[bytes] != '\0') ++bytes;
    // A first pass without output measures the full length, so lengthOut gets the untruncated
    // count of units, without the terminator.
    int64_t needed = Utf8ToWide(text, bytes, nullptr, 0);
    if (lengthOut != nullptr) *lengthOut = needed;
    if (buffer == nullptr) return ERR_NONE;
    if (bufferUnits < 1) return needed > 0 ? ERR_TRUNCATED : ERR_NONE;
    // Whole characters only: a surrogate pair that does not fit goes entirely.
    int64_t written = 0;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    for (int64_t pos = 0; pos < bytes;) {
        int64_t start = pos;
        uint32_t code = DecodeUtf8(b, bytes, &pos);
        int n = code >= 0x10000 ? 2 : 1;
        // One unit stays reserved for the terminator. With bufferUnits 2, a character needing a
        // surrogate pair is dropped and the buffer holds an empty string.
        if (written + n > bufferUnits - 1) {
            pos = start;
            break;
        }
        // Decoding the character's own bytes again gives the same result, and n units are exactly
        // enough for it.
        Utf8ToWide(text + start, pos - start, buffer + written, n);
        written += n;
    }
    buffer[written] = 0;
    return written < needed ? ERR_TRUNCATED : ERR_NONE;
}

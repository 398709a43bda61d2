// Code-page conversions: OEM and ANSI are one code page here, so those are the identity; UTF-16 goes to UTF-8;
// text is cut and stepped through between UTF-8 sequences.
#include "platform/platform.h"

void PlatOemToAnsi(char* text) {}
void PlatAnsiToOem(char* text) {}
void PlatOemToAnsiBuff(char* buffer, size_t length) {}
void PlatAnsiToOemBuff(char* buffer, size_t length) {}
bool PlatOemToAnsiMap(unsigned char* map) { return false; }
bool PlatOemIsAnsi() { return true; }

size_t PlatWideToAnsi(const uint16_t* text, size_t count, char* out, size_t outMax, bool* cut) {
    if (cut) *cut = false;
    if (!out || outMax == 0) {
        if (cut) *cut = count > 0;
        return 0;
    }
    size_t written = 0;
    size_t i = 0;
    while (i < count) {
        uint32_t code = text[i];
        size_t units = 1;
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // a lone surrogate is no character: the replacement character stands for it
        }
        unsigned char bytes[4];
        size_t length;
        if (code < 0x80) {
            bytes[0] = static_cast<unsigned char>(code);
            length = 1;
        } else if (code < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            length = 2;
        } else if (code < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            length = 4;
        }
        if (written + length > outMax - 1) break;  // never split a character
        for (size_t k = 0; k < length; ++k) out[written++] = static_cast<char>(bytes[k]);
        i += units;
    }
    out[written] = '\0';
    if (cut) *cut = i < count;
    return written;
}

size_t PlatAnsiWholeLength(const char* text, size_t length, size_t maximum) {
    if (length <= maximum) return length;
    // Find the start of the sequence holding the first byte past the cut (at most three trail
    // bytes back); cut before it when its lead byte says it reaches past the cut.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t start = maximum;
    while (start > 0 && maximum - start < 3 && (bytes[start] & 0xC0) == 0x80) --start;
    unsigned char lead = bytes[start];
    size_t sequence = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (start < maximum && start + sequence > maximum) return start;
    return maximum;
}

// A well-formed sequence: its lead byte's length, each trail byte 80..BF, and none of the overlong
// forms, surrogates or code points past 10FFFF (the second byte's narrower ranges).
size_t PlatCharLength(const char* text, size_t length) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = b[0];
    size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0xC2 || lead > 0xF4) return 1;
    if (lead < 0xE0) {
        need = 2;
    } else if (lead < 0xF0) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else {
        need = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length < need || b[1] < low || b[1] > high) return 1;
    for (size_t i = 2; i < need; ++i)
        if ((b[i] & 0xC0) != 0x80) return 1;
    return need;
}

bool PlatAnsiFitsOem(const char* text, size_t length) { return true; }

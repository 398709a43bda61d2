// Code-page conversions: OEM to ANSI and back in place, UTF-16 to the ANSI code page, and cutting ANSI text at a whole character.
#include "platform/platform.h"

#include <windows.h>

void PlatOemToAnsi(char* text) {
    if (text) OemToCharA(text, text);
}

void PlatAnsiToOem(char* text) {
    if (text) CharToOemA(text, text);
}

void PlatOemToAnsiBuff(char* buffer, size_t length) {
    if (buffer && length > 0) OemToCharBuffA(buffer, buffer, static_cast<DWORD>(length));
}

void PlatAnsiToOemBuff(char* buffer, size_t length) {
    if (buffer && length > 0) CharToOemBuffA(buffer, buffer, static_cast<DWORD>(length));
}

// Between single-byte code pages every byte converts on its own, so converting the 256 bytes once
// gives the whole conversion; a double-byte code page pairs bytes and has no such map.
bool PlatOemToAnsiMap(unsigned char* map) {
    CPINFO oem, ansi;
    if (!map || !GetCPInfo(CP_OEMCP, &oem) || !GetCPInfo(CP_ACP, &ansi) || oem.MaxCharSize != 1 ||
        ansi.MaxCharSize != 1)
        return false;
    for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
    if (!OemToCharBuffA(reinterpret_cast<char*>(map), reinterpret_cast<char*>(map), 256)) return false;
    return map[0] == 0;
}

// Converts one character (one unit, or a surrogate pair) at a time, so that a
// character whose bytes do not fit is left out whole.
size_t PlatWideToAnsi(const uint16_t* text, size_t count, char* out, size_t outMax, bool* cut) {
    if (cut) *cut = false;
    if (!out || outMax == 0) {
        if (cut) *cut = count > 0;
        return 0;
    }
    size_t written = 0;
    size_t i = 0;
    while (i < count) {
        int units = 1;
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            units = 2;
        }
        char bytes[8];
        int length = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(text + i), units, bytes,
                                         sizeof bytes, nullptr, nullptr);
        if (length <= 0) {
            bytes[0] = '?';
            length = 1;
        }
        if (written + static_cast<size_t>(length) > outMax - 1) break;
        for (int k = 0; k < length; ++k) out[written++] = bytes[k];
        i += static_cast<size_t>(units);
    }
    out[written] = '\0';
    if (cut) *cut = i < count;
    return written;
}

size_t PlatAnsiWholeLength(const char* text, size_t length, size_t maximum) {
    if (length <= maximum) return length;
    // A lead byte and its trail byte are one character; walk from the start, since a trail byte
    // can look like a lead byte.
    size_t position = 0;
    while (position < maximum) {
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[position])) && position + 1 < length ? 2 : 1;
        if (position + step > maximum) break;
        position += step;
    }
    return position;
}

// Code-page conversions: OEM to ANSI and back in place, UTF-16 to ANSI, ANSI text by whole characters, OEM's room for a text.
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

// The conversions go through the system's two code pages, whichever they are.
bool PlatOemIsAnsi() {
    return false;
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

size_t PlatCharLength(const char* text, size_t length) {
    return IsDBCSLeadByte(static_cast<BYTE>(text[0])) && length > 1 ? 2 : 1;
}

// The text through UTF-16 into the OEM code page with no best-fit mapping: a character the page
// lacks comes out as the default character, and the conversion says so.
bool PlatAnsiFitsOem(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i == length) return true;  // ASCII is the same in every code page
    if (length > 0x10000) return false;
    WCHAR stack[512];
    char stackOut[1024];
    int count = static_cast<int>(length);
    int wide = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    if (wide <= 0) return false;
    WCHAR* buffer = wide <= 512 ? stack : static_cast<WCHAR*>(PlatAlloc(static_cast<size_t>(wide) * sizeof(WCHAR)));
    char* out = wide <= 512 ? stackOut : static_cast<char*>(PlatAlloc(static_cast<size_t>(wide) * 2));
    bool fits = false;
    if (buffer && out && MultiByteToWideChar(CP_ACP, 0, text, count, buffer, wide) == wide) {
        BOOL usedDefault = FALSE;
        int written = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, buffer, wide, out, wide * 2, nullptr,
                                          &usedDefault);
        fits = written > 0 && !usedDefault;
    }
    if (buffer && buffer != stack) PlatFree(buffer);
    if (out && out != stackOut) PlatFree(out);
    return fits;
}

// The two string collations: case-sensitive (letters alphabetical, lower before upper) and case-insensitive.
#include "platform/platform.h"

#include <cstring>

namespace {

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares byte by byte after folding ASCII letters to lower case. A letter
// therefore sits where its lower-case form sits in byte order: after the
// digits, '[', '_' and '`', before '{', '|', '}', '~' and bytes above 0x7F.
int CompareFolded(const unsigned char* a, const unsigned char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = FoldCase(*a);
        unsigned char cb = FoldCase(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

}  // namespace

// Two levels, like a dictionary: the strings are first compared without
// regard to case; only when they are equal that way does the first letter that
// differs in case decide, lower case first. So "apple" < "Apple" < "apricot".
int PlatCompare(const char* a, const char* b) {
    const unsigned char* ua = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
    int primary = CompareFolded(ua, ub);
    if (primary != 0) return primary;
    for (; *ua; ++ua, ++ub) {
        if (*ua != *ub) return (*ua >= 'a') ? -1 : 1;  // the same letter: lower case first
    }
    return 0;
}

int PlatCompareNoCase(const char* a, const char* b) {
    return CompareFolded(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b));
}

// The folded bytes, a 0 (the end ranks below any byte), then one bit per byte, set for an upper-case
// letter, eight to a byte from the top, without the zero bytes at the end: with the folded texts
// equal, the first letter that differs in case decides, lower case first, as in PlatCompare (a
// bit string that ends first has only zeros after, so it ranks first as it should).
bool PlatCollationKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength) {
    size_t caseBytes = (length + 7) / 8;
    if (length + 1 + caseBytes > outMax) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char* cases = out + length + 1;
    for (size_t i = 0; i < caseBytes; ++i) cases[i] = 0;
    size_t used = 0;
    size_t i = 0;
    // Eight bytes at a time: each byte's high bit marks an upper-case ASCII letter (its low seven
    // bits at least 'A' and below '['; bytes above 127 excluded), adding that bit shifted to 0x20
    // folds it, and the multiplication gathers the eight marks into one byte, the first byte on top.
    for (; i + 8 <= length; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        uint64_t low = x & 0x7F7F7F7F7F7F7F7FULL;
        uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3FULL;
        uint64_t pastZ = low + 0x2525252525252525ULL;
        uint64_t upper = atLeastA & ~pastZ & ~x & 0x8080808080808080ULL;
        uint64_t folded = x + (upper >> 2);
        std::memcpy(out + i, &folded, 8);
        unsigned char bits = static_cast<unsigned char>(((upper >> 7) * 0x8040201008040201ULL) >> 56);
        cases[i / 8] = bits;
        if (bits) used = i / 8 + 1;
    }
    for (; i < length; ++i) {
        unsigned char c = p[i];
        if (static_cast<unsigned char>(c - 'A') < 26) {
            c = static_cast<unsigned char>(c + 32);
            cases[i / 8] = static_cast<unsigned char>(cases[i / 8] | (0x80 >> (i % 8)));
            used = i / 8 + 1;
        }
        out[i] = c;
    }
    out[length] = 0;
    *keyLength = length + 1 + used;
    return true;
}

// Only identical texts compare equal: every difference of bytes orders them.
bool PlatCompareEqualIsBinary() {
    return true;
}

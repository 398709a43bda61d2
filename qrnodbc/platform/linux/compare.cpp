// The two string collations: case-sensitive (letters alphabetical, lower before upper) and case-insensitive.
#include "platform/platform.h"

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
// letter, eight to a byte from the top: with the folded texts equal, the first letter that differs
// in case decides, lower case first, as in PlatCompare.
bool PlatCollationKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength) {
    size_t total = length + 1 + (length + 7) / 8;
    if (total > outMax) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char* cases = out + length + 1;
    for (size_t i = 0; i < (length + 7) / 8; ++i) cases[i] = 0;
    for (size_t i = 0; i < length; ++i) {
        out[i] = FoldCase(p[i]);
        if (p[i] >= 'A' && p[i] <= 'Z') cases[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    }
    out[length] = 0;
    *keyLength = total;
    return true;
}

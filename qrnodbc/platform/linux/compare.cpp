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

// The ASCII-folded bytes of the first 16 characters, big-endian, zeros after the end: the
// first level of PlatCompare on those bytes, since the end of a string ranks below any byte.
bool PlatCompareKey(const char* text, uint64_t key[2]) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int word = 0; word < 2; ++word) {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value <<= 8;
            if (*p) value |= FoldCase(*p++);
        }
        key[word] = value;
    }
    return true;
}

// PlatCompare calls two strings equal only when their bytes are equal: the bytes are the key.
bool PlatEqualityKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength) {
    if (length > outMax) return false;
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
    *keyLength = length;
    return true;
}

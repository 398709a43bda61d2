// The two string collations of the user locale: lstrcmpA and lstrcmpiA, and keys that order and match as lstrcmpA does.
#include "platform/platform.h"

#include <windows.h>

namespace {

// Room for the sort key of any text the driver compares (at most 255 characters in a field or parameter).
const int SORTKEY_MAX = 4096;

// The collation's sort key of text (counted, or NUL-terminated when length is -1): byte strings
// that compare as lstrcmpA compares the texts. The key's length, NUL included, or 0 on failure.
int SortKey(const char* text, int length, unsigned char* out, int outMax) {
    if (length == 0) {
        text = "";
        length = -1;
    }
    return LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, text, length, reinterpret_cast<char*>(out), outMax);
}

}  // namespace

int PlatCompare(const char* a, const char* b) {
    return lstrcmpA(a, b);
}

int PlatCompareNoCase(const char* a, const char* b) {
    return lstrcmpiA(a, b);
}

// The first 16 bytes of the sort key, big-endian, zeros after its end: sort keys compare byte by
// byte, so their prefixes order the strings wherever they differ.
bool PlatCompareKey(const char* text, uint64_t key[2]) {
    unsigned char sortKey[SORTKEY_MAX];
    int length = SortKey(text, -1, sortKey, SORTKEY_MAX);
    key[0] = 0;
    key[1] = 0;
    if (length <= 0) return false;
    for (int i = 0; i < 16; ++i) {
        uint64_t byte = i < length ? sortKey[i] : 0;
        key[i / 8] |= byte << (8 * (7 - i % 8));
    }
    return true;
}

// Texts that lstrcmpA calls equal have equal sort keys.
bool PlatEqualityKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength) {
    if (length > SORTKEY_MAX) return false;
    int max = outMax > SORTKEY_MAX ? SORTKEY_MAX : static_cast<int>(outMax);
    int written = SortKey(text, static_cast<int>(length), out, max);
    if (written <= 0) return false;
    *keyLength = static_cast<size_t>(written);
    return true;
}

// The two string collations of the user locale, lstrcmpA and lstrcmpiA, and keys that order as lstrcmpA does.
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

// The sort key: compared byte by byte it orders the texts as lstrcmpA does.
bool PlatCollationKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength) {
    if (length > SORTKEY_MAX) return false;
    int max = outMax > SORTKEY_MAX ? SORTKEY_MAX : static_cast<int>(outMax);
    int written = SortKey(text, static_cast<int>(length), out, max);
    if (written <= 0) return false;
    *keyLength = static_cast<size_t>(written);
    return true;
}

// The system collation may weigh different texts alike.
bool PlatCompareEqualIsBinary() {
    return false;
}

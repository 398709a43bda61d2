// The two string collations of the user locale: lstrcmpA and lstrcmpiA.
#include "platform/platform.h"

#include <windows.h>

int PlatCompare(const char* a, const char* b) {
    return lstrcmpA(a, b);
}

int PlatCompareNoCase(const char* a, const char* b) {
    return lstrcmpiA(a, b);
}

// The locale collation has no cheap prefix key: every string ties, and lstrcmpA decides.
void PlatCompareKey(const char*, uint64_t key[2]) {
    key[0] = 0;
    key[1] = 0;
}

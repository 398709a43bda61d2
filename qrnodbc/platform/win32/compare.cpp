// The two string collations of the user locale: lstrcmpA and lstrcmpiA.
#include "platform/platform.h"

#include <windows.h>

int PlatCompare(const char* a, const char* b) {
    return lstrcmpA(a, b);
}

int PlatCompareNoCase(const char* a, const char* b) {
    return lstrcmpiA(a, b);
}

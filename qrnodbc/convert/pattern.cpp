// LIKE-style pattern matching over characters: "%" matches any run of them, "_" exactly one; no escape character.
#include "convert/convert.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// Two whole characters; with caseSensitive 0 an ASCII letter also matches its other case.
bool SameChar(const char* p, size_t pLength, const char* t, size_t tLength, int caseSensitive) {
    if (pLength != tLength) return false;
    if (std::memcmp(p, t, pLength) == 0) return true;
    if (caseSensitive != 0 || pLength != 1) return false;
    // Only ASCII letters fold; other bytes must be equal.
    if (*p >= 'a' && *p <= 'z') return *t == *p - 'a' + 'A';
    if (*p >= 'A' && *p <= 'Z') return *t == *p - 'A' + 'a';
    return false;
}

}  // namespace

int MatchPattern(const char* text, SQLLEN textLength, const char* pattern, SQLLEN patternLength,
                 int caseSensitive) {
    for (;;) {
        if (textLength == SQL_NTS)
            textLength = text != nullptr ? static_cast<SQLLEN>(std::strlen(text)) : 0;
        else if (patternLength == SQL_NTS)
            patternLength = pattern != nullptr ? static_cast<SQLLEN>(std::strlen(pattern)) : 0;
        else if (textLength == SQL_NULL_DATA)
            textLength = 0;
        else if (patternLength == SQL_NULL_DATA)
            patternLength = 0;
        else if (textLength < 0 || patternLength < 0)
            return 0;
        else
            break;
    }

    // Matching with backtracking to the last "%" only: the same answer as trying every split of
    // the text at every "%", without the exponential time that takes on patterns like "%a%a%a%b".
    // Both sides advance a whole character at a time (one to four bytes of UTF-8, one or two of a
    // double-byte code page), so no match starts or ends inside a character, and a trail byte
    // that looks like "_" or a letter is never taken for one.
    SQLLEN t = 0, p = 0;
    SQLLEN starP = -1, starT = 0;
    auto step = [](const char* at, SQLLEN left) {
        return left > 0 ? static_cast<SQLLEN>(PlatCharLength(at, static_cast<size_t>(left))) : 0;
    };
    while (t < textLength) {
        SQLLEN tStep = step(text + t, textLength - t);
        SQLLEN pStep = step(pattern + p, patternLength - p);
        if (pStep == 1 && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (pStep > 0 && ((pStep == 1 && pattern[p] == '_') ||
                                 SameChar(pattern + p, static_cast<size_t>(pStep), text + t,
                                          static_cast<size_t>(tStep), caseSensitive))) {
            p += pStep;
            t += tStep;
        } else if (starP >= 0) {
            p = starP + 1;
            starT += step(text + starT, textLength - starT);
            t = starT;
        } else {
            return 0;
        }
    }
    while (p < patternLength && pattern[p] == '%') ++p;
    return p == patternLength ? 1 : 0;
}

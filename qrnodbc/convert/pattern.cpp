// LIKE-style pattern matching: "%" matches any run of bytes, "_" exactly one; no escape character.
#include "convert/convert.h"

#include <cstring>

namespace {

bool SameChar(char p, char t, int caseSensitive) {
    if (p == t) return true;
    if (caseSensitive != 0) return false;
    // Only ASCII letters fold; other bytes must be equal.
    if (p >= 'a' && p <= 'z') return t == p - 'a' + 'A';
    if (p >= 'A' && p <= 'Z') return t == p - 'A' + 'a';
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
    SQLLEN t = 0, p = 0;
    SQLLEN starP = -1, starT = 0;
    while (t < textLength) {
        if (p < patternLength && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (p < patternLength && (pattern[p] == '_' || SameChar(pattern[p], text[t], caseSensitive))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return 0;
        }
    }
    while (p < patternLength && pattern[p] == '%') ++p;
    return p == patternLength ? 1 : 0;
}

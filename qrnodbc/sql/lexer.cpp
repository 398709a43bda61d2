// SQL lexer: token rules, reserved words and the expect operations.
#include "sql/lexer.h"

#include <cstring>

#include "convert/errors.h"
#include "platform/decimal.h"
#include "platform/platform.h"

// Cuts SQL text into tokens one at a time; the caller holds the whole reading state, a pointer and
// a count of characters left. GetToken skips blanks, picks a rule by the first character and moves
// the position only when it succeeds. The expect operations call it, check the kind and text of
// the token and turn a mismatch into ERR_SYNTAX. They do not step back over a token that did not
// match, so a caller with an alternative to try must save the position first. The table ends with
// a null pointer, which stops the search.
static const char* const ReservedWords[] = {
    "ALL",    "AND",  "ASC",   "BY",     "CREATE", "DELETE", "DESC", "DISTINCT", "DROP",
    "FROM",   "INSERT", "INTO", "IS",    "LIKE",   "NOT",    "NULL", "OR",       "ORDER",
    "SELECT", "SET",  "TABLE", "UPDATE", "USER",   "VALUES", "WHERE", nullptr};

static bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Characters that end a bare word. A ';' also ends one (it is a word of its own), so that
// "FROM t;" reads the table t followed by the word ';'.
static bool EndsWord(char c) {
    return c == '\0' || IsBlank(c) || std::strchr("()*+,-./<=>?;", c) != nullptr;
}

static bool IsReserved(const char* word) {
    for (int i = 0; ReservedWords[i]; ++i)
        if (PlatCompareNoCase(word, ReservedWords[i]) == 0) return true;
    return false;
}

// On a return of 0 the caller's position is untouched, *kind is still TOKEN_END and token may lack
// its NUL, so test the result before using either.
int GetToken(const char** posRef, int32_t* leftRef, char* token, int* kind) {
    const char* pos = *posRef;
    int32_t left = *leftRef;
    while (left > 0 && IsBlank(*pos)) {
        ++pos;
        --left;
    }
    token[0] = '\0';
    *kind = TOKEN_END;
    if (left <= 0 || *pos == '\0') {
        *posRef = pos;
        *leftRef = left < 0 ? 0 : left;
        return 1;
    }

    int length = 0;
    char first = *pos;
    // strchr would also match the NUL that ends its list, but a NUL character has already been
    // taken as the end of the text above.
    if (std::strchr("()*+,-/=?", first)) {
        token[length++] = first;
        ++pos;
        --left;
        *kind = TOKEN_PUNCT;
    } else if (first == '<' || first == '>') {
        token[length++] = first;
        ++pos;
        --left;
        if (left > 0 && (*pos == '=' || (first == '<' && *pos == '>'))) {
            token[length++] = *pos;
            ++pos;
            --left;
        }
        *kind = TOKEN_PUNCT;
    } else if (IsDigit(first) || (first == '.' && left > 1 && IsDigit(pos[1]))) {
        // Dots are taken without counting them, so 1.2.3 is one token and the expect operations
        // judge it. An exponent is not taken: 1e5 gives the number 1 and then the word e5.
        while (left > 0 && (IsDigit(*pos) || *pos == '.')) {
            if (length == TOKEN_BUFFER_SIZE - 1) return 0;
            token[length++] = *pos;
            ++pos;
            --left;
        }
        *kind = TOKEN_NUMBER;
    } else if (first == '.') {
        token[length++] = first;
        ++pos;
        --left;
        *kind = TOKEN_PUNCT;
    } else if (first == '\'' || first == '"') {
        // A quoted literal or name; only a literal doubles its quote to hold one.
        ++pos;
        --left;
        for (;;) {
            if (left <= 0 || *pos == '\0') return 0;
            if (*pos == first) {
                ++pos;
                --left;
                // In 'it''s' the quote after t is followed by another, so the loop goes on and
                // stores that second one, giving it's. A quote followed by anything else, or by
                // the end of the text, closes the literal.
                if (first == '"' || left <= 0 || *pos != '\'') break;
            }
            if (length == TOKEN_BUFFER_SIZE - 1) return 0;
            token[length++] = *pos;
            ++pos;
            --left;
        }
        *kind = first == '"' ? TOKEN_IDENT : TOKEN_STRING;
    } else {
        // The first character is taken untested, so a word is never empty and a ';' stands as a
        // word of one character.
        do {
            if (length == TOKEN_BUFFER_SIZE - 1) return 0;
            token[length++] = *pos;
            ++pos;
            --left;
        } while (left > 0 && !EndsWord(*pos) && first != ';');
        token[length] = '\0';
        *kind = IsReserved(token) ? TOKEN_KEYWORD : TOKEN_IDENT;
    }
    token[length] = '\0';
    *posRef = pos;
    *leftRef = left;
    return 1;
}

int ExpectPunct(const char** pos, int32_t* left, char* token, const char* expected) {
    int kind;
    if (!GetToken(pos, left, token, &kind) || kind != TOKEN_PUNCT) return ERR_SYNTAX;
    if (expected && std::strcmp(token, expected) != 0) return ERR_SYNTAX;
    return ERR_NONE;
}

int ExpectKeyword(const char** pos, int32_t* left, char* token, const char* expected) {
    int kind;
    if (!GetToken(pos, left, token, &kind) || kind != TOKEN_KEYWORD) return ERR_SYNTAX;
    if (expected && PlatCompareNoCase(token, expected) != 0) return ERR_SYNTAX;
    return ERR_NONE;
}

// The text is stored only once the kind has matched, so a token of the wrong kind adds nothing to
// the tree.
static int ExpectStored(ParseTree** tree, const char** pos, int32_t* left, char* token, int wanted,
                        int32_t* offset) {
    int kind;
    if (!GetToken(pos, left, token, &kind) || kind != wanted) return ERR_SYNTAX;
    *offset = TreeStoreString(tree, token);
    return *offset < 0 ? ERR_MEMORY : ERR_NONE;
}

int ExpectIdentifier(ParseTree** tree, const char** pos, int32_t* left, char* token, int32_t* offset) {
    return ExpectStored(tree, pos, left, token, TOKEN_IDENT, offset);
}

int ExpectString(ParseTree** tree, const char** pos, int32_t* left, char* token, int32_t* offset) {
    return ExpectStored(tree, pos, left, token, TOKEN_STRING, offset);
}

int ExpectUnsigned(const char** pos, int32_t* left, char* token, uint32_t* value) {
    int kind;
    if (!GetToken(pos, left, token, &kind) || kind != TOKEN_NUMBER) return ERR_SYNTAX;
    uint32_t result = 0;
    for (const char* c = token; *c; ++c) {
        if (!IsDigit(*c)) return ERR_SYNTAX;
        result = result * 10u + static_cast<uint32_t>(*c - '0');
    }
    *value = result;
    return ERR_NONE;
}

int ExpectNumber(const char** pos, int32_t* left, char* token, double* value) {
    int kind;
    if (!GetToken(pos, left, token, &kind)) return ERR_SYNTAX;
    bool negative = false;
    // The sign is a token of its own, so blanks may stand between it and the digits; a second sign
    // fails the kind test below.
    if (kind == TOKEN_PUNCT && (std::strcmp(token, "-") == 0 || std::strcmp(token, "+") == 0)) {
        negative = token[0] == '-';
        if (!GetToken(pos, left, token, &kind)) return ERR_SYNTAX;
    }
    if (kind != TOKEN_NUMBER) return ERR_SYNTAX;
    // Read like the numbers of the table files, so a literal equals a stored value of its text.
    double result = 0.0;
    if (PlatDecimalToDouble(token, std::strlen(token), &result) != PLAT_NUMBER_OK) return ERR_SYNTAX;
    *value = negative ? -result : result;
    return ERR_NONE;
}

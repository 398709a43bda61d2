// SQL lexer: cuts statement text into tokens, and the expect operations the parser reads tokens with.
#ifndef QRN_SQL_LEXER_H
#define QRN_SQL_LEXER_H

#include <cstdint>

#include "sql/tree.h"

// Token kinds.
enum {
    TOKEN_END = 0,      // end of the text, or a NUL character
    TOKEN_PUNCT = 1,    // ( ) * + , - / = ? . < <= <> > >=
    TOKEN_NUMBER = 2,   // digits and dots, no sign
    TOKEN_STRING = 3,   // single-quoted literal; the text is its content
    TOKEN_IDENT = 4,    // a word that is not reserved, or a double-quoted name
    TOKEN_KEYWORD = 5   // a reserved word
};

// Size of a token buffer: 255 characters and a NUL.
enum { TOKEN_BUFFER_SIZE = 256 };

// Reads one token at *pos (with *left characters left) into token; advances both.
// Returns 1 when a token was read, 0 on a lexical failure (over-long or unterminated token).
int GetToken(const char** pos, int32_t* left, char* token, int* kind);

// Each returns an error code: 0, ERR_SYNTAX, or ERR_MEMORY for a failed string store.
// The next token must be punctuation, equal to `expected` when that is given.
int ExpectPunct(const char** pos, int32_t* left, char* token, const char* expected);
// The next token must be a reserved word, equal to `expected` (any case) when given; it stays in token.
int ExpectKeyword(const char** pos, int32_t* left, char* token, const char* expected);
// The next token must be an identifier; it is stored in the tree and its offset returned.
int ExpectIdentifier(ParseTree** tree, const char** pos, int32_t* left, char* token, int32_t* offset);
// The next token must be a string literal; it is stored in the tree and its offset returned.
int ExpectString(ParseTree** tree, const char** pos, int32_t* left, char* token, int32_t* offset);
// The next token must be a number of digits only.
int ExpectUnsigned(const char** pos, int32_t* left, char* token, uint32_t* value);
// An optional sign, then a number.
int ExpectNumber(const char** pos, int32_t* left, char* token, double* value);

#endif

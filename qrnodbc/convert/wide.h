// UTF-16 text across the ODBC boundary: conversion from and to the driver's UTF-8 text.
#ifndef QRN_CONVERT_WIDE_H
#define QRN_CONVERT_WIDE_H

#include <cstdint>

// Units of a UTF-16 input string: length -3 (SQL_NTS) means up to the NUL; a null text or any
// other negative length gives 0.
int64_t WideInputLength(const uint16_t* text, int64_t length);

// Converts `length` units of UTF-16 into UTF-8 at out (room for outMax bytes, a NUL included);
// an unpaired surrogate becomes U+FFFD. Returns the bytes the whole text needs, without the NUL;
// out receives as many whole characters as fit, then a NUL (when outMax > 0).
int64_t WideToUtf8(const uint16_t* text, int64_t length, char* out, int64_t outMax);

// Converts `length` bytes of UTF-8 into UTF-16 at out (room for outMax units); a byte that starts
// no valid sequence becomes U+FFFD, characters outside the BMP a surrogate pair. Returns the
// units the whole text needs. Nothing is written when out is null.
int64_t Utf8ToWide(const char* text, int64_t length, uint16_t* out, int64_t outMax);

// Returns UTF-8 text as UTF-16 into an application buffer of bufferUnits units: *lengthOut (if
// given) receives the full length in units; text that does not fit is cut after the last whole
// character that leaves room for the NUL, and the result is 2 (truncated), else 0.
int ReturnWideString(uint16_t* buffer, int64_t bufferUnits, int64_t* lengthOut, const char* text);

#endif

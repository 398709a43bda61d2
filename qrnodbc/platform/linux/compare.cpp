// The two string collations: case-sensitive (the Unicode root collation, exact ties) and case-insensitive.
//
// The case-sensitive order is the root collation's at the tertiary strength (letters with their base
// letters, lower case before upper case for one letter) of the texts without their trailing blanks:
// fields are padded with blanks to a width in bytes, which leaves a text of multi-byte characters
// fewer blanks. Texts made only of simple characters (one primary byte, the common secondary
// weight: ASCII letters, digits and the blank) weigh alike only when they are identical but for
// those blanks, and then fewer blanks rank first. Other texts the collation weighs alike are told
// apart so that only identical texts are equal: a simple text ranks first, others by their bytes.
// A collation key is the collator's sort key, which ends in its only 0 byte, then for a simple
// text the count of its trailing blanks in two bytes (below FF00), for any other text FF and the
// text's bytes: so keys compare as the texts.
//
// Simple texts are compared and given keys here without the collator: their keys are written as
// the collator writes them, byte for byte, which the collator's own keys of a set of probe texts
// confirm before this path is used at all.
#include "platform/platform.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstring>

namespace {

// How the collator's sort keys write a run of common weights (one byte per run, or more for long
// runs): secondary and tertiary (without case bits) levels.
enum {
    KEY_LEVEL_SEPARATOR = 0x01,
    KEY_MERGE_SEPARATOR = 0x02,
    KEY_COMMON = 0x05,
    KEY_SEC_MIDDLE = 0x25,
    KEY_SEC_MAX_COUNT = 0x21,
    KEY_TER_MIDDLE = 0x65,
    KEY_TER_HIGH = 0xC5,
    KEY_TER_MAX_COUNT = 0x61
};

// The first byte of the part of a key that tells apart texts the collation weighs alike, for a
// text that is not simple.
const unsigned char KEY_BYTES_MARK = 0xFF;

// Texts up to this many UTF-16 units convert on the stack; longer ones in a block of their own.
const int32_t WIDE_STACK = 1024;

struct RootCollation {
    UCollator* Collator = nullptr;
    unsigned char Primary[256];    // of a simple character; 0 = the byte is no simple character
    unsigned char Tertiary[256];   // KEY_COMMON, or the single byte above the common range

    bool Fast = false;             // the keys written here agreed with the collator's (else no character is simple)

    RootCollation();
    ~RootCollation() {
        if (Collator) ucol_close(Collator);
    }
    bool Simple(const unsigned char* text, size_t length) const;
};

// The collator, opened once and only read afterwards.
const RootCollation& Root() {
    static RootCollation root;
    return root;
}

// Room that the key of a simple text of length bytes may take: a primary byte, at most one tertiary
// byte and one byte of a run per character, the separators and the end.
size_t SimpleKeyMax(size_t length) {
    return 3 * length + 4;
}

// A run of `count` common weights (count > 0) before a greater weight (beforeHigher) or before
// the end of its level.
unsigned char* PutCommonRun(unsigned char* out, size_t count, size_t maxCount, unsigned char middle, unsigned char high,
                            bool beforeHigher) {
    --count;
    while (count >= maxCount) {
        *out++ = middle;
        count -= maxCount;
    }
    *out++ = static_cast<unsigned char>(beforeHigher ? high - count : KEY_COMMON + count);
    return out;
}

// Writes the collator's sort key of text when every character of it is simple, into out (room for
// SimpleKeyMax(length) bytes), without the collator: its length, or 0 when a character is not simple.
size_t SimpleKey(const RootCollation& root, const unsigned char* text, size_t length, unsigned char* out) {
    // One pass: the primary bytes go to the front, the tertiary ones behind the secondary level,
    // whose length the text's length fixes (every secondary weight is the common one).
    size_t secondaryLength = length > 0 ? (length - 1) / KEY_SEC_MAX_COUNT + 1 : 0;
    unsigned char* o = out + length + 2 + secondaryLength;
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = text[i];
        unsigned char p = root.Primary[c];
        if (p == 0) return 0;
        out[i] = p;
        unsigned char t = root.Tertiary[c];
        if (t == KEY_COMMON) {
            ++run;
            continue;
        }
        if (run > 0) o = PutCommonRun(o, run, KEY_TER_MAX_COUNT, KEY_TER_MIDDLE, KEY_TER_HIGH, true);
        run = 0;
        *o++ = t;
    }
    if (run > 0) o = PutCommonRun(o, run, KEY_TER_MAX_COUNT, KEY_TER_MIDDLE, KEY_TER_HIGH, false);
    *o++ = 0;
    unsigned char* secondary = out + length;
    *secondary++ = KEY_LEVEL_SEPARATOR;
    if (length > 0) secondary = PutCommonRun(secondary, length, KEY_SEC_MAX_COUNT, KEY_SEC_MIDDLE, 0, false);
    *secondary = KEY_LEVEL_SEPARATOR;
    return static_cast<size_t>(o - out);
}

// UTF-8 to UTF-16, a replacement character for each ill-formed sequence. Null when it fails.
UChar* ToWide(const char* text, int32_t length, UChar* stack, int32_t* wideLength) {
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(stack, WIDE_STACK, wideLength, text, length, 0xFFFD, nullptr, &status);
    if (U_SUCCESS(status)) return stack;
    if (status != U_BUFFER_OVERFLOW_ERROR) return nullptr;
    UChar* wide = static_cast<UChar*>(PlatAlloc((static_cast<size_t>(*wideLength) + 1) * sizeof(UChar)));
    if (!wide) return nullptr;
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide, *wideLength + 1, wideLength, text, length, 0xFFFD, nullptr, &status);
    if (U_SUCCESS(status)) return wide;
    PlatFree(wide);
    return nullptr;
}

// The collator's sort key of a text, NUL included; 0 when it cannot be had, more than outMax when
// it does not fit.
size_t CollatorKey(const RootCollation& root, const char* text, size_t length, unsigned char* out, size_t outMax) {
    UChar stack[WIDE_STACK];
    int32_t wideLength = 0;
    UChar* wide = ToWide(text, static_cast<int32_t>(length), stack, &wideLength);
    if (!wide) return 0;
    int32_t max = outMax > INT32_MAX ? INT32_MAX : static_cast<int32_t>(outMax);
    int32_t written = ucol_getSortKey(root.Collator, wide, wideLength, out, max);
    if (wide != stack) PlatFree(wide);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

RootCollation::RootCollation() {
    UErrorCode status = U_ZERO_ERROR;
    Collator = ucol_open("", &status);
    if (U_FAILURE(status)) {
        if (Collator) ucol_close(Collator);
        Collator = nullptr;
        return;
    }
    ucol_setStrength(Collator, UCOL_TERTIARY);
    // Simple characters: a key of one primary byte, the common secondary weight and a tertiary
    // weight that is common or one byte above the common range.
    std::memset(Primary, 0, sizeof Primary);
    std::memset(Tertiary, 0, sizeof Tertiary);
    for (int c = ' '; c < 0x7F; ++c) {
        UChar one = static_cast<UChar>(c);
        uint8_t key[16];
        if (ucol_getSortKey(Collator, &one, 1, key, sizeof key) != 6) continue;
        bool tertiaryOk = key[4] == KEY_COMMON || key[4] > KEY_TER_HIGH;
        if (key[0] > KEY_MERGE_SEPARATOR && key[1] == KEY_LEVEL_SEPARATOR && key[2] == KEY_COMMON &&
            key[3] == KEY_LEVEL_SEPARATOR && tertiaryOk && key[5] == 0) {
            Primary[c] = key[0];
            Tertiary[c] = key[4];
        }
    }
    // One (primary, tertiary) pair per character, so that equal weights mean equal texts.
    for (int a = 0; a < 128; ++a)
        for (int b = a + 1; b < 128; ++b)
            if (Primary[a] && Primary[a] == Primary[b] && Tertiary[a] == Tertiary[b]) Primary[a] = Primary[b] = 0;
    // Probe texts: every simple character doubled, and runs of common weights around the lengths
    // where the key writes a run in more than one byte.
    char probe[600];
    size_t n = 0;
    for (int c = ' '; c < 0x7F; ++c)
        if (Primary[c]) {
            probe[n++] = static_cast<char>(c);
            probe[n++] = static_cast<char>(c);
        }
    const char* const runs[] = {"a", "A", "0", " "};
    static const size_t lengths[] = {0, 1, 2, 32, 33, 34, 35, 66, 67, 96, 97, 98, 99, 194, 195, 250};
    Fast = n > 0;  // until a probe's key differs from the collator's
    for (int pass = 0; Fast && pass < 2 + 4 * 16 * 2; ++pass) {
        char text[600];
        size_t length = 0;
        if (pass == 0) {
            std::memcpy(text, probe, n);
            length = n;
        } else if (pass == 1) {
            std::memcpy(text, "Road 00000001 zZ Zz", 19);
            length = 19;
        } else {
            int k = pass - 2;
            const char* fill = runs[k / 32];
            size_t count = lengths[(k / 2) % 16];
            if (k % 2) text[length++] = 'B';  // a greater tertiary weight after the run
            for (size_t i = 0; i < count; ++i) text[length++] = *fill;
            text[length++] = k % 2 ? 'x' : 'Q';
        }
        unsigned char mine[2048], theirs[2048];
        size_t written = SimpleKey(*this, reinterpret_cast<const unsigned char*>(text), length, mine);
        if (written == 0) continue;  // a character that is not simple: the collator's own key serves
        size_t expected = CollatorKey(*this, text, length, theirs, sizeof theirs);
        Fast = expected == written && std::memcmp(mine, theirs, expected) == 0;
    }
    if (!Fast) std::memset(Primary, 0, sizeof Primary);
}

bool RootCollation::Simple(const unsigned char* text, size_t length) const {
    if (!Fast) return false;
    for (size_t i = 0; i < length; ++i)
        if (!Primary[text[i]]) return false;
    return true;
}

// Two simple texts in the collator's order: primary weights, then tertiary ones.
int CompareSimple(const RootCollation& root, const unsigned char* a, size_t lengthA, const unsigned char* b,
                  size_t lengthB) {
    size_t common = lengthA < lengthB ? lengthA : lengthB;
    for (size_t i = 0; i < common; ++i)
        if (root.Primary[a[i]] != root.Primary[b[i]]) return root.Primary[a[i]] < root.Primary[b[i]] ? -1 : 1;
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    for (size_t i = 0; i < common; ++i)
        if (root.Tertiary[a[i]] != root.Tertiary[b[i]]) return root.Tertiary[a[i]] < root.Tertiary[b[i]] ? -1 : 1;
    return 0;
}

// The length of text without its trailing blanks.
size_t Stripped(const char* text, size_t length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares byte by byte after folding ASCII letters to lower case.
int CompareFolded(const unsigned char* a, const unsigned char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = FoldCase(*a);
        unsigned char cb = FoldCase(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

}  // namespace

int PlatCompare(const char* a, const char* b) {
    const RootCollation& root = Root();
    const unsigned char* ua = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* ub = reinterpret_cast<const unsigned char*>(b);
    size_t fullA = std::strlen(a), fullB = std::strlen(b);
    size_t lengthA = Stripped(a, fullA), lengthB = Stripped(b, fullB);
    bool simpleA = root.Simple(ua, lengthA), simpleB = root.Simple(ub, lengthB);
    int order = 0;
    if (simpleA && simpleB) {
        order = CompareSimple(root, ua, lengthA, ub, lengthB);
        if (order == 0 && fullA != fullB) order = fullA < fullB ? -1 : 1;  // fewer trailing blanks first
    } else if (root.Collator) {
        UChar stackA[WIDE_STACK], stackB[WIDE_STACK];
        int32_t wideA = 0, wideB = 0;
        UChar* textA = ToWide(a, static_cast<int32_t>(lengthA), stackA, &wideA);
        UChar* textB = textA ? ToWide(b, static_cast<int32_t>(lengthB), stackB, &wideB) : nullptr;
        if (textA && textB) order = ucol_strcoll(root.Collator, textA, wideA, textB, wideB);
        if (textA && textA != stackA) PlatFree(textA);
        if (textB && textB != stackB) PlatFree(textB);
        // Weighed alike: a simple text first, then by bytes.
        if (order == 0 && simpleA != simpleB) order = simpleA ? -1 : 1;
    }
    if (order != 0) return order < 0 ? -1 : 1;
    int bytes = std::strcmp(a, b);
    return (bytes > 0) - (bytes < 0);
}

int PlatCompareNoCase(const char* a, const char* b) {
    return CompareFolded(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b));
}

bool PlatCollationKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength) {
    const RootCollation& root = Root();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t stripped = Stripped(text, length);
    size_t blanks = length - stripped;
    size_t written = 0;
    if (!root.Fast || blanks >= 0xFF00) {
        // The collator's key, or none.
    } else if (SimpleKeyMax(stripped) + 2 <= outMax) {
        written = SimpleKey(root, bytes, stripped, out);
    } else if (stripped <= 256) {
        unsigned char key[3 * 256 + 4];
        written = SimpleKey(root, bytes, stripped, key);
        if (written + 2 > outMax) return false;
        std::memcpy(out, key, written);
    }
    if (written > 0) {
        out[written] = static_cast<unsigned char>(blanks >> 8);
        out[written + 1] = static_cast<unsigned char>(blanks);
        *keyLength = written + 2;
        return true;
    }
    if (root.Collator) {
        written = CollatorKey(root, text, stripped, out, outMax);
        if (written == 0 || written > outMax) return false;
    }
    // Then the mark and the bytes (without a collator the bytes alone: byte order).
    if (outMax - written < length + 1) return false;
    if (root.Collator) out[written++] = KEY_BYTES_MARK;
    std::memcpy(out + written, text, length);
    *keyLength = written + length;
    return true;
}

// Only identical texts compare equal: every difference of bytes orders them.
bool PlatCompareEqualIsBinary() {
    return true;
}

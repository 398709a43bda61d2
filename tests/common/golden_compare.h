// Byte comparison of a table file with its reference file: only the attribute file's date of last
// update (header bytes 1-3) may differ; anything else is reported with its offsets.
#ifndef QRN_TESTS_COMMON_GOLDEN_COMPARE_H
#define QRN_TESTS_COMMON_GOLDEN_COMPARE_H

#include <cctype>
#include <cstdio>
#include <string>

namespace qrnsession {

// True for the bytes a rerun may change: YY MM DD at offsets 1-3 of a .DBF file.
inline bool GoldenMaskedByte(const std::string& fileName, size_t offset) {
    if (offset < 1 || offset > 3 || fileName.size() < 4) return false;
    std::string extension = fileName.substr(fileName.size() - 4);
    for (char& c : extension) c = char(std::toupper((unsigned char)c));
    return extension == ".DBF";
}

// "" when actual equals expected outside the masked bytes; otherwise the lengths, the number of
// differing bytes and the first few offsets with the expected and actual byte in hex.
inline std::string GoldenDifference(const std::string& fileName, const std::string& expected,
                                    const std::string& actual) {
    std::string report;
    char line[96];
    if (expected.size() != actual.size()) {
        std::snprintf(line, sizeof line, "%s: %zu bytes, the reference has %zu; ", fileName.c_str(),
                      actual.size(), expected.size());
        report += line;
    }
    size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    size_t differing = 0;
    std::string offsets;
    for (size_t i = 0; i < common; ++i) {
        if (expected[i] == actual[i] || GoldenMaskedByte(fileName, i)) continue;
        if (++differing <= 8) {
            std::snprintf(line, sizeof line, " @%zu %02X->%02X", i, unsigned((unsigned char)expected[i]),
                          unsigned((unsigned char)actual[i]));
            offsets += line;
        }
    }
    if (differing > 0) {
        std::snprintf(line, sizeof line, "%s: %zu bytes differ from the reference (expected->actual):",
                      fileName.c_str(), differing);
        report += line + offsets;
    }
    return report;
}

}  // namespace qrnsession

#endif

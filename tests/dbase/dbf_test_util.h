// Test helpers for the dBASE engine: temporary directories, file bytes and hand-built files.
#ifndef QRN_TESTS_DBF_TEST_UTIL_H
#define QRN_TESTS_DBF_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbase/dbf.h"

using Bytes = std::vector<unsigned char>;

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir() {
        const char* base = getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the directory would be made in the root.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/dbftest.XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
        // If it fails, path_ stays empty and the destructor removes nothing.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~TempDir() {
        // With an error_code, remove_all reports failure without throwing a filesystem error out
        // of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file that cannot be opened gives an empty result, the same as an empty file.
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline std::string Text(const Bytes& bytes, size_t at, size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + at, length);
}

// Low byte first: 01 02 00 00 gives 513. The top byte is made unsigned before its shift, as 0x80
// or more would not fit a signed int there.
inline uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

inline uint16_t U16(const Bytes& b, size_t at) {
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

struct FieldDef {
    const char* Name;
    char Type;
    int Width;
    int Decimals;
};

// Builds a file by hand: header, descriptors, terminator, records as given (flag byte first), 0x1A.
inline Bytes BuildDbf(const std::vector<FieldDef>& fields, const std::vector<std::string>& records) {
    // Starts at 1 for the flag byte in front of the fields.
    int recordLength = 1;
    for (const FieldDef& f : fields) recordLength += f.Width;
    // 32 fixed bytes, 32 for each field and 1 for the terminator. Three fields give 129; thirteen
    // give 449, stored below as 0xC1, 0x01.
    int headerLength = 33 + 32 * (int)fields.size();
    Bytes b(32, 0);
    b[0] = 3;
    b[1] = 126;
    b[2] = 1;
    b[3] = 2;
    uint32_t count = (uint32_t)records.size();
    for (int i = 0; i < 4; ++i) b[4 + i] = (unsigned char)(count >> (8 * i));
    b[8] = (unsigned char)headerLength;
    b[9] = (unsigned char)(headerLength >> 8);
    b[10] = (unsigned char)recordLength;
    b[11] = (unsigned char)(recordLength >> 8);
    for (const FieldDef& f : fields) {
        unsigned char d[32] = {};
        // At most 11 bytes are copied, so a name cannot run into the type at offset 11. Shorter
        // names keep zeros behind them.
        memcpy(d, f.Name, strnlen(f.Name, 11));
        d[11] = (unsigned char)f.Type;
        d[16] = (unsigned char)f.Width;
        d[17] = (unsigned char)f.Decimals;
        b.insert(b.end(), d, d + 32);
    }
    b.push_back(0x0D);
    // Lengths are not compared with recordLength: a row that is too short or too long shifts the
    // records after it, which a test may want or must avoid.
    for (const std::string& r : records) b.insert(b.end(), r.begin(), r.end());
    b.push_back(0x1A);
    return b;
}

// Creates a table through the engine with the given fields.
inline void CreateTable(const std::string& path, const std::vector<FieldDef>& fields) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(DBF_OK, DbfCreate(path.c_str()));
    for (const FieldDef& f : fields)
        ASSERT_EQ(DBF_OK, DbfAddField(path.c_str(), f.Name, f.Type, (uint8_t)f.Width, (uint8_t)f.Decimals));
}

// Text of field n of the current record ("<NULL>" for NULL).
inline std::string GetText(DbfFileInfo* info, uint16_t field) {
    char out[300];
    int32_t isNull = -1;
    uint16_t r = DbfGetText(info, field, 0, sizeof out, out, &isNull);
    // An error comes back as text, so a comparison in a test fails and shows the code.
    if (r != DBF_OK) return "<error " + std::to_string(r) + ">";
    return isNull ? "<NULL>" : std::string(out);
}

// Record numbers delivered by a full read from the first record.
inline std::vector<int32_t> ReadOrder(DbfFileInfo* info) {
    std::vector<int32_t> numbers;
    // Any result other than DBF_OK ends the loop, so a read error shows up as a list that is too
    // short.
    for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info))
        numbers.push_back(DbfCurrentRecordNumber(info));
    return numbers;
}

#endif

// Table files written byte by byte in tests, independently of the driver's engines: a .DBF of
// given fields and rows, and a geometry pair of blank records.
#ifndef QRN_TESTS_TABLE_FILES_H
#define QRN_TESTS_TABLE_FILES_H

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tablefiles {

struct Field {
    std::string Name;  // at most 10 characters
    char Type;         // C, N, F or L
    int Width;
    int Decimals;
};

inline void PutLittle(std::string& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline void PutBig(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// A dBASE III file: each row gives one text per field, numbers right-aligned, text left-aligned,
// both blank-padded to the field's width.
inline std::string DbfBytes(const std::vector<Field>& fields, const std::vector<std::vector<std::string>>& rows) {
    size_t headerLength = 32 + 32 * fields.size() + 1;
    size_t recordLength = 1;
    for (const Field& f : fields) recordLength += static_cast<size_t>(f.Width);
    std::string bytes(headerLength, '\0');
    bytes[0] = 3;
    bytes[1] = 126;
    bytes[2] = 1;
    bytes[3] = 1;
    PutLittle(bytes, 4, static_cast<uint32_t>(rows.size()), 4);
    PutLittle(bytes, 8, static_cast<uint32_t>(headerLength), 2);
    PutLittle(bytes, 10, static_cast<uint32_t>(recordLength), 2);
    for (size_t i = 0; i < fields.size(); ++i) {
        char* d = &bytes[32 + 32 * i];
        std::memcpy(d, fields[i].Name.data(), fields[i].Name.size());
        d[11] = fields[i].Type;
        d[16] = static_cast<char>(fields[i].Width);
        d[17] = static_cast<char>(fields[i].Decimals);
    }
    bytes[headerLength - 1] = 0x0D;
    for (const std::vector<std::string>& row : rows) {
        bytes += ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string value = i < row.size() ? row[i] : "";
            std::string pad(static_cast<size_t>(fields[i].Width) - value.size(), ' ');
            bytes += fields[i].Type == 'C' ? value + pad : pad + value;
        }
    }
    bytes += '\x1A';
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// NAME.QRN and NAME.QRX with `records` blank records of geometry type 1 (a type and 16 zero bytes).
inline void WriteGeometryPair(const std::string& directory, const std::string& name, size_t records) {
    const uint32_t RECORD = 8 + 20;
    std::string header(100, '\0');
    PutBig(header, 0, 9994);
    PutLittle(header, 28, 1000, 4);
    PutLittle(header, 32, 1, 4);
    std::string main = header, index = header;
    PutBig(main, 24, static_cast<uint32_t>((100 + RECORD * records) / 2));
    PutBig(index, 24, static_cast<uint32_t>((100 + 8 * records) / 2));
    for (size_t n = 0; n < records; ++n) {
        std::string record(RECORD, '\0'), entry(8, '\0');
        PutBig(record, 0, static_cast<uint32_t>(n + 1));
        PutBig(record, 4, 10);
        PutLittle(record, 8, 1, 4);
        PutBig(entry, 0, static_cast<uint32_t>((100 + RECORD * n) / 2));
        PutBig(entry, 4, 10);
        main += record;
        index += entry;
    }
    WriteFile(directory + "/" + name + ".QRN", main);
    WriteFile(directory + "/" + name + ".QRX", index);
}

}  // namespace tablefiles

#endif

// Times the dBASE engine on a 1,000,000-record file: a scan of one numeric field against summing the
// mapped bytes, and sorts by a character and a numeric field against std::sort of the extracted keys.
#include "dbase/dbf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// The main loop writes this many rows and the sort vectors reserve this many keys. The count must
// fit the four count bytes of the header.
const int RECORDS = 1000000;
const int RUNS = 3;
// NAME C(20), POP N(10,0), AREA N(12,3), BORN D, OK L.
const int RECORD_LENGTH = 1 + 20 + 10 + 12 + 8 + 1;
// 32 bytes of fixed header, five 32-byte field descriptors and one terminator byte, 193 in all. A
// sixth field changes this sum as well as RECORD_LENGTH.
const int HEADER_LENGTH = 33 + 5 * 32;

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Keeps the fastest of RUNS timings, which is the one least disturbed by other load. The work runs
// several times, so it must reset whatever it accumulates.
template <typename Work>
double Best(Work work) {
    double best = 1e9;
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// Writes the file with keys 0..n-1 in record order, or shuffled.
void WriteFile(const std::string& path, bool shuffled) {
    std::vector<int> keys(RECORDS);
    std::iota(keys.begin(), keys.end(), 0);
    // The fixed seed gives the same shuffle on every run, so timings stay comparable.
    if (shuffled) std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
    std::string data(HEADER_LENGTH, '\0');
    data[0] = 3;
    data[1] = 126;
    data[2] = 1;
    data[3] = 1;
    // Little-endian record count: 1000000 is 0x0F4240, stored as 40 42 0F 00.
    for (int i = 0; i < 4; ++i) data[4 + i] = (char)(RECORDS >> (8 * i));
    data[8] = (char)(HEADER_LENGTH & 0xFF);
    data[9] = (char)(HEADER_LENGTH >> 8);
    // Only the low byte is written and the high byte stays zero from the fill, which holds while a
    // record is under 256 bytes.
    data[10] = (char)RECORD_LENGTH;
    struct {
        const char* Name;
        char Type;
        int Width, Decimals;
    } fields[] = {{"NAME", 'C', 20, 0}, {"POP", 'N', 10, 0}, {"AREA", 'N', 12, 3}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    for (int f = 0; f < 5; ++f) {
        char* d = &data[32 + 32 * f];
        // No terminator is copied: the zero fill supplies it, as long as the name ends before the
        // type byte at offset 11.
        memcpy(d, fields[f].Name, strlen(fields[f].Name));
        d[11] = fields[f].Type;
        d[16] = (char)fields[f].Width;
        d[17] = (char)fields[f].Decimals;
    }
    data[HEADER_LENGTH - 1] = 0x0D;
    data.reserve(HEADER_LENGTH + (size_t)RECORDS * RECORD_LENGTH + 1);
    char record[400];
    for (int i = 0; i < RECORDS; ++i) {
        int k = keys[i];
        // The leading space marks the record as not deleted. "Place " plus 14 digits fills the 20
        // characters of NAME. For k = 1234, POP is 8638, AREA 1.234, BORN 19341103 and OK N. Days
        // stop at 28, so each date is valid in its month. NAME and POP both rise with k, so
        // unshuffled keys are already in order for both sorts.
        snprintf(record, sizeof record, " Place %014d%10d%12.3f%04d%02d%02d%c", k, k * 7 % 9999991, k / 1000.0,
                 1900 + k % 100, 1 + k % 12, 1 + k % 28, k % 2 ? 'Y' : 'N');
        data.append(record, RECORD_LENGTH);
    }
    data.push_back(0x1A);
    // The temporary stream is closed at the end of this statement, before the file is opened for
    // reading.
    std::ofstream(path, std::ios::binary).write(data.data(), (std::streamsize)data.size());
}

// The caller owns the returned handle and must pass it to DbfClose.
DbfFileInfo* OpenOrDie(const std::string& path) {
    DbfFileInfo* info = nullptr;
    if (DbfOpen(path.c_str(), 1, 0, 0, &info) != DBF_OK) {
        fprintf(stderr, "cannot open %s\n", path.c_str());
        exit(1);
    }
    return info;
}

void Scan(const std::string& path) {
    DbfFileInfo* info = OpenOrDie(path);
    double sum = 0;
    long rows = 0;
    double engine = Best([&] {
        // Reset on each run, so the row count printed is that of one pass and not of all RUNS
        // passes.
        sum = 0;
        rows = 0;
        for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info)) {
            double value;
            int32_t isNull;
            DbfGetNumber(info, 2, &value, &isNull);
            sum += value;
            ++rows;
        }
    });
    // The floor: touching every byte of the same mapped file once.
    PLAT_FILE file = PlatFileOpen(info->FileName, PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, 0);
    PLAT_MAPPING mapping = PlatMappingCreate(file);
    size_t size = 0;
    const unsigned char* view = PlatMappingView(mapping, &size);
    // The volatile store keeps the compiler from dropping the summing loop, whose result is
    // otherwise unread.
    volatile uint64_t byteSum = 0;
    double floor = Best([&] {
        uint64_t s = 0;
        for (size_t i = 0; i < size; ++i) s += view[i];
        byteSum = s;
    });
    // Released in reverse order of creation: view, mapping, then file.
    PlatMappingUnmapView(mapping, view);
    PlatMappingClose(mapping);
    PlatFileClose(file);
    DbfClose(info);
    printf("scan: %ld rows, engine %.3f s, byte-sum floor %.3f s, ratio %.2f (target <= 4)\n", rows, engine, floor,
           engine / floor);
}

void Sort(const std::string& path, const char* shape) {
    DbfFileInfo* info = OpenOrDie(path);
    // Keys as the sort sees them, extracted once for the baseline.
    std::vector<std::string> names;
    std::vector<double> pops;
    names.reserve(RECORDS);
    pops.reserve(RECORDS);
    for (uint16_t r = DbfFirstRecord(info); r == DBF_OK; r = DbfNextRecord(info)) {
        char text[32];
        double value;
        int32_t isNull;
        DbfGetText(info, 1, 0, sizeof text, text, &isNull);
        DbfGetNumber(info, 2, &value, &isNull);
        names.push_back(text);
        pops.push_back(value);
    }
    for (uint16_t field = 1; field <= 2; ++field) {
        double engine = Best([&] {
            if (DbfSort(info, field, 0) != DBF_OK) {
                fprintf(stderr, "sort failed\n");
                exit(1);
            }
        });
        // Each run builds a fresh key array inside the timing, because std::sort works in place
        // and a second run would otherwise get sorted input.
        double plain = Best([&] {
            if (field == 1) {
                std::vector<const char*> keys;
                keys.reserve(names.size());
                // The pointers stay valid because names is not changed after the extraction loop.
                for (const std::string& n : names) keys.push_back(n.c_str());
                std::sort(keys.begin(), keys.end(), [](const char* a, const char* b) { return PlatCompare(a, b) < 0; });
            } else {
                std::vector<double> keys = pops;
                std::sort(keys.begin(), keys.end());
            }
        });
        printf("sort by %s, %s input: engine %.3f s, std::sort of keys %.3f s, ratio %.2f (target <= 3)\n",
               field == 1 ? "NAME C(20)" : "POP N(10,0)", shape, engine, plain, engine / plain);
    }
    DbfClose(info);
}

}  // namespace

int main() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dbfbench.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer. The
    // paths below are built only after that.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data())) {
        perror("mkdtemp");
        return 1;
    }
    std::string sorted = std::string(dir.data()) + "/SORTED.DBF";
    std::string shuffled = std::string(dir.data()) + "/SHUFFLED.DBF";
    WriteFile(sorted, false);
    WriteFile(shuffled, true);
    printf("%d records of %d bytes\n", RECORDS, RECORD_LENGTH);
    Scan(shuffled);
    Sort(sorted, "sorted");
    Sort(shuffled, "shuffled");
    std::filesystem::remove_all(dir.data());
    return 0;
}

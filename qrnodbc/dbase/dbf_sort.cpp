// dBASE sorting: records ordered by one field from keys read once (texts by collation key); O(n log n), bounded
// stack, keys in bounded memory (runs beyond it spilled to temporary files and merged).
#include "dbase/dbf_internal.h"
#include "dbase/dbf_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct TextKey {
    uint64_t Prefix[2];  // 16 bytes of the collation key after the start all keys share: most comparisons end here
    uint32_t KeyOffset;  // the whole collation key in the key area
    uint32_t KeyLength;
    int32_t RecNum;
};

// PlatCompare's order through the collation keys: the prefixes first, then the whole keys after
// the `skip` bytes that every key starts with.
int CompareText(const TextKey& a, const TextKey& b, const unsigned char* keys, uint32_t skip) {
    if (a.Prefix[0] != b.Prefix[0]) return a.Prefix[0] < b.Prefix[0] ? -1 : 1;
    if (a.Prefix[1] != b.Prefix[1]) return a.Prefix[1] < b.Prefix[1] ? -1 : 1;
    uint32_t common = a.KeyLength < b.KeyLength ? a.KeyLength : b.KeyLength;
    int c = memcmp(keys + a.KeyOffset + skip, keys + b.KeyOffset + skip, common - skip);
    if (c) return c;
    return a.KeyLength < b.KeyLength ? -1 : a.KeyLength > b.KeyLength ? 1 : 0;
}

// How many of its first `shared` bytes a key has in common with the first key.
uint32_t SharedWith(const unsigned char* first, const unsigned char* key, uint32_t length, uint32_t shared) {
    if (length >= shared && memcmp(key, first, shared) == 0) return shared;
    uint32_t n = length < shared ? length : shared;
    uint32_t i = 0;
    while (i < n && key[i] == first[i]) ++i;
    return i;
}

// The 16 key bytes after the shared start, big-endian, zeros past the key's end.
void SetPrefix(TextKey* key, const unsigned char* keys, uint32_t skip) {
    const unsigned char* bytes = keys + key->KeyOffset;
    if (key->KeyLength >= skip + 16) {
        // Whole words, turned from the host's little-endian order.
        uint64_t words[2];
        memcpy(words, bytes + skip, 16);
        key->Prefix[0] = __builtin_bswap64(words[0]);
        key->Prefix[1] = __builtin_bswap64(words[1]);
        return;
    }
    key->Prefix[0] = key->Prefix[1] = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        uint64_t byte = skip + i < key->KeyLength ? bytes[skip + i] : 0;
        key->Prefix[i / 8] |= byte << (8 * (7 - i % 8));
    }
}

struct NumberKey {
    double Value;
    int32_t RecNum;
};

// A zero-filled array of count entries (at least one), or null when it cannot be had or its
// size does not fit size_t (a 32-bit build with a damaged record count).
void* AllocArray(uint64_t count, size_t each) {
    if (count == 0) count = 1;
    if (count > SIZE_MAX / each) return nullptr;
    return PlatAlloc((size_t)count * each);
}

bool IsTextField(char type) {
    return type != 'F' && type != 'N';
}

// Size of one text key slot: the field's longest text and its NUL, at most 255 characters.
size_t TextSlot(const DbfField* field) {
    switch (field->FieldType) {
    case 'C':
        return (field->FieldLength < DBF_TEXT_MAX - 1 ? field->FieldLength : DBF_TEXT_MAX - 1) + 1;
    case 'D':
        return 16;
    default:
        return 2;
    }
}

// Reads the records in file order, calling visit(recNum, record bytes) for each.
template <typename Visit>
uint16_t ForEachRecord(DbfFileInfo* info, uint32_t count, Visit visit) {
    uint32_t length = info->Header.RecordLength;
    if (info->View) {
        if (DbfRecordOffset(info, count) > (int64_t)info->ViewSize) return DBF_READ_ERROR;
        const char* base = (const char*)info->View + info->Header.HeaderLength;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t result = visit(i, base + (size_t)i * length);
            if (result != DBF_OK) return result;
        }
        return DBF_OK;
    }
    if (!DbfWindowWriteBack(info)) return DBF_WRITE_ERROR;
    uint32_t perChunk = 65536 / length > 0 ? 65536 / length : 1;
    char* chunk = static_cast<char*>(PlatAlloc((size_t)perChunk * length));
    if (!chunk) return DBF_NO_MEMORY;
    uint16_t result = DBF_OK;
    if (!PlatFileSeek(info->File, info->Header.HeaderLength, PLAT_SEEK_SET, nullptr)) result = DBF_READ_ERROR;
    for (uint32_t i = 0; result == DBF_OK && i < count;) {
        uint32_t want = count - i < perChunk ? count - i : perChunk;
        uint32_t done = 0;
        if (!PlatFileRead(info->File, chunk, want * length, &done) || done != want * length) {
            result = DBF_READ_ERROR;
            break;
        }
        for (uint32_t k = 0; k < want && result == DBF_OK; ++k) result = visit(i + k, chunk + (size_t)k * length);
        i += want;
    }
    PlatFree(chunk);
    return result;
}

// Orders the keys of one run by the ranking, equal values by record number. std::sort is
// introsort: O(n log n) in the worst case with stack depth bounded by log n. Input already in
// order is only checked.
template <typename Key, typename Less>
void OrderKeys(Key* first, Key* end, Less less) {
    if (!std::is_sorted(first, end, less)) std::sort(first, end, less);
}

// Offset of a field inside its record.
size_t FieldOffset(const DbfFileInfo* info, const DbfField* field) {
    return (size_t)(field->Data - info->RecordBuffer);
}

// Room for one collation key: a field's text of up to 255 characters.
const size_t SORT_KEY_MAX = 4096;

// The memory a sort keeps its keys in unless it is told another; keys beyond it are sorted in
// runs that go to temporary files and are merged.
const uint64_t SORT_MEMORY_DEFAULT = 64ull << 20;

// The budget for the keys: what the sorted order of record numbers leaves of the sort's memory,
// but never under a quarter of it.
uint64_t KeyBudget(uint64_t memory, uint32_t count) {
    uint64_t orderBytes = ((uint64_t)count + 1) * sizeof(int32_t);
    return memory - memory / 4 > orderBytes ? memory - orderBytes : memory / 4 + 1;
}

// Records whose value is NULL go to order[0..nulls) in record order as they are read; the others
// are keyed in runs of at most `budget` bytes. A sort whose keys fit one run orders them in place;
// otherwise each full run is sorted and written out, and the runs are merged into order[nulls..].
uint16_t SortText(DbfFileInfo* info, const DbfField* field, int descending, uint32_t count, int32_t* order,
                  uint64_t budget) {
    size_t slot = TextSlot(field);
    size_t fieldAt = FieldOffset(info, field);
    TextKey* keys = nullptr;
    uint64_t keysMax = 0;  // entries of keys
    uint32_t n = 0;        // entries in the run
    unsigned char* area = nullptr;
    uint64_t capacity = 0;
    uint64_t areaMax = 0;
    uint64_t used = 0;
    int64_t firstKey = -1;  // offset of the run's first key
    uint32_t shared = 0;    // bytes every key of the run so far starts with
    uint32_t nulls = 0;
    DbfRunSet runs;
    DbfRunsBegin(&runs, DBF_RUN_TEXT, descending, budget);

    auto sortRun = [&]() {
        const unsigned char* all = area;
        // A start that every key shares decides nothing: the prefixes begin after it.
        uint32_t skip = firstKey < 0 ? 0 : shared;
        for (uint32_t i = 0; i < n; ++i) SetPrefix(&keys[i], all, skip);
        if (descending) {
            OrderKeys(keys, keys + n, [all, skip](const TextKey& a, const TextKey& b) {
                int c = CompareText(a, b, all, skip);
                return c != 0 ? c > 0 : a.RecNum < b.RecNum;
            });
        } else {
            OrderKeys(keys, keys + n, [all, skip](const TextKey& a, const TextKey& b) {
                int c = CompareText(a, b, all, skip);
                return c != 0 ? c < 0 : a.RecNum < b.RecNum;
            });
        }
    };
    auto spill = [&]() -> uint16_t {
        sortRun();
        uint16_t r = DbfRunStart(&runs);
        for (uint32_t i = 0; r == DBF_OK && i < n; ++i) {
            unsigned char header[6];
            uint16_t length = (uint16_t)keys[i].KeyLength;
            memcpy(header, &keys[i].RecNum, 4);
            memcpy(header + 4, &length, 2);
            r = DbfRunPut(&runs, header, sizeof header);
            if (r == DBF_OK) r = DbfRunPut(&runs, area + keys[i].KeyOffset, length);
        }
        if (r == DBF_OK) r = DbfRunFinish(&runs);
        n = 0;
        used = 0;
        firstKey = -1;
        shared = 0;
        return r;
    };

    uint16_t result = ForEachRecord(info, count, [&](uint32_t recNum, const char* record) -> uint16_t {
        char text[DBF_TEXT_MAX];
        int32_t isNull = 0;
        uint16_t r = DbfFieldText(field, record + fieldAt, (int32_t)slot, text, &isNull);
        if (r != DBF_OK && r != DBF_TRUNCATED) return r;
        if (isNull) {
            order[nulls++] = (int32_t)recNum;
            return DBF_OK;
        }
        DbfOemToAnsi(info, text, strlen(text));
        size_t textLength = strlen(text);
        unsigned char local[SORT_KEY_MAX];
        if (!keys) {
            // The run is sized at the first key, since the keys of one field's texts are about as
            // long as each other (a collation key's length differs from its text's by platform).
            size_t firstLength = 0;
            if (!PlatCollationKey(text, textLength, local, sizeof local, &firstLength)) return DBF_NO_MEMORY;
            uint64_t perKey = firstLength + firstLength / 8 + 2;
            uint64_t fit = budget / (sizeof(TextKey) + perKey);
            keysMax = count - recNum < fit ? count - recNum : fit > 0 ? fit : 1;
            keys = static_cast<TextKey*>(AllocArray(keysMax, sizeof(TextKey)));
            if (!keys) return DBF_NO_MEMORY;
            uint64_t keysBytes = keysMax * sizeof(TextKey);
            areaMax = budget > keysBytes + SORT_KEY_MAX ? budget - keysBytes : SORT_KEY_MAX;
            if (areaMax > UINT32_MAX) areaMax = UINT32_MAX;
            uint64_t estimate = keysMax * perKey + SORT_KEY_MAX;
            capacity = estimate < areaMax ? estimate : areaMax;
            area = static_cast<unsigned char*>(AllocArray(capacity, 1));
            if (!area) return DBF_NO_MEMORY;
        }
        if (n == keysMax) {
            r = spill();
            if (r != DBF_OK) return r;
        }
        if (capacity - used < SORT_KEY_MAX && capacity < areaMax) {
            // Room for the longest key, so that it goes straight into the area.
            uint64_t grown = capacity + capacity / 2 + SORT_KEY_MAX;
            if (grown > areaMax) grown = areaMax;
            unsigned char* moved = static_cast<unsigned char*>(PlatRealloc(area, (size_t)grown));
            if (!moved) return DBF_NO_MEMORY;
            area = moved;
            capacity = grown;
        }
        size_t length = 0;
        if (capacity - used >= SORT_KEY_MAX) {
            if (!PlatCollationKey(text, textLength, area + used, SORT_KEY_MAX, &length)) return DBF_NO_MEMORY;
        } else {
            // The area is at its budget: the key goes into this run if it fits, else into the next.
            if (!PlatCollationKey(text, textLength, local, sizeof local, &length)) return DBF_NO_MEMORY;
            if (capacity - used < length) {
                r = spill();
                if (r != DBF_OK) return r;
            }
            memcpy(area + used, local, length);
        }
        TextKey& key = keys[n++];
        key.RecNum = (int32_t)recNum;
        key.KeyOffset = (uint32_t)used;
        key.KeyLength = (uint32_t)length;
        // The start every key of the run shares so far, while the key is at hand.
        if (firstKey < 0) {
            firstKey = (int64_t)key.KeyOffset;
            shared = key.KeyLength;
        } else if (shared > 0) {
            shared = SharedWith(area + firstKey, area + key.KeyOffset, key.KeyLength, shared);
        }
        used += length;
        return DBF_OK;
    });
    if (result == DBF_OK && runs.Count == 0) {
        sortRun();
        for (uint32_t i = 0; i < n; ++i) order[nulls + i] = keys[i].RecNum;
    } else if (result == DBF_OK) {
        if (n > 0) result = spill();
        // The merge reads the runs back with memory of its own.
        PlatFree(area);
        PlatFree(keys);
        area = nullptr;
        keys = nullptr;
        if (result == DBF_OK) result = DbfRunsMerge(&runs, order + nulls);
    }
    DbfRunsEnd(&runs);
    PlatFree(area);
    PlatFree(keys);
    return result;
}

uint16_t SortNumber(DbfFileInfo* info, const DbfField* field, int descending, uint32_t count, int32_t* order,
                    uint64_t budget) {
    size_t fieldAt = FieldOffset(info, field);
    uint64_t fit = budget / sizeof(NumberKey);
    uint64_t keysMax = count < fit ? count : fit > 0 ? fit : 1;
    NumberKey* keys = static_cast<NumberKey*>(AllocArray(keysMax, sizeof(NumberKey)));
    if (!keys) return DBF_NO_MEMORY;
    uint32_t n = 0;
    uint32_t nulls = 0;
    DbfRunSet runs;
    DbfRunsBegin(&runs, DBF_RUN_NUMBER, descending, budget);
    auto sortRun = [&]() {
        if (descending) {
            OrderKeys(keys, keys + n, [](const NumberKey& a, const NumberKey& b) {
                return a.Value != b.Value ? a.Value > b.Value : a.RecNum < b.RecNum;
            });
        } else {
            OrderKeys(keys, keys + n, [](const NumberKey& a, const NumberKey& b) {
                return a.Value != b.Value ? a.Value < b.Value : a.RecNum < b.RecNum;
            });
        }
    };
    auto spill = [&]() -> uint16_t {
        sortRun();
        uint16_t r = DbfRunStart(&runs);
        for (uint32_t i = 0; r == DBF_OK && i < n; ++i) {
            unsigned char entry[12];
            memcpy(entry, &keys[i].Value, 8);
            memcpy(entry + 8, &keys[i].RecNum, 4);
            r = DbfRunPut(&runs, entry, sizeof entry);
        }
        if (r == DBF_OK) r = DbfRunFinish(&runs);
        n = 0;
        return r;
    };
    uint16_t result = ForEachRecord(info, count, [&](uint32_t recNum, const char* record) -> uint16_t {
        double value = 0;
        int32_t isNull = 0;
        uint16_t r = DbfFieldNumber(field, record + fieldAt, &value, &isNull);
        if (r != DBF_OK) return r;
        if (isNull) {
            order[nulls++] = (int32_t)recNum;
            return DBF_OK;
        }
        if (n == keysMax) {
            r = spill();
            if (r != DBF_OK) return r;
        }
        keys[n].Value = value;
        keys[n].RecNum = (int32_t)recNum;
        ++n;
        return DBF_OK;
    });
    if (result == DBF_OK && runs.Count == 0) {
        sortRun();
        for (uint32_t i = 0; i < n; ++i) order[nulls + i] = keys[i].RecNum;
    } else if (result == DBF_OK) {
        if (n > 0) result = spill();
        PlatFree(keys);
        keys = nullptr;
        if (result == DBF_OK) result = DbfRunsMerge(&runs, order + nulls);
    }
    DbfRunsEnd(&runs);
    PlatFree(keys);
    return result;
}

// Reads one record by number into the buffer and takes the field's value as text or number.
uint16_t ValueOf(DbfFileInfo* info, const DbfField* field, int32_t recNum, char* text, double* number,
                 bool* isNull) {
    if (!DbfReadRawRecord(info, recNum, info->RecordBuffer)) return DBF_READ_ERROR;
    DbfOemToAnsi(info, info->RecordBuffer, info->Header.RecordLength);
    info->RecordBuffer[0] = DBF_LIVE_FLAG;  // deleted records compare like live ones
    int32_t null = 0;
    uint16_t result = IsTextField(field->FieldType)
                          ? DbfFieldText(field, field->Data, DBF_TEXT_MAX, text, &null)
                          : DbfFieldNumber(field, field->Data, number, &null);
    if (result != DBF_OK && result != DBF_TRUNCATED) return result;
    *isNull = null != 0;
    return DBF_OK;
}

}  // namespace

uint64_t DbfSortMemory(uint64_t configured) {
    const char* text = std::getenv("QRN_SORT_MEMORY");
    if (text && *text) {
        char* end = nullptr;
        unsigned long long bytes = std::strtoull(text, &end, 10);
        if (end && *end == '\0' && bytes > 0) return bytes;
    }
    return configured > 0 ? configured : SORT_MEMORY_DEFAULT;
}

uint16_t DbfSort(DbfFileInfo* info, uint16_t field, int descending) {
    return DbfSortWithin(info, field, descending, DbfSortMemory(0));
}

uint16_t DbfSortWithin(DbfFileInfo* info, uint16_t field, int descending, uint64_t memory) {
    if (!info || field == 0 || field > info->NumFields) return DBF_BAD_FIELD;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    PlatFree(info->Order);
    info->Order = nullptr;
    info->OrderLength = 0;
    info->Position = 0;

    uint32_t count = info->Header.RecordCount;
    if (count > (uint32_t)INT32_MAX - 2) return DBF_NO_MEMORY;
    int32_t* order = static_cast<int32_t*>(AllocArray((uint64_t)count + 1, sizeof(int32_t)));
    if (!order) return DBF_NO_MEMORY;
    const DbfField* entry = &info->Fields[field - 1];
    uint64_t budget = KeyBudget(memory, count);
    result = IsTextField(entry->FieldType) ? SortText(info, entry, descending, count, order, budget)
                                           : SortNumber(info, entry, descending, count, order, budget);
    if (result != DBF_OK) {
        PlatFree(order);
        return result;
    }
    order[count] = (int32_t)count;  // addresses the end of the data
    info->Order = order;
    info->OrderLength = (int32_t)count + 1;
    return DBF_OK;
}

uint16_t DbfCompareRecords(DbfFileInfo* info, uint16_t field, int descending, int32_t a, int32_t b,
                           int* atOrAbove) {
    if (!info || field == 0 || field > info->NumFields) return DBF_BAD_FIELD;
    int flag = 0;
    if (a == -2 || b == -1) {
        flag = 1;
    } else if (a == -1 || b == -2) {
        flag = 0;
    } else {
        const DbfField* entry = &info->Fields[field - 1];
        char textA[DBF_TEXT_MAX] = "", textB[DBF_TEXT_MAX] = "";
        double numberA = 0, numberB = 0;
        bool nullA = false, nullB = false;
        uint16_t result = ValueOf(info, entry, b, textB, &numberB, &nullB);
        if (result != DBF_OK) return result;
        if (nullB) {
            flag = 1;
        } else {
            result = ValueOf(info, entry, a, textA, &numberA, &nullA);
            if (result != DBF_OK) return result;
            if (nullA) {
                flag = 0;
            } else if (IsTextField(entry->FieldType)) {
                int c = PlatCompare(textA, textB);
                flag = descending ? c <= 0 : c >= 0;
            } else {
                flag = descending ? numberA <= numberB : numberA >= numberB;
            }
        }
    }
    if (atOrAbove) *atOrAbove = flag;
    return DBF_OK;
}

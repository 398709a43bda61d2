// dBASE sorting: records ordered by one field from keys read once (texts by collation key); O(n log n), bounded stack.
#include "dbase/dbf_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct TextKey {
    uint64_t Prefix[2];  // 16 bytes of the collation key after the start all keys share: most comparisons end here
    uint32_t KeyOffset;  // the whole collation key in the key area
    uint32_t KeyLength;
    int32_t RecNum;
    int32_t IsNull;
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
    int32_t IsNull;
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

// Orders keys: the NULLs (first..live, moved to the front) by record number, then the values
// (live..end) by the ranking, equal values by record number. std::sort is introsort: O(n log n)
// in the worst case with stack depth bounded by log n. Input already in order is only checked.
template <typename Key, typename Less>
void OrderKeys(Key* first, Key* live, Key* end, Less less) {
    std::sort(first, live, [](const Key& a, const Key& b) { return a.RecNum < b.RecNum; });
    if (!std::is_sorted(live, end, less)) std::sort(live, end, less);
}

// Offset of a field inside its record.
size_t FieldOffset(const DbfFileInfo* info, const DbfField* field) {
    return (size_t)(field->Data - info->RecordBuffer);
}

// Room for one collation key: a field's text of up to 255 characters.
const size_t SORT_KEY_MAX = 4096;

uint16_t SortText(DbfFileInfo* info, const DbfField* field, int descending, uint32_t count, int32_t* order) {
    size_t slot = TextSlot(field);
    size_t fieldAt = FieldOffset(info, field);
    TextKey* keys = static_cast<TextKey*>(AllocArray(count, sizeof(TextKey)));
    if (!keys) return DBF_NO_MEMORY;
    // The key area is sized at the first key, since the keys of one field's texts are about as long
    // as each other (a collation key's length differs from its text's by platform), and grows as needed.
    unsigned char* area = nullptr;
    uint64_t capacity = 0;
    uint64_t used = 0;
    int64_t firstKey = -1;  // offset of the first key
    uint32_t shared = 0;    // bytes every key so far starts with
    uint16_t result = ForEachRecord(info, count, [&](uint32_t recNum, const char* record) -> uint16_t {
        char text[DBF_TEXT_MAX];
        int32_t isNull = 0;
        uint16_t r = DbfFieldText(field, record + fieldAt, (int32_t)slot, text, &isNull);
        if (r != DBF_OK && r != DBF_TRUNCATED) return r;
        TextKey& key = keys[recNum];
        key.RecNum = (int32_t)recNum;
        key.IsNull = isNull;
        if (isNull) return DBF_OK;
        DbfOemToAnsi(info, text, strlen(text));
        if (!area) {
            unsigned char first[SORT_KEY_MAX];
            size_t firstLength = 0;
            if (!PlatCollationKey(text, strlen(text), first, sizeof first, &firstLength)) return DBF_NO_MEMORY;
            uint64_t estimate = (uint64_t)(count - recNum) * (firstLength + firstLength / 8 + 2) + SORT_KEY_MAX;
            capacity = estimate < UINT32_MAX ? estimate : UINT32_MAX;
            area = static_cast<unsigned char*>(AllocArray(capacity, 1));
            if (!area) return DBF_NO_MEMORY;
        }
        if (capacity - used < SORT_KEY_MAX) {
            // Room for the longest key, so that it goes straight into the area.
            uint64_t grown = capacity + capacity / 2 + SORT_KEY_MAX;
            if (grown > UINT32_MAX) grown = UINT32_MAX;
            if (grown <= capacity) return DBF_NO_MEMORY;
            unsigned char* moved = static_cast<unsigned char*>(PlatRealloc(area, (size_t)grown));
            if (!moved) return DBF_NO_MEMORY;
            area = moved;
            capacity = grown;
        }
        size_t room = capacity - used < SORT_KEY_MAX ? (size_t)(capacity - used) : SORT_KEY_MAX;
        size_t length = 0;
        if (!PlatCollationKey(text, strlen(text), area + used, room, &length)) return DBF_NO_MEMORY;
        key.KeyOffset = (uint32_t)used;
        key.KeyLength = (uint32_t)length;
        // The start every key shares so far, while the key is at hand.
        if (firstKey < 0) {
            firstKey = (int64_t)key.KeyOffset;
            shared = key.KeyLength;
        } else if (shared > 0) {
            shared = SharedWith(area + firstKey, area + key.KeyOffset, key.KeyLength, shared);
        }
        used += length;
        return DBF_OK;
    });
    if (result == DBF_OK) {
        const unsigned char* all = area;
        TextKey* live = std::partition(keys, keys + count, [](const TextKey& k) { return k.IsNull != 0; });
        // A start that every key shares decides nothing: the prefixes begin after it.
        uint32_t skip = firstKey < 0 ? 0 : shared;
        for (TextKey* k = live; k < keys + count; ++k) SetPrefix(k, all, skip);
        if (descending) {
            OrderKeys(keys, live, keys + count, [all, skip](const TextKey& a, const TextKey& b) {
                int c = CompareText(a, b, all, skip);
                return c != 0 ? c > 0 : a.RecNum < b.RecNum;
            });
        } else {
            OrderKeys(keys, live, keys + count, [all, skip](const TextKey& a, const TextKey& b) {
                int c = CompareText(a, b, all, skip);
                return c != 0 ? c < 0 : a.RecNum < b.RecNum;
            });
        }
        for (uint32_t i = 0; i < count; ++i) order[i] = keys[i].RecNum;
    }
    PlatFree(area);
    PlatFree(keys);
    return result;
}

uint16_t SortNumber(DbfFileInfo* info, const DbfField* field, int descending, uint32_t count, int32_t* order) {
    size_t fieldAt = FieldOffset(info, field);
    NumberKey* keys = static_cast<NumberKey*>(AllocArray(count, sizeof(NumberKey)));
    if (!keys) return DBF_NO_MEMORY;
    uint16_t result = ForEachRecord(info, count, [&](uint32_t recNum, const char* record) -> uint16_t {
        NumberKey& key = keys[recNum];
        key.RecNum = (int32_t)recNum;
        return DbfFieldNumber(field, record + fieldAt, &key.Value, &key.IsNull);
    });
    if (result == DBF_OK) {
        NumberKey* live = std::partition(keys, keys + count, [](const NumberKey& k) { return k.IsNull != 0; });
        if (descending) {
            OrderKeys(keys, live, keys + count, [](const NumberKey& a, const NumberKey& b) {
                return a.Value != b.Value ? a.Value > b.Value : a.RecNum < b.RecNum;
            });
        } else {
            OrderKeys(keys, live, keys + count, [](const NumberKey& a, const NumberKey& b) {
                return a.Value != b.Value ? a.Value < b.Value : a.RecNum < b.RecNum;
            });
        }
        for (uint32_t i = 0; i < count; ++i) order[i] = keys[i].RecNum;
    }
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

uint16_t DbfSort(DbfFileInfo* info, uint16_t field, int descending) {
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
    result = IsTextField(entry->FieldType) ? SortText(info, entry, descending, count, order)
                                           : SortNumber(info, entry, descending, count, order);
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

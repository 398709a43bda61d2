// dBASE sorting: orders the records by one field from keys read once, in O(n log n) with bounded stack.
#include "dbase/dbf_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct TextKey {
    uint64_t Prefix[2];  // PlatCompareKey of Text: most comparisons end here
    const char* Text;    // null for NULL
    int32_t RecNum;
};

// PlatCompare through the prefix keys first.
int CompareText(const TextKey& a, const TextKey& b) {
    if (a.Prefix[0] != b.Prefix[0]) return a.Prefix[0] < b.Prefix[0] ? -1 : 1;
    if (a.Prefix[1] != b.Prefix[1]) return a.Prefix[1] < b.Prefix[1] ? -1 : 1;
    return PlatCompare(a.Text, b.Text);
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

uint16_t SortText(DbfFileInfo* info, const DbfField* field, int descending, uint32_t count, int32_t* order) {
    size_t slot = TextSlot(field);
    size_t fieldAt = FieldOffset(info, field);
    char* arena = static_cast<char*>(AllocArray(count, slot));
    TextKey* keys = static_cast<TextKey*>(AllocArray(count, sizeof(TextKey)));
    if (!arena || !keys) {
        PlatFree(arena);
        PlatFree(keys);
        return DBF_NO_MEMORY;
    }
    uint16_t result = ForEachRecord(info, count, [&](uint32_t recNum, const char* record) -> uint16_t {
        char* text = arena + slot * recNum;
        int32_t isNull = 0;
        uint16_t r = DbfFieldText(field, record + fieldAt, (int32_t)slot, text, &isNull);
        if (r != DBF_OK && r != DBF_TRUNCATED) return r;
        PlatOemToAnsi(text);
        TextKey& key = keys[recNum];
        key.Text = isNull ? nullptr : text;
        key.RecNum = (int32_t)recNum;
        if (!isNull) PlatCompareKey(text, key.Prefix);
        return DBF_OK;
    });
    if (result == DBF_OK) {
        TextKey* live = std::partition(keys, keys + count, [](const TextKey& k) { return !k.Text; });
        if (descending) {
            OrderKeys(keys, live, keys + count, [](const TextKey& a, const TextKey& b) {
                int c = CompareText(a, b);
                return c != 0 ? c > 0 : a.RecNum < b.RecNum;
            });
        } else {
            OrderKeys(keys, live, keys + count, [](const TextKey& a, const TextKey& b) {
                int c = CompareText(a, b);
                return c != 0 ? c < 0 : a.RecNum < b.RecNum;
            });
        }
        for (uint32_t i = 0; i < count; ++i) order[i] = keys[i].RecNum;
    }
    PlatFree(arena);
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
    PlatOemToAnsiBuff(info->RecordBuffer, info->Header.RecordLength);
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

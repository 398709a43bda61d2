// The in-memory equality index of a join's inner table: record numbers by key, keys compared as the evaluator's equality.
#include <sql.h>

#include <cstring>

#include "convert/errors.h"
#include "platform/platform.h"
#include "sql/eval.h"
#include "sql/join.h"
#include "table/table.h"

namespace {

// Room for one key: a double, or the collation key of a text of up to 255 characters.
const size_t JOIN_KEY_MAX = 4096;

// A key's first entry and its hash, so that a probe reads an entry only when the hashes agree.
struct JoinBucket {
    int32_t First;  // -1 = empty
    uint32_t Hash;
};

struct JoinEntry {
    uint32_t Hash;
    uint32_t KeyOffset;  // in Keys
    uint32_t KeyLength;
    int32_t RecNum;
    int32_t Next;  // the next entry of the same key in file order, -1 = none
};

}  // namespace

// One block: this record, the entries in file order, the buckets, the key bytes.
struct JoinIndex {
    int32_t Count;
    uint32_t BucketMask;
    int32_t Cursor;   // the next entry of the visit, -1 = none; of a Direct index the record
    int32_t ScanAll;  // 1: the visit takes every entry in file order (the probe had no key)
    int32_t Direct;   // 1: the key is FeatureId, and the visit is the one record it names
    int32_t ReadFile;  // 1: the visit reads the table in file order, the terms deciding
    uint32_t Generation;  // the table's write counter when built
    JoinEntry* Entries;
    JoinBucket* Buckets;
    unsigned char* Keys;
    unsigned char Probe[JOIN_KEY_MAX];
};

namespace {

enum { KEY_NONE = 0, KEY_MADE = 1, KEY_UNKNOWN = 2 };

// The key of a text without its trailing blanks: the text itself where the collation calls only
// identical texts equal, else its collation key.
int TextKey(const char* text, size_t length, unsigned char* out, size_t* keyLength) {
    if (PlatCompareEqualIsBinary()) {
        if (length > JOIN_KEY_MAX) return KEY_UNKNOWN;
        std::memcpy(out, text, length);
        *keyLength = length;
        return KEY_MADE;
    }
    return PlatCollationKey(text, length, out, JOIN_KEY_MAX, keyLength) ? KEY_MADE : KEY_UNKNOWN;
}

// The key of a node's value under the evaluator's equality: NULL and not-a-number equal nothing
// (KEY_NONE); numbers compare as doubles, so -0 takes the key of 0; texts ignore trailing blanks
// and match as the platform collation's equality has it. KEY_UNKNOWN when no key can be made.
int KeyOf(const ParseNode* n, unsigned char* out, size_t* length) {
    if (n->IsNull) return KEY_NONE;
    if (n->ValueType == SQL_NUMERIC) {
        double value = n->Value.Number;
        if (value != value) return KEY_NONE;
        if (value == 0.0) value = 0.0;
        std::memcpy(out, &value, sizeof value);
        *length = sizeof value;
        return KEY_MADE;
    }
    if (n->ValueType != SQL_CHAR) return KEY_UNKNOWN;
    const char* text = n->Value.Text;
    size_t textLength = std::strlen(text);
    while (textLength > 0 && text[textLength - 1] == ' ') --textLength;
    return TextKey(text, textLength, out, length);
}

// Eight bytes at a time, each step multiplied through; the high half of the last product mixes in.
uint32_t HashOf(const unsigned char* key, size_t length) {
    uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, key + i, 8);
        hash = (hash ^ chunk) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    for (size_t k = 0; i < length; ++i, ++k) tail |= static_cast<uint64_t>(key[i]) << (8 * k);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool SameKey(const JoinIndex* index, const JoinEntry& entry, uint32_t hash, const unsigned char* key, size_t length) {
    return entry.Hash == hash && entry.KeyLength == length &&
           std::memcmp(index->Keys + entry.KeyOffset, key, length) == 0;
}

// The bucket that holds the key, or the empty bucket where it would go.
uint32_t FindBucket(const JoinIndex* index, uint32_t hash, const unsigned char* key, size_t length) {
    uint32_t bucket = hash & index->BucketMask;
    while (index->Buckets[bucket].First >= 0 &&
           (index->Buckets[bucket].Hash != hash || !SameKey(index, index->Entries[index->Buckets[bucket].First], hash, key, length)))
        bucket = (bucket + 1) & index->BucketMask;
    return bucket;
}

// The key of a text field's stored bytes, as KeyOf makes it of the value the evaluator reads:
// an all-blank field is NULL, and the text ends at a NUL or before its trailing blanks.
int StoredKeyOf(const char* bytes, int32_t width, unsigned char* out, size_t* length) {
    int32_t end = width;
    while (end > 0 && bytes[end - 1] == ' ') --end;
    if (end == 0) return KEY_NONE;
    const void* nul = std::memchr(bytes, '\0', static_cast<size_t>(end));
    size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : static_cast<size_t>(end);
    while (textLength > 0 && bytes[textLength - 1] == ' ') --textLength;
    return TextKey(bytes, textLength, out, length);
}

// Reads the table in file order, calling visit(recNum, key, length) for each row with a key.
// KEY_MADE when done, KEY_UNKNOWN when a row has no key; *rc holds an error code on failure.
template <typename Visit>
int ForEachKey(ParseTree* tree, TableCursor* table, int32_t column, unsigned char* key, int* rc, Visit visit) {
    *rc = TblRewind(table) == TBL_OK ? ERR_NONE : ERR_ISAM;
    const ParseNode* c = TreeNode(tree, column);
    uint16_t columnIndex = static_cast<uint16_t>(c->Column.ColumnIndex);
    bool stored = c->ValueType == SQL_CHAR && c->Column.Table == table;
    while (!*rc) {
        int fetched = TblFetchNext(table);
        if (fetched == TBL_END) break;
        if (fetched != TBL_OK) {
            *rc = ERR_ISAM;
            break;
        }
        size_t length = 0;
        const char* bytes = nullptr;
        int32_t width = 0;
        int made;
        if (stored && TblGetStoredText(table, columnIndex, &bytes, &width) == TBL_OK) {
            made = StoredKeyOf(bytes, width, key, &length);
        } else {
            *rc = EvaluateNode(tree, column);
            if (*rc) break;
            made = KeyOf(TreeNode(tree, column), key, &length);
        }
        if (made == KEY_UNKNOWN) return KEY_UNKNOWN;
        if (made == KEY_MADE && !visit(TblCurrentRow(table), key, length)) return KEY_UNKNOWN;
    }
    return KEY_MADE;
}

size_t AlignUp(size_t size) {
    return (size + 7) & ~static_cast<size_t>(7);
}

}  // namespace

int JoinIndexBuild(ParseTree* tree, int32_t element) {
    ParseNode* e = TreeNode(tree, element);
    int32_t column = e->List.KeyColumn;
    TableCursor* table = TreeNode(tree, e->List.Item)->Table.Table;
    if (column < 0 || !table) return ERR_INTERNAL;
    // The statement holds its table, so no other connection writes it; a write of this one drops it.
    uint32_t generation = table->Database ? *TblWriteCounter(table->Database, table->TableName) : 0;
    if (e->List.Index && e->List.Index->Generation == generation) return ERR_NONE;
    PlatFree(e->List.Index);
    e->List.Index = nullptr;

    // FeatureId is the record number plus one: no index, the key names the record.
    const ParseNode* keyColumn = TreeNode(tree, column);
    if (keyColumn->Column.ColumnIndex < table->NumVirtualColumns &&
        TreeNode(tree, e->List.KeyExpr)->ValueType == SQL_NUMERIC) {
        JoinIndex* direct = static_cast<JoinIndex*>(PlatAlloc(sizeof(JoinIndex)));
        if (!direct) return ERR_MEMORY;
        direct->Direct = 1;
        direct->Cursor = -1;
        direct->Generation = generation;
        e->List.Index = direct;
        return ERR_NONE;
    }

    // One pass in file order: the entries, at most one a record, and the key bytes, gathered
    // apart and moved behind the entries and buckets once their size is known.
    uint64_t room = static_cast<uint64_t>(TblRowCount(table)) + 1;
    uint64_t buckets = 16;
    while (buckets < 2 * room) buckets *= 2;
    uint64_t head = AlignUp(sizeof(JoinIndex)) + AlignUp(room * sizeof(JoinEntry)) + buckets * sizeof(JoinBucket);
    JoinIndex* index = head <= SIZE_MAX ? static_cast<JoinIndex*>(PlatAlloc(static_cast<size_t>(head))) : nullptr;
    if (!index) return TblRewind(table) == TBL_OK ? ERR_NONE : ERR_ISAM;
    index->Entries = reinterpret_cast<JoinEntry*>(reinterpret_cast<unsigned char*>(index) + AlignUp(sizeof(JoinIndex)));
    unsigned char* keys = nullptr;
    uint64_t keyBytes = 0, keyRoom = 0;
    unsigned char key[JOIN_KEY_MAX];
    int rc = ERR_NONE;
    int made = ForEachKey(tree, table, column, key, &rc, [&](int32_t recNum, const unsigned char* k, size_t length) {
        if (static_cast<uint64_t>(index->Count) >= room || keyBytes + length >= UINT32_MAX) return false;
        if (keyBytes + length > keyRoom) {
            uint64_t grown = keyRoom < 4096 ? 4096 : keyRoom * 2;
            while (grown < keyBytes + length) grown *= 2;
            unsigned char* larger =
                grown <= SIZE_MAX ? static_cast<unsigned char*>(PlatRealloc(keys, static_cast<size_t>(grown))) : nullptr;
            if (!larger) return false;
            keys = larger;
            keyRoom = grown;
        }
        JoinEntry& entry = index->Entries[index->Count++];
        entry.Hash = HashOf(k, length);
        entry.KeyOffset = static_cast<uint32_t>(keyBytes);
        entry.KeyLength = static_cast<uint32_t>(length);
        entry.RecNum = recNum;
        std::memcpy(keys + keyBytes, k, length);
        keyBytes += length;
        return true;
    });
    if (TblRewind(table) != TBL_OK && !rc) rc = ERR_ISAM;
    JoinIndex* whole = nullptr;
    if (!rc && made == KEY_MADE && head + keyBytes <= SIZE_MAX)
        whole = static_cast<JoinIndex*>(PlatRealloc(index, static_cast<size_t>(head + keyBytes)));
    if (!whole) {
        // No index for a key that cannot be made or for want of memory: the table is read in file order.
        PlatFree(index);
        PlatFree(keys);
        return rc;
    }
    index = whole;
    unsigned char* base = reinterpret_cast<unsigned char*>(index);
    index->Entries = reinterpret_cast<JoinEntry*>(base + AlignUp(sizeof(JoinIndex)));
    index->Buckets = reinterpret_cast<JoinBucket*>(base + AlignUp(sizeof(JoinIndex)) + AlignUp(room * sizeof(JoinEntry)));
    index->Keys = reinterpret_cast<unsigned char*>(index->Buckets + buckets);
    if (keyBytes > 0) std::memcpy(index->Keys, keys, static_cast<size_t>(keyBytes));
    PlatFree(keys);
    index->BucketMask = static_cast<uint32_t>(buckets - 1);
    index->Cursor = -1;

    // Chains: taking the entries from the last, each goes in front of its key's chain, so every
    // chain runs in file order.
    for (uint64_t b = 0; b < buckets; ++b) index->Buckets[b].First = -1;
    for (int32_t i = index->Count - 1; i >= 0; --i) {
        JoinEntry& entry = index->Entries[i];
        uint32_t bucket = FindBucket(index, entry.Hash, index->Keys + entry.KeyOffset, entry.KeyLength);
        entry.Next = index->Buckets[bucket].First;
        index->Buckets[bucket].First = i;
        index->Buckets[bucket].Hash = entry.Hash;
    }
    index->Generation = generation;
    TreeNode(tree, element)->List.Index = index;
    return ERR_NONE;
}

int JoinIndexStart(ParseTree* tree, int32_t element) {
    ParseNode* e = TreeNode(tree, element);
    JoinIndex* index = e->List.Index;
    if (!index) return ERR_INTERNAL;
    int rc = EvaluateNode(tree, e->List.KeyExpr);
    if (rc) return rc;
    size_t length = 0;
    const ParseNode* probe = TreeNode(tree, e->List.KeyExpr);
    int made = KeyOf(probe, index->Probe, &length);
    index->ScanAll = 0;
    index->ReadFile = 0;
    index->Cursor = -1;
    if (made == KEY_NONE && e->List.Next < 0) {
        // A single table's NULL parameter: "= ?" then tests for NULL, which no key finds.
        TableCursor* table = TreeNode(tree, e->List.Item)->Table.Table;
        if (!table || TblRewind(table) != TBL_OK) return ERR_ISAM;
        index->ReadFile = 1;
    } else if (index->Direct) {
        double value = probe->Value.Number;
        if (made == KEY_MADE && value >= 1.0 && value <= 2147483647.0 && value == static_cast<int32_t>(value))
            index->Cursor = static_cast<int32_t>(value) - 1;
    } else if (made == KEY_UNKNOWN) {
        // No key to look up: every row with a key is a candidate, and the terms decide.
        index->ScanAll = 1;
        index->Cursor = index->Count > 0 ? 0 : -1;
    } else if (made == KEY_MADE) {
        uint32_t hash = HashOf(index->Probe, length);
        index->Cursor = index->Buckets[FindBucket(index, hash, index->Probe, length)].First;
    }
    return ERR_NONE;
}

int32_t JoinIndexNext(JoinIndex* index) {
    if (index->ReadFile) return JOIN_NEXT_IN_FILE;
    if (index->Cursor < 0) return -1;
    if (index->Direct) {
        int32_t recNum = index->Cursor;
        index->Cursor = -1;
        return recNum;
    }
    const JoinEntry& entry = index->Entries[index->Cursor];
    if (index->ScanAll)
        index->Cursor = index->Cursor + 1 < index->Count ? index->Cursor + 1 : -1;
    else
        index->Cursor = entry.Next;
    return entry.RecNum;
}

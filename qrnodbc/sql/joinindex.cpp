// The in-memory equality index of a join's inner table: record numbers chained by the hash of their key.
#include <sql.h>

#include <algorithm>
#include <cstring>

#include "convert/errors.h"
#include "platform/platform.h"
#include "sql/eval.h"
#include "sql/join.h"
#include "table/table.h"

namespace {

// Room for one key: a double, or the collation key of a text of up to 255 characters.
const size_t JOIN_KEY_MAX = 4096;

// The link of a record that the index leaves out: deleted, or no key (NULL).
const int32_t JOIN_NO_KEY = -2;

// A record's key hash and the next record of its bucket, side by side so that a probe reads one
// place a record.
struct JoinLink {
    uint32_t Hash;
    int32_t Next;  // -1 = the bucket's last record; JOIN_NO_KEY for a record without a key
};

}  // namespace

// One block: this record, then a link per record, then the buckets. Records of one bucket chain in
// file order; a probe takes those whose hash is the key's, and the scan's terms, which hold the
// key's equality, decide each row. The index of one key is this record and the records listed.
struct JoinIndex {
    int32_t Count;        // records covered, in file order from 0
    uint32_t BucketMask;
    int32_t Cursor;   // the next record of the visit, -1 = none
    uint32_t ProbeHash;  // the hash of the visit's key
    int32_t ScanAll;  // 1: the visit takes every record with a key in file order (the probe had no key)
    int32_t Direct;   // 1: the key is FeatureId, and the visit is the one record it names
    int32_t ReadFile;  // 1: the visit reads the table in file order, the terms deciding
    int32_t Listed;   // 1: the visit takes the Count records of Records, in file order (one key's)
    uint32_t Generation;  // the table's write counter when built
    JoinLink* Links;
    int32_t* First;  // per bucket, -1 = empty
    int32_t* Records;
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

// Eight bytes at a time, each step multiplied through; the last bytes as one word (read with the
// bytes before them when the key is that long); the high half of the last product mixes in.
inline uint32_t HashOf(const unsigned char* key, size_t length) {
    uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, key + i, 8);
        hash = (hash ^ chunk) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    size_t rest = length - i;
    if (rest > 0 && length >= 8) {
        std::memcpy(&tail, key + length - 8, 8);
        tail >>= 8 * (8 - rest);
    } else {
        for (size_t k = 0; i < length; ++i, ++k) tail |= static_cast<uint64_t>(key[i]) << (8 * k);
    }
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool WordHasNul(uint64_t word) {
    return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

// Whether the first length bytes hold a NUL, eight bytes at a time (the last eight overlapping
// the ones before them when the length is no multiple of eight).
bool HasNul(const char* bytes, int32_t length) {
    uint64_t word;
    if (length < 8) {
        for (int32_t i = 0; i < length; ++i)
            if (bytes[i] == '\0') return true;
        return false;
    }
    for (int32_t i = 0; i + 8 <= length; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        if (WordHasNul(word)) return true;
    }
    std::memcpy(&word, bytes + length - 8, 8);
    return WordHasNul(word);
}

// The text length of a text field's stored bytes, as KeyOf takes the value the evaluator reads:
// -1 for an all-blank field (NULL), else the text up to a NUL, without its trailing blanks.
int32_t StoredTextLength(const char* bytes, int32_t width) {
    const uint64_t BLANKS = 0x2020202020202020ULL;
    int32_t end = width;
    for (; end >= 8; end -= 8) {
        // Little-endian: the word's last bytes are its high ones, so its leading zero bits
        // after the XOR count the trailing blanks.
        uint64_t word;
        std::memcpy(&word, bytes + end - 8, 8);
        word ^= BLANKS;
        if (word) {
            end -= __builtin_clzll(word) >> 3;
            break;
        }
    }
    if (end < 8)
        while (end > 0 && bytes[end - 1] == ' ') --end;
    if (end == 0) return -1;
    if (!HasNul(bytes, end)) return end;
    end = static_cast<int32_t>(static_cast<const char*>(std::memchr(bytes, '\0', static_cast<size_t>(end))) - bytes);
    while (end > 0 && bytes[end - 1] == ' ') --end;
    return end;
}

// The hash of a stored text field's key, as HashOf of the key KeyOf makes of its value.
int StoredKeyHash(const char* bytes, int32_t width, bool binary, unsigned char* key, uint32_t* hash) {
    int32_t length = StoredTextLength(bytes, width);
    if (length < 0) return KEY_NONE;
    if (binary) {
        *hash = HashOf(reinterpret_cast<const unsigned char*>(bytes), static_cast<size_t>(length));
        return KEY_MADE;
    }
    size_t keyLength = 0;
    int made = TextKey(bytes, static_cast<size_t>(length), key, &keyLength);
    if (made == KEY_MADE) *hash = HashOf(key, keyLength);
    return made;
}

// Reads the records' bytes a run at a time for a text column, in file order: visit(recNum, keyed,
// hash) for each record, keyed false for a deleted one or a NULL, until visit returns false. False
// when it stopped so or memory is short; *rc holds an error code on failure, *made KEY_UNKNOWN when
// a record has no key.
template <typename Visit>
bool ForEachStoredHash(TableCursor* table, const TblTextPlace& place, unsigned char* key, int* made, int* rc,
                       Visit visit) {
    const size_t RUN_BYTES = 256 * 1024;
    size_t recordLength = static_cast<size_t>(place.RecordLength);
    int32_t runMax = recordLength < RUN_BYTES ? static_cast<int32_t>(RUN_BYTES / recordLength) : 1;
    char* scratch = static_cast<char*>(PlatAlloc(static_cast<size_t>(runMax) * recordLength));
    if (!scratch) return false;
    bool binary = PlatCompareEqualIsBinary();
    bool going = true;
    for (int32_t recNum = 0; going && *made == KEY_MADE;) {
        const char* records = nullptr;
        int32_t count = 0;
        if (TblReadRun(table, recNum, runMax, scratch, &records, &count) != TBL_OK) {
            *rc = ERR_ISAM;
            break;
        }
        if (count == 0) break;
        for (int32_t i = 0; i < count && going; ++i, ++recNum) {
            const char* record = records + static_cast<size_t>(i) * recordLength;
            uint32_t hash = 0;
            int keyMade = KEY_NONE;
            if (TblRunRowIsLive(table, record, recNum))
                keyMade = StoredKeyHash(record + place.Offset, place.Width, binary, key, &hash);
            if (keyMade == KEY_UNKNOWN) {
                *made = KEY_UNKNOWN;
                break;
            }
            going = visit(recNum, keyMade == KEY_MADE, hash);
        }
    }
    PlatFree(scratch);
    return going;
}

// Reads the table in file order through the evaluator: each row's hash, the other records marked.
// False when a record lies beyond the index's room; *rc and *made as ForEachStoredHash.
bool HashEvaluated(ParseTree* tree, TableCursor* table, int32_t column, JoinIndex* index, unsigned char* key, int* made,
                   int* rc) {
    for (int32_t r = 0; r < index->Count; ++r) index->Links[r].Next = JOIN_NO_KEY;
    *rc = TblRewind(table) == TBL_OK ? ERR_NONE : ERR_ISAM;
    while (!*rc) {
        int fetched = TblFetchNext(table);
        if (fetched == TBL_END) break;
        if (fetched != TBL_OK) {
            *rc = ERR_ISAM;
            break;
        }
        int32_t recNum = TblCurrentRow(table);
        if (recNum < 0 || recNum >= index->Count) return false;
        *rc = EvaluateNode(tree, column);
        if (*rc) break;
        size_t length = 0;
        int keyMade = KeyOf(TreeNode(tree, column), key, &length);
        if (keyMade == KEY_UNKNOWN) {
            *made = KEY_UNKNOWN;
            break;
        }
        if (keyMade == KEY_NONE) continue;
        index->Links[recNum].Hash = HashOf(key, length);
        index->Links[recNum].Next = -1;
    }
    return true;
}

// The visit's first record from `recNum` on whose key has the probe's hash, or -1.
int32_t MatchFrom(const JoinIndex* index, int32_t recNum) {
    while (recNum >= 0 && index->Links[recNum].Hash != index->ProbeHash) recNum = index->Links[recNum].Next;
    return recNum;
}

// The first record from `recNum` on with a key, or -1.
int32_t KeyedFrom(const JoinIndex* index, int32_t recNum) {
    while (recNum < index->Count && index->Links[recNum].Next == JOIN_NO_KEY) ++recNum;
    return recNum < index->Count ? recNum : -1;
}

size_t AlignUp(size_t size) {
    return (size + 7) & ~static_cast<size_t>(7);
}

// The index of an execution that runs once, by a text column: the records of its one key's hash
// listed in file order, the block growing as they are found. No index (the table read in file
// order) when the key is NULL or cannot be made, or memory is short. An error code.
int BuildOneKeyIndex(ParseTree* tree, ParseNode* e, TableCursor* table, const TblTextPlace& place, uint32_t generation) {
    unsigned char key[JOIN_KEY_MAX];
    size_t length = 0;
    int rc = EvaluateNode(tree, e->List.KeyExpr);
    if (rc) return rc;
    if (KeyOf(TreeNode(tree, e->List.KeyExpr), key, &length) != KEY_MADE)
        return TblRewind(table) == TBL_OK ? ERR_NONE : ERR_ISAM;
    uint32_t probeHash = HashOf(key, length);
    const size_t head = AlignUp(sizeof(JoinIndex));
    int32_t room = 64;
    JoinIndex* index = static_cast<JoinIndex*>(PlatAlloc(head + room * sizeof(int32_t)));
    int made = KEY_MADE;
    bool done = index && ForEachStoredHash(table, place, key, &made, &rc, [&](int32_t recNum, bool keyed, uint32_t hash) {
        if (!keyed || hash != probeHash) return true;
        if (index->Count == room) {
            if (room > INT32_MAX / 2) return false;
            JoinIndex* larger = static_cast<JoinIndex*>(PlatRealloc(index, head + 2 * static_cast<size_t>(room) * sizeof(int32_t)));
            if (!larger) return false;
            index = larger;
            room *= 2;
        }
        reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(index) + head)[index->Count++] = recNum;
        return true;
    });
    if (TblRewind(table) != TBL_OK && !rc) rc = ERR_ISAM;
    if (rc || made != KEY_MADE || !done) {
        PlatFree(index);
        return rc;
    }
    index->Records = reinterpret_cast<int32_t*>(reinterpret_cast<unsigned char*>(index) + head);
    index->Listed = 1;
    index->Cursor = -1;
    index->Generation = generation;
    e->List.Index = index;
    return ERR_NONE;
}

}  // namespace

int JoinIndexBuild(ParseTree* tree, int32_t element) {
    ParseNode* e = TreeNode(tree, element);
    int32_t column = e->List.KeyColumn;
    TableCursor* table = TreeNode(tree, e->List.Item)->Table.Table;
    if (column < 0 || !table) return ERR_INTERNAL;
    // The statement holds its table, so no other connection writes it; a write of this one drops it.
    uint32_t generation = table->Database ? *TblWriteCounter(table->Database, table->TableName) : 0;
    if (e->List.Index && e->List.Index->Generation == generation && !e->List.OneKey) return ERR_NONE;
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

    TblTextPlace place;
    const ParseNode* c = TreeNode(tree, column);
    bool stored = c->ValueType == SQL_CHAR && c->Column.Table == table &&
                  TblStoredTextPlace(table, static_cast<uint16_t>(c->Column.ColumnIndex), &place) == TBL_OK;
    if (e->List.OneKey && stored) return BuildOneKeyIndex(tree, e, table, place, generation);

    // One block sized once from the record count: the header, a link per record, and about one
    // bucket per record.
    uint64_t room = static_cast<uint64_t>(TblRowCount(table));
    uint64_t buckets = 16;
    while (buckets < room) buckets *= 2;
    uint64_t links = AlignUp(room * sizeof(JoinLink));
    uint64_t size = AlignUp(sizeof(JoinIndex)) + links + buckets * sizeof(int32_t);
    JoinIndex* index = size <= SIZE_MAX ? static_cast<JoinIndex*>(PlatAlloc(static_cast<size_t>(size))) : nullptr;
    if (!index) return TblRewind(table) == TBL_OK ? ERR_NONE : ERR_ISAM;
    PlatAdviseLarge(index, static_cast<size_t>(size));
    unsigned char* base = reinterpret_cast<unsigned char*>(index);
    index->Count = static_cast<int32_t>(room);
    index->BucketMask = static_cast<uint32_t>(buckets - 1);
    index->Cursor = -1;
    index->Links = reinterpret_cast<JoinLink*>(base + AlignUp(sizeof(JoinIndex)));
    index->First = reinterpret_cast<int32_t*>(base + AlignUp(sizeof(JoinIndex)) + links);

    // A text column is hashed on the records' bytes, read in runs; any other key through the evaluator.
    unsigned char key[JOIN_KEY_MAX];
    int rc = ERR_NONE;
    int made = KEY_MADE;
    bool fits;
    if (stored) {
        int32_t reached = 0;
        fits = ForEachStoredHash(table, place, key, &made, &rc, [index, &reached](int32_t recNum, bool keyed, uint32_t hash) {
            if (recNum >= index->Count) return false;
            index->Links[recNum].Hash = hash;
            index->Links[recNum].Next = keyed ? -1 : JOIN_NO_KEY;
            reached = recNum + 1;
            return true;
        });
        // Records the header counts beyond the data's end have no key.
        for (int32_t r = reached; r < index->Count; ++r) index->Links[r].Next = JOIN_NO_KEY;
    } else {
        fits = HashEvaluated(tree, table, column, index, key, &made, &rc);
    }
    if (TblRewind(table) != TBL_OK && !rc) rc = ERR_ISAM;
    if (rc || made != KEY_MADE || !fits) {
        // No index for a key that cannot be made, a table that grew past its count or want of
        // memory: the table is read in file order.
        PlatFree(index);
        return rc;
    }

    // Chains: taking the records from the last, each goes in front of its bucket's chain, so every
    // chain runs in file order. The buckets are read at random: each is fetched some records ahead.
    const int32_t AHEAD = 16;
    int32_t* first = index->First;
    JoinLink* link = index->Links;
    uint32_t mask = index->BucketMask;
    std::fill(first, first + buckets, -1);
    for (int32_t r = index->Count - 1; r >= 0; --r) {
        if (r >= AHEAD) __builtin_prefetch(&first[link[r - AHEAD].Hash & mask], 1);
        if (link[r].Next == JOIN_NO_KEY) continue;
        int32_t* bucket = &first[link[r].Hash & mask];
        link[r].Next = *bucket;
        *bucket = r;
    }
    index->Generation = generation;
    e->List.Index = index;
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
    } else if (index->Listed) {
        index->Cursor = index->Count > 0 ? 0 : -1;
    } else if (index->Direct) {
        double value = probe->Value.Number;
        if (made == KEY_MADE && value >= 1.0 && value <= 2147483647.0 && value == static_cast<int32_t>(value))
            index->Cursor = static_cast<int32_t>(value) - 1;
    } else if (made == KEY_UNKNOWN) {
        // No key to look up: every row with a key is a candidate, and the terms decide.
        index->ScanAll = 1;
        index->Cursor = KeyedFrom(index, 0);
    } else if (made == KEY_MADE) {
        index->ProbeHash = HashOf(index->Probe, length);
        index->Cursor = MatchFrom(index, index->First[index->ProbeHash & index->BucketMask]);
    }
    return ERR_NONE;
}

int32_t JoinIndexNext(JoinIndex* index) {
    if (index->ReadFile) return JOIN_NEXT_IN_FILE;
    int32_t recNum = index->Cursor;
    if (recNum < 0) return -1;
    if (index->Listed) {
        // The cursor is a place in the list.
        index->Cursor = recNum + 1 < index->Count ? recNum + 1 : -1;
        return index->Records[recNum];
    }
    if (index->Direct)
        index->Cursor = -1;
    else if (index->ScanAll)
        index->Cursor = KeyedFrom(index, recNum + 1);
    else
        index->Cursor = MatchFrom(index, index->Links[recNum].Next);
    return recNum;
}

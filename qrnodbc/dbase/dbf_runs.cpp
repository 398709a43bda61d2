// Sort runs in temporary files: written in order, merged k at a time, deleted on every path.
#include "dbase/dbf_runs.h"

#include <cstring>

namespace {

const char* const RUN_PREFIX = "QRS";
const uint32_t MAX_FAN_IN = 64;
const uint32_t TEXT_HEADER = 6;
const uint32_t NUMBER_ENTRY = 12;

// Deletes the leftovers of sorts that ended without deleting their runs (the process was
// killed). A run in use by a live sort is open without sharing, so its deletion fails.
void DeleteStaleRuns(const char* dir) {
    char pattern[320];
    char name[300];
    size_t length = strlen(dir);
    if (length + 10 >= sizeof pattern) return;
    memcpy(pattern, dir, length);
    memcpy(pattern + length, "QRS*.TMP", 9);
    PLAT_FIND find = PlatFindFirst(pattern, name, sizeof name);
    if (!find) return;
    do {
        char path[620];
        size_t nameLength = strlen(name);
        if (length + nameLength < sizeof path) {
            memcpy(path, dir, length);
            memcpy(path + length, name, nameLength + 1);
            PlatFileDelete(path);
        }
    } while (PlatFindNext(find, name, sizeof name));
    PlatFindClose(find);
}

// Opens spill file `which` under a new temporary name, created first and then opened without
// sharing; a name that another process took meanwhile is given up for a new one.
uint16_t OpenSpill(DbfRunSet* set, int which) {
    DbfSpillFile* spill = &set->Files[which];
    for (int attempt = 0; attempt < 4 && !spill->File; ++attempt) {
        if (!PlatTempFileName(set->Dir, RUN_PREFIX, spill->Name, sizeof spill->Name)) break;
        spill->File = PlatFileOpen(spill->Name, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS,
                                   PLAT_FLAG_SEQUENTIAL);
        if (!spill->File && PlatLastFileError() != PLAT_ERR_SHARING) PlatFileDelete(spill->Name);
        if (!spill->File) spill->Name[0] = '\0';
    }
    spill->End = 0;
    return spill->File ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

void CloseSpill(DbfSpillFile* spill) {
    if (spill->File) PlatFileClose(spill->File);
    spill->File = nullptr;
    if (spill->Name[0]) PlatFileDelete(spill->Name);
    spill->Name[0] = '\0';
}

uint16_t Flush(DbfRunSet* set) {
    if (set->WriteUsed == 0) return DBF_OK;
    DbfSpillFile* spill = &set->Files[set->Current];
    bool written = PlatFileSeek(spill->File, spill->End, PLAT_SEEK_SET, nullptr) &&
                   PlatFileWrite(spill->File, set->WriteBuffer, set->WriteUsed);
    spill->End += set->WriteUsed;
    set->WriteUsed = 0;
    return written ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

uint16_t AddRun(DbfRunSet* set) {
    if (set->Count == set->Capacity) {
        uint32_t grown = set->Capacity ? set->Capacity * 2 : 16;
        DbfRun* runs = static_cast<DbfRun*>(PlatRealloc(set->Runs, sizeof(DbfRun) * grown));
        if (!runs) return DBF_NO_MEMORY;
        set->Runs = runs;
        set->Capacity = grown;
    }
    DbfRun* run = &set->Runs[set->Count++];
    run->Offset = set->Files[set->Current].End + set->WriteUsed;
    run->Bytes = 0;
    return DBF_OK;
}

// One run being read back; the readers of one pass share the file and each seeks to its own place.
struct Reader {
    PLAT_FILE File;
    int64_t Next;   // where the run's next unread byte is
    uint64_t Left;  // bytes of the run not yet read
    unsigned char* Buffer;
    uint32_t Have;  // bytes of Buffer read from the file
    uint32_t At;    // start of the current entry
};

// Makes need bytes from At on available in the buffer. False on a read failure or a short run.
bool Need(Reader* r, uint32_t need) {
    if (r->Have - r->At >= need) return true;
    memmove(r->Buffer, r->Buffer + r->At, r->Have - r->At);
    r->Have -= r->At;
    r->At = 0;
    uint32_t want = DBF_RUN_BUFFER - r->Have;
    if (want > r->Left) want = (uint32_t)r->Left;
    if (want > 0) {
        uint32_t done = 0;
        if (!PlatFileSeek(r->File, r->Next, PLAT_SEEK_SET, nullptr) ||
            !PlatFileRead(r->File, r->Buffer + r->Have, want, &done) || done != want)
            return false;
        r->Have += done;
        r->Left -= done;
        r->Next += done;
    }
    return r->Have - r->At >= need;
}

bool AtEnd(const Reader* r) {
    return r->At == r->Have && r->Left == 0;
}

// Bytes of the entry at the reader's position, all of it in the buffer; 0 when it cannot be read.
uint32_t LoadEntry(Reader* r, int format) {
    if (format == DBF_RUN_NUMBER) return Need(r, NUMBER_ENTRY) ? NUMBER_ENTRY : 0;
    if (!Need(r, TEXT_HEADER)) return 0;
    uint16_t length;
    memcpy(&length, r->Buffer + r->At + 4, 2);
    return Need(r, TEXT_HEADER + length) ? TEXT_HEADER + length : 0;
}

int32_t RecNumOf(const unsigned char* entry, int format) {
    int32_t recNum;
    memcpy(&recNum, entry + (format == DBF_RUN_NUMBER ? 8 : 0), 4);
    return recNum;
}

// The sort's order of two entries: the key (reversed when descending), then the record number.
bool Before(const unsigned char* a, const unsigned char* b, int format, int descending) {
    int c;
    if (format == DBF_RUN_NUMBER) {
        double x, y;
        memcpy(&x, a, 8);
        memcpy(&y, b, 8);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        uint16_t la, lb;
        memcpy(&la, a + 4, 2);
        memcpy(&lb, b + 4, 2);
        c = memcmp(a + TEXT_HEADER, b + TEXT_HEADER, la < lb ? la : lb);
        if (c == 0) c = la < lb ? -1 : la > lb ? 1 : 0;
    }
    if (descending) c = -c;
    return c != 0 ? c < 0 : RecNumOf(a, format) < RecNumOf(b, format);
}

// Merges the k runs from runs[0] on (in file `from`) into out, or (out null) into a new run of the
// current file.
uint16_t MergeGroup(DbfRunSet* set, const DbfRun* runs, uint32_t k, PLAT_FILE from, Reader* readers,
                    uint32_t* heap, uint32_t* sizes, int32_t* out) {
    uint16_t result = out ? (uint16_t)DBF_OK : AddRun(set);
    uint32_t live = 0;
    int format = set->Format, descending = set->Descending;
    for (uint32_t i = 0; result == DBF_OK && i < k; ++i) {
        Reader* r = &readers[i];
        r->File = from;
        r->Next = runs[i].Offset;
        r->Left = runs[i].Bytes;
        r->Have = r->At = 0;
        if (AtEnd(r)) continue;
        sizes[i] = LoadEntry(r, format);
        if (sizes[i] == 0) result = DBF_READ_ERROR;
        heap[live++] = i;
    }
    auto less = [&](uint32_t a, uint32_t b) {
        return Before(readers[a].Buffer + readers[a].At, readers[b].Buffer + readers[b].At, format, descending);
    };
    auto siftDown = [&](uint32_t at) {
        for (;;) {
            uint32_t least = at, left = 2 * at + 1, right = left + 1;
            if (left < live && less(heap[left], heap[least])) least = left;
            if (right < live && less(heap[right], heap[least])) least = right;
            if (least == at) return;
            uint32_t t = heap[at];
            heap[at] = heap[least];
            heap[least] = t;
            at = least;
        }
    };
    if (result == DBF_OK)
        for (uint32_t i = live / 2; i-- > 0;) siftDown(i);
    uint64_t emitted = 0;
    while (result == DBF_OK && live > 0) {
        uint32_t top = heap[0];
        Reader* r = &readers[top];
        const unsigned char* entry = r->Buffer + r->At;
        if (out) {
            out[emitted++] = RecNumOf(entry, format);
        } else {
            result = DbfRunPut(set, entry, sizes[top]);
        }
        r->At += sizes[top];
        if (AtEnd(r)) {
            heap[0] = heap[--live];
        } else {
            sizes[top] = LoadEntry(r, format);
            if (sizes[top] == 0) result = DBF_READ_ERROR;
        }
        siftDown(0);
    }
    return result;
}

}  // namespace

void DbfRunsBegin(DbfRunSet* set, int format, int descending, uint64_t memory) {
    memset(set, 0, sizeof *set);
    set->Format = format;
    set->Descending = descending;
    set->Memory = memory;
}

uint16_t DbfRunStart(DbfRunSet* set) {
    if (!set->WriteBuffer) {
        if (!PlatTempDir(set->Dir, sizeof set->Dir)) return DBF_WRITE_ERROR;
        DeleteStaleRuns(set->Dir);
        set->WriteBuffer = static_cast<unsigned char*>(PlatAlloc(DBF_RUN_BUFFER));
        if (!set->WriteBuffer) return DBF_NO_MEMORY;
        uint16_t result = OpenSpill(set, 0);
        if (result != DBF_OK) return result;
    }
    return AddRun(set);
}

uint16_t DbfRunPut(DbfRunSet* set, const void* bytes, uint32_t length) {
    if (DBF_RUN_BUFFER - set->WriteUsed < length) {
        uint16_t result = Flush(set);
        if (result != DBF_OK) return result;
    }
    memcpy(set->WriteBuffer + set->WriteUsed, bytes, length);
    set->WriteUsed += length;
    set->Runs[set->Count - 1].Bytes += length;
    return DBF_OK;
}

uint16_t DbfRunFinish(DbfRunSet* set) {
    return Flush(set);
}

uint16_t DbfRunsMerge(DbfRunSet* set, int32_t* out) {
    uint64_t fanIn = set->Memory / DBF_RUN_BUFFER;
    uint32_t k = fanIn < 2 ? 2 : fanIn > MAX_FAN_IN ? MAX_FAN_IN : (uint32_t)fanIn;
    Reader* readers = static_cast<Reader*>(PlatAlloc(sizeof(Reader) * k));
    uint32_t* heap = static_cast<uint32_t*>(PlatAlloc(sizeof(uint32_t) * k));
    uint32_t* sizes = static_cast<uint32_t*>(PlatAlloc(sizeof(uint32_t) * k));
    uint16_t result = readers && heap && sizes ? (uint16_t)DBF_OK : (uint16_t)DBF_NO_MEMORY;
    for (uint32_t i = 0; result == DBF_OK && i < k; ++i) {
        readers[i].Buffer = static_cast<unsigned char*>(PlatAlloc(DBF_RUN_BUFFER));
        if (!readers[i].Buffer) result = DBF_NO_MEMORY;
    }
    // Passes over all runs, k at a time, into the other file until k or fewer are left.
    while (result == DBF_OK && set->Count > k) {
        int to = 1 - set->Current;
        if (!set->Files[to].File) result = OpenSpill(set, to);
        if (result != DBF_OK) break;
        PLAT_FILE from = set->Files[set->Current].File;
        DbfRun* runs = set->Runs;
        uint32_t count = set->Count;
        set->Runs = nullptr;
        set->Count = set->Capacity = 0;
        set->Current = to;
        set->Files[to].End = 0;
        for (uint32_t i = 0; result == DBF_OK && i < count; i += k) {
            uint32_t group = count - i < k ? count - i : k;
            result = MergeGroup(set, runs + i, group, from, readers, heap, sizes, nullptr);
            if (result == DBF_OK) result = DbfRunFinish(set);
        }
        PlatFree(runs);
        // The runs just read take no room while the next pass writes over them.
        if (result == DBF_OK && !(PlatFileSeek(from, 0, PLAT_SEEK_SET, nullptr) && PlatFileSetEnd(from)))
            result = DBF_WRITE_ERROR;
    }
    if (result == DBF_OK)
        result = MergeGroup(set, set->Runs, set->Count, set->Files[set->Current].File, readers, heap, sizes, out);
    if (readers)
        for (uint32_t i = 0; i < k; ++i) PlatFree(readers[i].Buffer);
    PlatFree(readers);
    PlatFree(heap);
    PlatFree(sizes);
    return result;
}

void DbfRunsEnd(DbfRunSet* set) {
    CloseSpill(&set->Files[0]);
    CloseSpill(&set->Files[1]);
    PlatFree(set->Runs);
    PlatFree(set->WriteBuffer);
    memset(set, 0, sizeof *set);
}

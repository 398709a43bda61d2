// Held writes: positioned writes at a file's end and in its header kept in memory, written out together.
//
// Rules. A file that holds writes (PlatFileHoldWrites) keeps two things in memory: the tail, bytes
// that continue or overwrite one another from one offset on (up to the capacity), and the head, one
// run of bytes inside the first PLAT_HELD_HEAD bytes of the file (a header). A PlatFileWriteAt that
// fits one of them without touching the other is held; any other write the file is asked for first
// writes out what it holds. What is held reaches the file, the tail first, then the head:
//   - when a positioned write fits neither (the tail is full, or the write lies elsewhere);
//   - before every other operation of that open of the file, a seek excepted: read, write, set
//     end, size, flush (so the data is on disk when a flush returns), start of a flush, mapping,
//     close; and when holding stops or PlatFileWriteHeld is called.
// Other opens of the file see only what has reached it: whoever holds writes calls
// PlatFileWriteHeld before anything else reads the file.
// A crash loses what was held, and the writes that reached the file may have reached it in any
// order: holding suits files that are restored from copies after a crash.
// A failed write-out loses what was held. The file then fails every later write, write-out and
// flush until it is closed (its close fails too), so that the loss reaches whoever commits.
#include "platform/common/held.h"

#include <cstring>

struct PlatHeld {
    unsigned char* Tail;
    uint32_t Capacity;
    uint32_t TailUsed;
    int64_t TailStart;
    uint32_t HeadFrom;  // held head bytes [HeadFrom, HeadTo); HeadTo == 0: none
    uint32_t HeadTo;
    bool Failed;
    unsigned char Head[PLAT_HELD_HEAD];
};

namespace {

bool Overlaps(int64_t from, int64_t to, int64_t otherFrom, int64_t otherTo) {
    return from < otherTo && otherFrom < to;
}

// Copies the write into the head or the tail when it fits there; false when it must wait.
bool Take(PlatHeld* held, int64_t offset, const void* buffer, uint32_t count) {
    int64_t end = offset + count;
    bool tailOverlaps = held->TailUsed > 0 && Overlaps(offset, end, held->TailStart, held->TailStart + held->TailUsed);
    bool headOverlaps = held->HeadTo > 0 && Overlaps(offset, end, held->HeadFrom, held->HeadTo);
    if (end <= PLAT_HELD_HEAD && !tailOverlaps &&
        (held->HeadTo == 0 || (offset <= held->HeadTo && end >= held->HeadFrom))) {
        memcpy(held->Head + offset, buffer, count);
        if (held->HeadTo == 0 || offset < held->HeadFrom) held->HeadFrom = (uint32_t)offset;
        if (end > held->HeadTo) held->HeadTo = (uint32_t)end;
        return true;
    }
    if (headOverlaps || count > held->Capacity) return false;
    if (held->TailUsed == 0) held->TailStart = offset;
    if (offset < held->TailStart || offset > held->TailStart + held->TailUsed ||
        end - held->TailStart > held->Capacity)
        return false;
    memcpy(held->Tail + (offset - held->TailStart), buffer, count);
    if (end - held->TailStart > held->TailUsed) held->TailUsed = (uint32_t)(end - held->TailStart);
    return true;
}

}  // namespace

bool PlatHeldWriteOut(PLAT_FILE file) {
    PlatHeld* held = file ? *PlatHeldSlot(file) : nullptr;
    if (!held) return true;
    if (held->Failed) {
        PlatNoteFileError(PLAT_ERR_OTHER);
        return false;
    }
    bool ok = held->TailUsed == 0 || PlatRawWriteAt(file, held->TailStart, held->Tail, held->TailUsed);
    ok = ok && (held->HeadTo == 0 ||
                PlatRawWriteAt(file, held->HeadFrom, held->Head + held->HeadFrom, held->HeadTo - held->HeadFrom));
    held->TailUsed = 0;
    held->HeadTo = 0;
    held->Failed = !ok;
    return ok;
}

void PlatHeldRelease(PLAT_FILE file) {
    PlatHeld** slot = PlatHeldSlot(file);
    if (*slot) PlatFree((*slot)->Tail);
    PlatFree(*slot);
    *slot = nullptr;
}

bool PlatFileWriteAt(PLAT_FILE file, int64_t offset, const void* buffer, uint32_t count) {
    if (!file || offset < 0 || (!buffer && count > 0)) {
        PlatNoteFileError(PLAT_ERR_OTHER);
        return false;
    }
    PlatHeld* held = *PlatHeldSlot(file);
    if (!held) return PlatRawWriteAt(file, offset, buffer, count);
    if (held->Failed) {
        PlatNoteFileError(PLAT_ERR_OTHER);
        return false;
    }
    if (Take(held, offset, buffer, count)) return true;
    if (!PlatHeldWriteOut(file)) return false;
    return Take(held, offset, buffer, count) || PlatRawWriteAt(file, offset, buffer, count);
}

bool PlatFileHoldWrites(PLAT_FILE file, uint32_t capacity) {
    if (!file) {
        PlatNoteFileError(PLAT_ERR_OTHER);
        return false;
    }
    PlatHeld** slot = PlatHeldSlot(file);
    if (*slot && (*slot)->Capacity == capacity) return true;
    bool ok = PlatHeldWriteOut(file);
    if (*slot && (*slot)->Failed) return false;  // the loss stays known until the file is closed
    PlatHeldRelease(file);
    if (capacity == 0 || !ok) return ok;
    PlatHeld* held = static_cast<PlatHeld*>(PlatAlloc(sizeof(PlatHeld)));
    unsigned char* tail = held ? static_cast<unsigned char*>(PlatAlloc(capacity)) : nullptr;
    if (!tail) {
        PlatFree(held);
        PlatNoteFileError(PLAT_ERR_OTHER);
        return false;  // writes go straight to the file
    }
    held->Tail = tail;
    held->Capacity = capacity;
    *slot = held;
    return true;
}

bool PlatFileWriteHeld(PLAT_FILE file) {
    return PlatHeldWriteOut(file);
}

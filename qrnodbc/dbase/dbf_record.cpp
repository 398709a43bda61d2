// dBASE records: positioning, raw reads, write-back and reading in file or sorted order.
#include "dbase/dbf_internal.h"

#include <cstring>

namespace {

// Where reads end with read-only access: the data as the header counts it, never past the view.
int64_t ViewDataEnd(const DbfFileInfo* info) {
    int64_t end = DbfRecordOffset(info, info->Header.RecordCount);
    return end < (int64_t)info->ViewSize ? end : (int64_t)info->ViewSize;
}

// Makes the read-ahead window hold the file from offset on (as much of length bytes, at most
// DBF_WINDOW_SIZE, as the file has), unless it holds those bytes already.
bool WindowCover(DbfFileInfo* info, int64_t offset, uint32_t length) {
    if (offset >= info->WindowStart && offset + length <= info->WindowStart + info->WindowSize) return true;
    if (!DbfWindowWriteBack(info)) return false;
    info->WindowSize = 0;
    uint32_t got = 0;
    if (!PlatFileSeek(info->File, offset, PLAT_SEEK_SET, nullptr) ||
        !PlatFileRead(info->File, info->Window, DBF_WINDOW_SIZE, &got))
        return false;
    info->WindowStart = offset;
    info->WindowSize = got;
    return true;
}

// Reads length bytes at offset into ReadBuffer through the read-ahead window (fewer at the end of
// the file: *done says how many).
bool WindowRead(DbfFileInfo* info, int64_t offset, uint32_t length, uint32_t* done) {
    if (length > DBF_WINDOW_SIZE) {
        if (!DbfWindowWriteBack(info)) return false;
        info->WindowSize = 0;
        return PlatFileSeek(info->File, offset, PLAT_SEEK_SET, nullptr) &&
               PlatFileRead(info->File, info->ReadBuffer, length, done);
    }
    if (!WindowCover(info, offset, length)) return false;
    int64_t have = info->WindowStart + info->WindowSize - offset;
    *done = have < length ? (uint32_t)have : length;
    memcpy(info->ReadBuffer, info->Window + (offset - info->WindowStart), *done);
    return true;
}

// Reads the record of one step into the buffer as stored. DBF_NO_RECORD at the end of the data.
uint16_t ReadStepRecord(DbfFileInfo* info, int64_t recNum) {
    uint32_t length = info->Header.RecordLength;
    int64_t offset = DbfRecordOffset(info, recNum);
    if (info->View) {
        if (offset < 0 || offset >= ViewDataEnd(info) || offset + length > (int64_t)info->ViewSize) return DBF_NO_RECORD;
        info->ViewPos = info->View + offset;
        memcpy(info->RecordBuffer, info->ViewPos, length);
        info->ViewPos += length;
        // Reads mostly go on in file order: the records a little further on are asked for early.
        if (offset + 1024 < (int64_t)info->ViewSize) __builtin_prefetch(info->View + offset + 1024);
        return DBF_OK;
    }
    if (offset < 0) return DBF_NO_RECORD;
    uint32_t done = 0;
    if (!WindowRead(info, offset, length, &done)) return DBF_READ_ERROR;
    if (done == length) {
        memcpy(info->RecordBuffer, info->ReadBuffer, length);
        return DBF_OK;
    }
    // The end of the file, or its end-of-file byte: no more records. A cut record is damage.
    if (done == 0 || (unsigned char)info->ReadBuffer[0] == DBF_EOF_BYTE) return DBF_NO_RECORD;
    return DBF_READ_ERROR;
}

// Reads from step on, skipping deleted records, and makes the first live one current.
uint16_t ReadFromStep(DbfFileInfo* info, int32_t step) {
    for (;;) {
        int64_t recNum = step;
        if (info->Order) {
            // The last entry only marks the end of the data.
            if (step < 0 || step >= info->OrderLength - 1) {
                info->Position = -step;
                return DBF_NO_RECORD;
            }
            recNum = info->Order[step];
        }
        uint16_t result = ReadStepRecord(info, recNum);
        if (result == DBF_NO_RECORD) info->Position = -step;  // past the end: nothing is current
        if (result != DBF_OK) return result;
        info->Position = step + 1;
        if (info->RecordBuffer[0] != DBF_DELETED_FLAG) break;
        step = info->Position;
    }
    DbfOemToAnsi(info, info->RecordBuffer, info->Header.RecordLength);
    return DBF_OK;
}

}  // namespace

int DbfSeek(DbfFileInfo* info, int64_t offset) {
    if (!info || offset < 0) return 0;
    if (info->View) {
        if (offset >= ViewDataEnd(info)) return 0;
        info->ViewPos = info->View + offset;
        return 1;
    }
    return PlatFileSeek(info->File, offset, PLAT_SEEK_SET, nullptr) ? 1 : 0;
}

int DbfRead(DbfFileInfo* info, void* buffer, uint32_t count) {
    if (!info || !buffer) return 0;
    if (info->View) {
        size_t at = (size_t)(info->ViewPos - info->View);
        if (at > info->ViewSize || count > info->ViewSize - at) return 0;
        memcpy(buffer, info->ViewPos, count);
        info->ViewPos += count;
        return 1;
    }
    uint32_t done = 0;
    return PlatFileRead(info->File, buffer, count, &done) && done == count ? 1 : 0;
}

bool DbfWindowWriteBack(DbfFileInfo* info) {
    if (info->WindowDirtyTo == 0) return true;
    int64_t from = info->WindowDirtyFrom;
    uint32_t count = (uint32_t)(info->WindowDirtyTo - from);
    info->WindowDirtyTo = 0;
    if (DbfPutAt(info, from, info->Window + (from - info->WindowStart), count)) return true;
    info->WindowSize = 0;  // what the file holds is no longer known
    return false;
}

bool DbfReadRawRecord(DbfFileInfo* info, int64_t recNum, char* buffer) {
    uint32_t length = info->Header.RecordLength;
    int64_t offset = DbfRecordOffset(info, recNum);
    if (recNum < 0 || (!info->View && !DbfWindowWriteBack(info))) return false;
    if (info->View) {
        if (recNum >= info->Header.RecordCount || offset + length > (int64_t)info->ViewSize) return false;
        memcpy(buffer, info->View + offset, length);
        return true;
    }
    uint32_t done = 0;
    return PlatFileSeek(info->File, offset, PLAT_SEEK_SET, nullptr) &&
           PlatFileRead(info->File, buffer, length, &done) && done == length;
}

uint16_t DbfFlushRecord(DbfFileInfo* info) {
    if (!info || !info->RecordDirty) return DBF_OK;
    info->RecordDirty = 0;
    int32_t recNum = DbfCurrentRecordNumber(info);
    uint32_t length = info->Header.RecordLength;
    if (recNum < 0 || !info->File) {
        // Read-only access: nothing reaches the file; an appended record was never there.
        if (info->RecordAppended) info->Header.RecordCount--;
        info->RecordAppended = 0;
        info->Position = 0;
        return DBF_WRITE_ERROR;
    }
    int64_t offset = DbfRecordOffset(info, recNum);
    if (!info->RecordAppended && info->WindowSize > 0 && offset >= info->WindowStart &&
        offset + length <= info->WindowStart + info->WindowSize) {
        // A record inside the read-ahead window changes there; the window goes back to the file
        // when it moves on, or at the next flush.
        char* at = info->Window + (offset - info->WindowStart);
        memcpy(at, info->RecordBuffer, length);
        PlatAnsiToOemBuff(at, length);
        if (info->WindowDirtyTo == 0 || offset < info->WindowDirtyFrom) info->WindowDirtyFrom = offset;
        if (offset + length > info->WindowDirtyTo) info->WindowDirtyTo = offset + length;
        info->HeaderDirty = 1;
        return DBF_OK;
    }
    if (!DbfWindowWriteBack(info)) {
        if (info->RecordAppended) info->Header.RecordCount--;
        info->RecordAppended = 0;
        info->Position = 0;
        return DBF_WRITE_ERROR;
    }
    PlatAnsiToOemBuff(info->RecordBuffer, length);
    bool written = DbfPutAt(info, offset, info->RecordBuffer, length);
    if (written) DbfWindowPatch(info, offset, info->RecordBuffer, length);
    // Back to the memory code page, so the record stays current after a flush.
    PlatOemToAnsiBuff(info->RecordBuffer, length);
    if (!written) {
        if (info->RecordAppended) info->Header.RecordCount--;
        info->RecordAppended = 0;
        info->Position = 0;
        return DBF_WRITE_ERROR;
    }
    if (info->RecordAppended) {
        info->RecordAppended = 0;
        const unsigned char eof = DBF_EOF_BYTE;
        int64_t eofAt = DbfRecordOffset(info, recNum + 1);
        DbfWindowPatch(info, eofAt, &eof, 1);
        if (!DbfPutAt(info, eofAt, &eof, 1)) {
            info->Position = 0;
            return DBF_WRITE_ERROR;
        }
        if (info->FileSize == eofAt + 1) info->EofAt = eofAt;
    }
    // Forced to disk with the header by DbfFlush, once per statement rather than per record.
    info->HeaderDirty = 1;
    return DBF_OK;
}

uint16_t DbfDropRecordChanges(DbfFileInfo* info) {
    if (!info || !info->RecordDirty || info->RecordAppended) return DBF_OK;
    int32_t recNum = DbfCurrentRecordNumber(info);
    if (recNum < 0 || !DbfReadRawRecord(info, recNum, info->RecordBuffer)) return DBF_READ_ERROR;
    DbfOemToAnsi(info, info->RecordBuffer, info->Header.RecordLength);
    info->RecordDirty = 0;
    return DBF_OK;
}

uint16_t DbfWriteBack(DbfFileInfo* info) {
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    return !info->File || DbfWindowWriteBack(info) ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

uint16_t DbfFirstRecord(DbfFileInfo* info) {
    if (!info) return DBF_NO_RECORD;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    return ReadFromStep(info, 0);
}

uint16_t DbfNextRecord(DbfFileInfo* info) {
    if (!info) return DBF_NO_RECORD;
    uint16_t result = info->RecordDirty ? DbfFlushRecord(info) : static_cast<uint16_t>(DBF_OK);
    if (result != DBF_OK) return result;
    // After the end, reading goes on from where it ended.
    return ReadFromStep(info, info->Position < 0 ? -info->Position : info->Position);
}

uint16_t DbfGoToRecord(DbfFileInfo* info, int32_t recNum) {
    // A step of a sorted order is not a record number: refused, not read as another record.
    if (!info || info->Order) return DBF_READ_ERROR;
    return DbfGoToStep(info, recNum);
}

uint16_t DbfGoToStep(DbfFileInfo* info, int32_t step) {
    if (!info) return DBF_NO_RECORD;
    // The last entry of an order only marks the end of the data.
    if (step < 0 || (info->Order ? step >= info->OrderLength - 1 : (uint32_t)step >= info->Header.RecordCount))
        return DBF_NO_RECORD;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    result = ReadStepRecord(info, info->Order ? info->Order[step] : step);
    if (result != DBF_OK) {
        info->Position = 0;
        return result;
    }
    info->Position = step + 1;
    if (info->RecordBuffer[0] == DBF_DELETED_FLAG) {
        info->Position = 0;
        return DBF_NO_RECORD;
    }
    DbfOemToAnsi(info, info->RecordBuffer, info->Header.RecordLength);
    return DBF_OK;
}

int32_t DbfCurrentStep(const DbfFileInfo* info) {
    return !info || info->Position <= 0 ? -1 : info->Position - 1;
}

uint16_t DbfReadRun(DbfFileInfo* info, int32_t recNum, int32_t max, char* scratch, const char** records, int32_t* count) {
    *count = 0;
    *records = scratch;
    if (!info || info->Order || recNum < 0 || max <= 0) return DBF_READ_ERROR;
    uint32_t length = info->Header.RecordLength;
    int64_t offset = DbfRecordOffset(info, recNum);
    const char* stored = nullptr;
    int64_t whole = 0;
    if (info->View) {
        // As ReadStepRecord: a record starts before the counted data's end and lies inside the view.
        int64_t lastStart = ViewDataEnd(info) - 1;
        if ((int64_t)info->ViewSize - (int64_t)length < lastStart) lastStart = (int64_t)info->ViewSize - (int64_t)length;
        if (offset <= lastStart) whole = (lastStart - offset) / length + 1;
        stored = reinterpret_cast<const char*>(info->View + offset);
    } else {
        // The pending record first, as every read in file order writes it back before it moves on.
        uint16_t result = DbfFlushRecord(info);
        if (result != DBF_OK) return result;
        if (!WindowCover(info, offset, length)) return DBF_READ_ERROR;
        int64_t have = info->WindowStart + info->WindowSize - offset;
        whole = have / length;
        stored = info->Window + (offset - info->WindowStart);
        // A cut record at the end of the file is damage, unless it is the end-of-file byte.
        if (whole == 0 && have > 0 && (unsigned char)stored[0] != DBF_EOF_BYTE) return DBF_READ_ERROR;
    }
    int32_t n = whole < max ? (int32_t)whole : max;
    if (n == 0) return DBF_OK;
    if (!info->HasOemMap && PlatOemIsAnsi()) {
        *records = stored;
    } else {
        memcpy(scratch, stored, (size_t)n * length);
        for (int32_t i = 0; i < n; ++i) DbfOemToAnsi(info, scratch + (size_t)i * length, length);
    }
    *count = n;
    return DBF_OK;
}

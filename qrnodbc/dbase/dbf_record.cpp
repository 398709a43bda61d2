// dBASE records: positioning, raw reads, write-back and reading in file or sorted order.
#include "dbase/dbf_internal.h"

#include <cstring>

namespace {

// Where reads end with read-only access: the data as the header counts it, never past the view.
int64_t ViewDataEnd(const DbfFileInfo* info) {
    int64_t end = DbfRecordOffset(info, info->Header.RecordCount);
    return end < (int64_t)info->ViewSize ? end : (int64_t)info->ViewSize;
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
        return DBF_OK;
    }
    if (!DbfSeek(info, offset)) return DBF_NO_RECORD;
    uint32_t done = 0;
    if (!PlatFileRead(info->File, info->ReadBuffer, length, &done)) return DBF_READ_ERROR;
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
    PlatOemToAnsiBuff(info->RecordBuffer, info->Header.RecordLength);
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

bool DbfReadRawRecord(DbfFileInfo* info, int64_t recNum, char* buffer) {
    uint32_t length = info->Header.RecordLength;
    int64_t offset = DbfRecordOffset(info, recNum);
    if (recNum < 0) return false;
    if (info->View) {
        if (recNum >= info->Header.RecordCount || offset + length > (int64_t)info->ViewSize) return false;
        memcpy(buffer, info->View + offset, length);
        return true;
    }
    uint32_t done = 0;
    return PlatFileSeek(info->File, offset, PLAT_SEEK_SET, nullptr) &&
           PlatFileRead(info->File, buffer, length, &done) && done == length;
}

int32_t DbfCurrentRecordNumber(const DbfFileInfo* info) {
    if (!info || info->Position <= 0) return -1;
    if (!info->Order) return info->Position - 1;
    return info->Position - 1 < info->OrderLength ? info->Order[info->Position - 1] : -1;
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
    if (!PlatFileSeek(info->File, DbfRecordOffset(info, recNum), PLAT_SEEK_SET, nullptr)) return DBF_READ_ERROR;
    PlatAnsiToOemBuff(info->RecordBuffer, length);
    bool written = PlatFileWrite(info->File, info->RecordBuffer, length);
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
        if (!PlatFileWrite(info->File, &eof, 1)) {
            info->Position = 0;
            return DBF_WRITE_ERROR;
        }
    }
    // Forced to disk with the header by DbfFlush, once per statement rather than per record.
    info->HeaderDirty = 1;
    return DBF_OK;
}

uint16_t DbfFirstRecord(DbfFileInfo* info) {
    if (!info) return DBF_NO_RECORD;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    return ReadFromStep(info, 0);
}

uint16_t DbfNextRecord(DbfFileInfo* info) {
    if (!info) return DBF_NO_RECORD;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    // After the end, reading goes on from where it ended.
    return ReadFromStep(info, info->Position < 0 ? -info->Position : info->Position);
}

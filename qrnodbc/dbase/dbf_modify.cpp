// dBASE modification: appending, deleting and restoring records, and writing the packed copy of a file.
#include "dbase/dbf_internal.h"

#include <cstring>

namespace {

// Changes a dBASE table at the level of whole records. Appending and deleting only alter
// RecordBuffer and the header copy, and DbfFlushRecord writes the record later. The other
// operations work on the file itself: copying live records to a packed file, flagging many records
// from a bitmap, correcting the count, or restoring an earlier header and size. Those that read
// the file directly call DbfWindowWriteBack first, because changed records may still exist only in
// the read-ahead window. Bitmaps hold one bit per record, lowest bit first, in file order.
enum { COPY_CHUNK = 1 << 20 };

// Buffered writer of the packed copy.
struct PackWriter {
    PLAT_FILE File;
    char* Buffer;
    // Bytes waiting in Buffer, at most COPY_CHUNK; they reach the file when the next piece does
    // not fit, or in PackFinish.
    uint32_t Used;
    // Stays false after a failed write and turns later PackWrite calls into no-ops, so a caller
    // may write several pieces and test once.
    bool Ok;
    uint32_t Unflushed;  // bytes written since the disk was last asked to start writing
};

// Eight full buffers of 1,048,576 bytes. A piece is never split between buffers, so buffers often
// go out slightly short and the ninth one reaches the limit.
enum { START_FLUSH_BYTES = 8 << 20 };

// Gathers small pieces in Buffer and writes the buffer out when the next piece would overflow it.
// Failures show only in writer->Ok.
void PackWrite(PackWriter* writer, const void* bytes, uint32_t count) {
    if (!writer->Ok) return;
    if (writer->Used + count > COPY_CHUNK) {
        writer->Ok = PlatFileWrite(writer->File, writer->Buffer, writer->Used);
        // The disk works on the copy while the rest is prepared; the flush at the end waits less.
        writer->Unflushed += writer->Used;
        if (writer->Unflushed >= START_FLUSH_BYTES) {
            PlatFileStartFlush(writer->File);
            writer->Unflushed = 0;
        }
        writer->Used = 0;
        if (!writer->Ok) return;
    }
    // A piece this large also met the condition above, so the buffer has already gone out and the
    // bytes keep their order.
    if (count > COPY_CHUNK) {
        writer->Ok = PlatFileWrite(writer->File, bytes, count);
        return;
    }
    memcpy(writer->Buffer + writer->Used, bytes, count);
    writer->Used += count;
}

// Writes the rest of the buffer and gives the result of the whole sequence, including failures of
// earlier PackWrite calls.
bool PackFinish(PackWriter* writer) {
    if (writer->Ok && writer->Used > 0) writer->Ok = PlatFileWrite(writer->File, writer->Buffer, writer->Used);
    writer->Used = 0;
    return writer->Ok;
}

// Writes the records the header counts whose flag is live, as stored, to the writer (when there
// is one); sets their bits in keep and counts them. A file holding fewer records than counted is damage.
bool CopyLiveRecords(DbfFileInfo* info, PackWriter* writer, uint8_t* keep, uint32_t* count, char* chunk) {
    uint32_t length = info->Header.RecordLength;
    // Only whole records are read, so none spans two chunks: at 300 bytes a record, 3495 records
    // fit and room is 1,048,500.
    uint32_t room = COPY_CHUNK / length > 0 ? (COPY_CHUNK / length) * length : length;
    if (!PlatFileSeek(info->File, info->Header.HeaderLength, PLAT_SEEK_SET, nullptr)) return false;
    uint32_t total = info->Header.RecordCount;
    for (uint32_t recNum = 0; recNum < total;) {
        // Needs 64 bits: 20,000,000 records of 300 bytes are 6,000,000,000 bytes.
        uint64_t rest = (uint64_t)(total - recNum) * length;
        uint32_t want = rest < room ? (uint32_t)rest : room;
        uint32_t done = 0;
        if (!PlatFileRead(info->File, chunk, want, &done) || done != want) return false;
        for (uint32_t k = 0; k < want / length; ++k, ++recNum) {
            const char* record = chunk + (size_t)k * length;
            if (record[0] == DBF_DELETED_FLAG) continue;
            // Record 10 sets bit 2 of keep[1]. Bits are only ever set here, so the caller must
            // clear the map beforehand.
            keep[recNum >> 3] = (uint8_t)(keep[recNum >> 3] | (1u << (recNum & 7)));
            if (writer) PackWrite(writer, record, length);
            ++*count;
        }
        // One test per chunk is enough, since PackWrite does nothing after a failure.
        if (writer && !writer->Ok) return false;
    }
    return true;
}

// Writes the packed file into the copy: header, descriptors, live records, header again.
bool WritePacked(DbfFileInfo* info, PLAT_FILE temp, char* chunk, char* output, uint8_t* keep, uint32_t* count) {
    PackWriter writer = {temp, output, 0, true, 0};
    // A copy, so the open table keeps its own count and date. The first write of it mainly holds
    // the place; the final values follow once the records are counted.
    DbfHeader header = info->Header;
    PackWrite(&writer, &header, DBF_HEADER_SIZE);
    for (uint16_t i = 0; i < info->NumFields; ++i) {
        char descriptor[DBF_DESCRIPTOR_SIZE];
        memcpy(descriptor, &info->Fields[i], DBF_DESCRIPTOR_SIZE);
        // Names are converted back to the file's code page in a local copy. The conversion stops
        // after the name because the remaining descriptor bytes must stay as they are.
        PlatAnsiToOemBuff(descriptor, DBF_MAX_FIELD_NAME);
        PackWrite(&writer, descriptor, DBF_DESCRIPTOR_SIZE);
    }
    // Records start at HeaderLength; whatever lies between the descriptors and there is kept.
    int64_t gap = (int64_t)info->Header.HeaderLength - DBF_HEADER_SIZE - DBF_DESCRIPTOR_SIZE * info->NumFields;
    if (gap > 0) {
        char between[DBF_DESCRIPTOR_SIZE];
        int64_t at = DBF_HEADER_SIZE + (int64_t)DBF_DESCRIPTOR_SIZE * info->NumFields;
        uint32_t done = 0;
        if (!PlatFileSeek(info->File, at, PLAT_SEEK_SET, nullptr) ||
            !PlatFileRead(info->File, between, (uint32_t)gap, &done) || done != gap)
            return false;
        between[0] = DBF_TERMINATOR;
        PackWrite(&writer, between, (uint32_t)gap);
    }
    *count = 0;
    // Seeks to the first record itself, so the file position left by the gap read does not matter.
    if (!CopyLiveRecords(info, &writer, keep, count, chunk)) return false;
    const unsigned char eof = DBF_EOF_BYTE;
    PackWrite(&writer, &eof, 1);
    // The buffer has to be empty before the seek to 0 below, or its remaining records would be
    // written behind the rewritten header instead of at the end.
    if (!PackFinish(&writer)) return false;

    // A scratch structure receives today's date, which leaves the header of the open table
    // untouched.
    DbfFileInfo stamp = {};
    DbfStampDate(&stamp);
    header.UpdateYear = stamp.Header.UpdateYear;
    header.UpdateMonth = stamp.Header.UpdateMonth;
    header.UpdateDay = stamp.Header.UpdateDay;
    // Known only after the copy: with 1000 records of which 40 are deleted, the first header says
    // 1000 and this one 960.
    header.RecordCount = *count;
    header.Reserved1[2] = 0;  // the packed file has no unfinished change
    return PlatFileSeek(temp, 0, PLAT_SEEK_SET, nullptr) && PlatFileWrite(temp, &header, DBF_HEADER_SIZE) &&
           PlatFileFlush(temp);
}

// True when a new record at the end of the counted data neither leaves a gap behind the
// file's end (the gap would read back as a record) nor covers a record that the reads still
// deliver (a header counting fewer records than the file holds). Read-only access has no
// file to check; its write-back refuses the record.
bool AppendFitsTheFile(DbfFileInfo* info) {
    if (!info->File) return true;
    if (!DbfWindowWriteBack(info)) return false;
    int64_t end = DbfRecordOffset(info, info->Header.RecordCount);
    int64_t size = 0;
    // A file that ends before the new record's place would get the gap described above.
    if (DbfGetFileSize(info, &size) != DBF_OK || size < end) return false;
    // The end-of-file byte this open wrote last needs no reading back.
    if (size == end || (size == end + 1 && info->EofAt == end)) return true;
    // Bytes follow the counted data; only an end-of-file byte there may be overwritten, anything
    // else could be a record.
    unsigned char next = 0;
    uint32_t done = 0;
    bool fits = PlatFileSeek(info->File, end, PLAT_SEEK_SET, nullptr) && PlatFileRead(info->File, &next, 1, &done) &&
                done == 1 && next == DBF_EOF_BYTE;
    // Remembered only when that byte is the last one of the file, so the next append can skip this
    // read.
    if (fits && size == end + 1) info->EofAt = end;
    return fits;
}

}  // namespace

// Prepares a blank current record in memory; DbfFlushRecord writes it later, and takes the count
// back if the record cannot be written. With 5 records the count and Position become 6, which
// stands for record number 5, as Position is one higher than the step.
uint16_t DbfAppendBlank(DbfFileInfo* info) {
    if (!info) return DBF_WRITE_ERROR;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    // Position is a signed 32-bit value and must be able to hold the raised count.
    if (info->Header.RecordCount >= (uint32_t)INT32_MAX - 2) return DBF_WRITE_ERROR;
    // Comes after the flush, which may itself have extended the file, and before the count
    // changes, since the check uses the old count.
    if (!AppendFitsTheFile(info)) return DBF_READ_ERROR;
    // A sorted order does not contain the new record, and Position would be read as a step in it;
    // from here on steps are record numbers.
    PlatFree(info->Order);
    info->Order = nullptr;
    info->OrderLength = 0;
    // The first byte is the record's flag, and a space there differs from DBF_DELETED_FLAG, so the
    // record counts as live.
    memset(info->RecordBuffer, ' ', info->Header.RecordLength);
    info->RecordDirty = 1;
    info->RecordAppended = 1;
    info->HeaderDirty = 1;
    info->Header.RecordCount++;
    info->Position = (int32_t)info->Header.RecordCount;
    return DBF_OK;
}

// Flags the current record in the buffer only; the next flush carries it to the window or the
// file. A record already flagged gives DBF_NO_RECORD, the same as no current record.
uint16_t DbfDeleteRecord(DbfFileInfo* info) {
    if (!info || info->Position <= 0) return DBF_NO_RECORD;
    if (info->RecordBuffer[0] == DBF_DELETED_FLAG) return DBF_NO_RECORD;
    if (info->RecordAppended) {
        // Never written: the new record simply vanishes.
        info->RecordDirty = 0;
        info->RecordAppended = 0;
        // Undoes the increment made by DbfAppendBlank.
        info->Header.RecordCount--;
        info->HeaderDirty = 1;
        // Nothing is current now, and DbfNextRecord would start again at the first step.
        info->Position = 0;
        return DBF_OK;
    }
    info->RecordBuffer[0] = DBF_DELETED_FLAG;
    info->RecordDirty = 1;
    info->DeletePending = 1;
    return DBF_OK;
}

// Leaves the source's records as they are and builds the packed file at copyPath, replacing a file
// already there. A pending record is refused, not flushed, so the caller must write it first. On
// success keep has a set bit for each record copied, and liveCount their number; on failure the
// copy is deleted.
uint16_t DbfWritePackedCopy(DbfFileInfo* info, const char* copyPath, uint8_t* keep, uint32_t* liveCount) {
    if (!info || !info->File || !copyPath || !keep || !liveCount || info->RecordDirty || !DbfWindowWriteBack(info))
        return DBF_CLOSE_ERROR;
    PlatFree(info->Order);
    info->Order = nullptr;
    info->OrderLength = 0;
    info->Position = 0;
    // The caller's map needs a byte for each started group of eight records: 10 records take 2
    // bytes.
    memset(keep, 0, ((size_t)info->Header.RecordCount + 7) / 8);
    PLAT_FILE copy = PlatFileOpen(copyPath, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (!copy) return DBF_CLOSE_ERROR;
    // One allocation serves both sides: the first half takes what is read, the second is the
    // writer's buffer.
    char* chunk = static_cast<char*>(PlatAlloc(2 * COPY_CHUNK));
    *liveCount = 0;
    bool ok = chunk && WritePacked(info, copy, chunk, chunk + COPY_CHUNK, keep, liveCount);
    PlatFree(chunk);
    // A failed close counts as a failed copy, and closing comes before the deletion below.
    if (!PlatFileClose(copy)) ok = false;
    if (!ok) {
        PlatFileDelete(copyPath);
        return DBF_CLOSE_ERROR;
    }
    return DBF_OK;
}

// Cuts off whatever lies behind the records the header counts, leaving one end-of-file byte. With
// a header of 97 bytes and 3 records of 20, the data ends at 157; a file of 198 bytes is cut to
// 158.
uint16_t DbfDropUncounted(DbfFileInfo* info) {
    if (!info || !info->File || !DbfWindowWriteBack(info)) return DBF_WRITE_ERROR;
    info->WindowSize = 0;
    int64_t end = DbfRecordOffset(info, info->Header.RecordCount);
    int64_t size = 0;
    info->FileSize = -1;
    if (DbfGetFileSize(info, &size) != DBF_OK) return DBF_READ_ERROR;
    // Counted records are missing here, so there is nothing to drop and the file stays as it is.
    if (size < end) return DBF_READ_ERROR;
    if (size == end) return DBF_OK;
    unsigned char next = 0;
    uint32_t done = 0;
    if (!PlatFileSeek(info->File, end, PLAT_SEEK_SET, nullptr) || !PlatFileRead(info->File, &next, 1, &done) ||
        done != 1)
        return DBF_READ_ERROR;
    // The normal ending; nothing is written.
    if (size == end + 1 && next == DBF_EOF_BYTE) return DBF_OK;
    const unsigned char eof = DBF_EOF_BYTE;
    if (!DbfPutAt(info, end, &eof, 1) || !DbfCutAt(info, end + 1) || !PlatFileFlush(info->File))
        return DBF_WRITE_ERROR;
    return DBF_OK;
}

// Finds how many counted records really hold data, by stepping back from the last one over those
// that look unwritten. The header is not changed; DbfLowerCount can store the result.
uint16_t DbfWrittenCount(DbfFileInfo* info, uint32_t* count) {
    if (!info || !info->File || !count || !DbfWindowWriteBack(info)) return DBF_WRITE_ERROR;
    info->WindowSize = 0;
    int64_t size = 0;
    if (!PlatFileSize(info->File, &size)) return DBF_READ_ERROR;
    uint32_t length = info->Header.RecordLength;
    uint32_t n = info->Header.RecordCount;
    // Whole records the file has room for: with a 97-byte header, 20-byte records and 150 bytes in
    // all, 53 / 20 gives 2.
    int64_t held = size > info->Header.HeaderLength ? (size - info->Header.HeaderLength) / length : 0;
    if (n > held) n = (uint32_t)held;
    char* record = static_cast<char*>(PlatAlloc(length));
    if (!record) return DBF_NO_MEMORY;
    bool ok = true;
    while (n > 0) {
        uint32_t done = 0;
        if (!PlatFileSeek(info->File, DbfRecordOffset(info, n - 1), PLAT_SEEK_SET, nullptr) ||
            !PlatFileRead(info->File, record, length, &done) || done != length) {
            ok = false;
            break;
        }
        // What an append that never reached the disk leaves: the old end-of-file byte, then a hole.
        bool blank = record[0] == 0 || record[0] == (char)DBF_EOF_BYTE;
        for (uint32_t i = 1; i < length && blank; ++i) blank = record[i] == 0;
        // The first record with content ends the search, so an empty one in front of it stays
        // counted.
        if (!blank) break;
        --n;
    }
    PlatFree(record);
    info->Position = 0;
    if (!ok) return DBF_READ_ERROR;
    *count = n;
    return DBF_OK;
}

// Stores a smaller count and forces it to disk; a larger one is refused and an equal one writes
// nothing. The records' bytes stay in the file, where DbfDropUncounted can cut them off.
uint16_t DbfLowerCount(DbfFileInfo* info, uint32_t count) {
    if (!info || !info->File || count > info->Header.RecordCount) return DBF_WRITE_ERROR;
    if (count == info->Header.RecordCount) return DBF_OK;
    info->Header.RecordCount = count;
    uint16_t result = DbfWriteHeader(info);
    if (result == DBF_OK && !PlatFileFlush(info->File)) result = DBF_WRITE_ERROR;
    return result;
}

// Takes back appends by returning to a header and file size saved earlier. Any pending record is
// dropped, not written.
uint16_t DbfRestore(DbfFileInfo* info, const DbfHeader* header, int64_t size) {
    if (!info || !info->File || !header) return DBF_WRITE_ERROR;
    DbfWindowWriteBack(info);  // changes of earlier statements are kept; only the appends go
    info->WindowSize = 0;
    info->RecordDirty = 0;
    info->RecordAppended = 0;
    info->Position = 0;
    PlatFree(info->Order);
    info->Order = nullptr;
    info->OrderLength = 0;
    // Set before the offset below is computed, which depends on the restored count.
    info->Header = *header;
    int64_t end = DbfRecordOffset(info, info->Header.RecordCount);
    const unsigned char eof = DBF_EOF_BYTE;
    // A size beyond the records means a byte followed them, and the first append wrote over it.
    // With size equal to end there was none to put back.
    if (size > end && !DbfPutAt(info, end, &eof, 1)) return DBF_WRITE_ERROR;
    if (!DbfCutAt(info, size)) return DBF_WRITE_ERROR;
    uint16_t result = DbfWriteHeader(info);
    if (result == DBF_OK) info->HeaderDirty = 0;
    return result;
}

// Flags each record whose bit is set in bits, where count is the number of records the map covers;
// bits beyond the header's count are ignored.
uint16_t DbfMarkDeleted(DbfFileInfo* info, const uint8_t* bits, uint32_t count) {
    if (!info || !info->File || !bits || info->Header.RecordLength == 0) return DBF_WRITE_ERROR;
    // A pending record must be in the file before its block is read, or the block would carry its
    // old bytes.
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    if (!DbfWindowWriteBack(info)) return DBF_WRITE_ERROR;
    if (count > info->Header.RecordCount) count = info->Header.RecordCount;
    uint32_t length = info->Header.RecordLength;
    // At least one, so that a record longer than the window still gets a block of its own.
    uint32_t perBlock = DBF_WINDOW_SIZE / length > 0 ? DBF_WINDOW_SIZE / length : 1;
    char* block = nullptr;
    bool ok = true;
    // The records from the first to the last marked one of each block are read, flagged and
    // written back in one piece.
    for (uint32_t first = 0; ok && first < count; first += perBlock) {
        uint32_t end = count - first < perBlock ? count : first + perBlock;
        // low == end stands for no marked record yet; such a block is skipped without touching the
        // file.
        uint32_t low = end, high = first;
        for (uint32_t recNum = first; recNum < end; ++recNum) {
            if (!((bits[recNum >> 3] >> (recNum & 7)) & 1)) continue;
            if (low == end) low = recNum;
            high = recNum;
        }
        if (low == end) continue;
        if (!block) block = static_cast<char*>(PlatAlloc((size_t)perBlock * length));
        // Ends with the flag byte of the last marked record: for records 3 to 7 of 20 bytes, 4 *
        // 20 + 1 = 81 bytes.
        uint32_t bytes = (high - low) * length + 1;
        int64_t offset = DbfRecordOffset(info, low);
        uint32_t done = 0;
        ok = block && PlatFileSeek(info->File, offset, PLAT_SEEK_SET, nullptr) &&
             PlatFileRead(info->File, block, bytes, &done) && done == bytes;
        for (uint32_t recNum = low; ok && recNum <= high; ++recNum) {
            if (!((bits[recNum >> 3] >> (recNum & 7)) & 1)) continue;
            block[(size_t)(recNum - low) * length] = DBF_DELETED_FLAG;
            // The current record's buffer gets the flag too, or a later flush of it would write
            // the record back as live.
            if ((int64_t)recNum == DbfCurrentRecordNumber(info)) info->RecordBuffer[0] = DBF_DELETED_FLAG;
        }
        ok = ok && DbfPutAt(info, offset, block, bytes);
        // The write went past the window, which may hold the same records and would otherwise show
        // them as live.
        if (ok) DbfWindowPatch(info, offset, block, bytes);
        info->DeletePending = 1;
    }
    PlatFree(block);
    if (!ok) info->WindowSize = 0;  // what the file holds is no longer known
    return ok ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

// Setting the mark writes the header at once; clearing it changes only the header copy, which goes
// out with the next header write.
uint16_t DbfSetIncomplete(DbfFileInfo* info, int incomplete) {
    if (!info || !info->File) return DBF_WRITE_ERROR;
    info->Header.Reserved1[2] = incomplete ? 1 : 0;
    info->HeaderDirty = 1;
    if (!incomplete) return DBF_OK;
    uint16_t result = DbfWriteHeader(info);
    // With DeferSync set the header is written but not forced to disk here.
    if (result == DBF_OK && !info->DeferSync && !PlatFileFlush(info->File)) result = DBF_WRITE_ERROR;
    return result;
}

// Looks at the header copy in memory, not at the file; a null info gives 0.
int DbfIsIncomplete(const DbfFileInfo* info) {
    return info && info->Header.Reserved1[2] != 0;
}

// Fills live by the same scan that packing uses, without a writer, so both agree on which records
// are live. The map needs (RecordCount + 7) / 8 bytes, and a pending record is refused because the
// scan reads the file, not the buffer.
uint16_t DbfReadLiveBits(DbfFileInfo* info, uint8_t* live) {
    if (!info || !info->File || !live || info->RecordDirty || !DbfWindowWriteBack(info)) return DBF_READ_ERROR;
    memset(live, 0, ((size_t)info->Header.RecordCount + 7) / 8);
    char* chunk = static_cast<char*>(PlatAlloc(COPY_CHUNK));
    uint32_t count = 0;
    bool ok = chunk && CopyLiveRecords(info, nullptr, live, &count, chunk);
    PlatFree(chunk);
    info->Position = 0;
    return ok ? DBF_OK : DBF_READ_ERROR;
}

// dBASE attribute-file engine: open-file record, result codes and every file, record and value operation.
#ifndef QRN_DBF_H
#define QRN_DBF_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

// Result codes of every engine operation that can fail.
enum {
    DBF_OK = 0,
    DBF_NO_MEMORY = 1,       // no memory for the file record
    DBF_NO_RECORD = 2,       // end of data, no current record, or the current record is deleted
    DBF_WRITE_ERROR = 3,     // a write failed
    DBF_OPEN_ERROR = 4,      // opening the file failed
    DBF_BAD_VALUE = 5,       // a value does not suit the field type
    DBF_READ_ERROR = 6,      // a seek or read failed, or the file was refused
    DBF_CREATE_ERROR = 7,    // creating the file failed
    DBF_CLOSE_ERROR = 8,     // closing, unmapping or packing failed
    DBF_BAD_FIELD_DEF = 9,   // bad field definition, field added to a file with records, NULL asked of a memo
    DBF_BAD_FIELD = 10,      // field number 0 or above the number of fields
    DBF_TRUNCATED = 11,      // a text value was cut to the caller's maximum
    DBF_NOT_IN_CODE_PAGE = 12  // a text holds a character the file's (OEM) code page lacks
};

// A record's first byte: its deletion flag.
enum {
    DBF_DELETED_FLAG = '*',
    DBF_LIVE_FLAG = ' '
};

enum {
    DBF_MAX_PATH = 127,       // longest path (extension included) the engine accepts
    DBF_MAX_FIELD_NAME = 11,  // longest field name
    DBF_HEADER_SIZE = 32,
    DBF_DESCRIPTOR_SIZE = 32,
    DBF_WINDOW_SIZE = 65536   // read-ahead of record reads through a handle
};

// The 32-byte file header, byte for byte as on disk (little-endian hosts).
struct DbfHeader {
    uint8_t VersionByte;
    uint8_t UpdateYear;   // year - 1900
    uint8_t UpdateMonth;  // 1..12
    uint8_t UpdateDay;    // 1..31
    uint32_t RecordCount;
    uint16_t HeaderLength;
    uint16_t RecordLength;
    uint8_t Reserved1[3];
    uint8_t EncryptionFlag;
    uint8_t Reserved2[16];
};
static_assert(sizeof(DbfHeader) == 32, "the header is 32 bytes on disk");

// One field: its 32-byte descriptor (name in the ANSI code page) and its place in the record buffer.
struct DbfField {
    char FieldName[11];  // NUL-padded; 11 characters fill it with no NUL
    char FieldType;      // C, D, F, L, M or N
    uint8_t Reserved1[4];
    uint8_t FieldLength;
    uint8_t FieldDecimals;
    uint8_t Reserved2[14];
    char* Data;  // first byte of the field inside RecordBuffer
};

// One open file. One memory block: this record, the field entries, the record buffer.
struct DbfFileInfo {
    DbfHeader Header;                // header copy; written back as the file's header
    PLAT_FILE File;                  // the file handle; null when read-only access has View
    PLAT_MAPPING Mapping;            // read-only access: the mapping behind View
    const unsigned char* View;       // read-only access: the whole file, unless it does not fit the
                                     // address space (then File); null with read/write access
    const unsigned char* ViewPos;    // current read position inside View
    size_t ViewSize;                 // bytes of View
    uint16_t NumFields;
    int32_t* Order;                  // null, or the sorted record numbers followed by RecordCount
    int32_t OrderLength;             // entries of Order
    int32_t Position;                // steps of the current order taken; 0 = no current record;
                                     // -n = the reads ended after n steps, no current record
    char* RecordBuffer;              // Header.RecordLength bytes
    char* ReadBuffer;                // access through File: a record lands here first, so that a short
                                     // read at the end of the file leaves RecordBuffer intact
    int32_t HeaderDirty;
    int32_t RecordDirty;
    int32_t RecordAppended;
    int32_t DeletePending;
    int32_t DeferSync;               // 1: flushes write but leave forcing the data to disk to the caller
    char FileName[264];              // the completed path the file was opened with
    DbfField* Fields;                // NumFields entries + the spare entries
    char* Window;                    // access through File: DBF_WINDOW_SIZE bytes of the file read ahead
    int64_t WindowStart;             // file offset of Window[0]
    uint32_t WindowSize;             // bytes of Window that hold file data; 0 = none
    int64_t WindowDirtyFrom;         // Window's bytes [From, To) (file offsets) changed, not yet
    int64_t WindowDirtyTo;           // written back; To = 0 when nothing is
    int64_t FileSize;                // read/write access: the file's size as this open wrote it; -1 = ask
    int64_t EofAt;                   // read/write access: offset of an end-of-file byte this open wrote
                                     // as the file's last byte; -1 = none known
    int32_t HasOemMap;               // OemMap holds the file-to-memory code page conversion
    unsigned char OemMap[256];       // byte by byte (PlatOemToAnsiMap)
};

// ---------------------------------------------------------------------------
// Files and fields. Paths without an extension get ".dbf". Paths are handed to
// the file system as given: the caller puts names into the OEM code page.
uint16_t DbfOpen(const char* path, int readOnly, uint16_t spareFields, int shareWrite, DbfFileInfo** info);
uint16_t DbfCreate(const char* path);
uint16_t DbfAddField(const char* path, const char* name, char type, uint8_t width, uint8_t decimals);
// Writes back pending changes and closes; deleted records stay marked (DeletePending tells
// the caller to pack). The record is released whatever the result; a failure only reports
// what could not be written.
uint16_t DbfClose(DbfFileInfo* info);
// DBF_OK when no such file remains (deleted, or there was none); DBF_WRITE_ERROR
// when the file exists and could not be deleted (e.g. it is open).
uint16_t DbfDeleteFile(const char* path);
// Writes the pending record and the header and forces both to disk, keeping the file open
// and the current record current. DBF_WRITE_ERROR with read-only access when anything is pending.
uint16_t DbfFlush(DbfFileInfo* info);
// Closes a file that its packed copy is about to replace: as DbfClose, but the header is not
// rewritten or forced to disk (the copy holds the table now). Nothing may be pending but the header.
uint16_t DbfCloseReplaced(DbfFileInfo* info);

uint16_t DbfGetFieldCount(const DbfFileInfo* info, uint16_t* count);
uint16_t DbfGetFieldName(const DbfFileInfo* info, uint16_t field, char name[12]);
uint16_t DbfGetFieldType(const DbfFileInfo* info, uint16_t field, char* type);
uint16_t DbfGetFieldLength(const DbfFileInfo* info, uint16_t field, uint8_t* length);
uint16_t DbfGetFieldDecimals(const DbfFileInfo* info, uint16_t field, uint8_t* decimals);

// ---------------------------------------------------------------------------
// Positioning and records.
int DbfSeek(DbfFileInfo* info, int64_t offset);                 // 1 = positioned, 0 = not
int DbfRead(DbfFileInfo* info, void* buffer, uint32_t count);   // 1 = read, 0 = not
uint16_t DbfFlushRecord(DbfFileInfo* info);
// Hands every pending record write to the file (the current record and the read-ahead window's
// changes), without forcing it to disk.
uint16_t DbfWriteBack(DbfFileInfo* info);
// Takes back the values put into the current record since it was read or written: the record is
// read again as the file holds it. Nothing to do for a clean or an appended record.
uint16_t DbfDropRecordChanges(DbfFileInfo* info);
uint16_t DbfFirstRecord(DbfFileInfo* info);  // skips deleted records
uint16_t DbfNextRecord(DbfFileInfo* info);
// Makes record recNum (0-based, file order) current, as a read in file order would reach it;
// the next DbfNextRecord goes on after it. DBF_NO_RECORD, with no current record, for a record
// out of range or deleted; DBF_READ_ERROR while a sorted order is set.
uint16_t DbfGoToRecord(DbfFileInfo* info, int32_t recNum);
// Record number of the current record (0-based), or -1 when there is none.
inline int32_t DbfCurrentRecordNumber(const DbfFileInfo* info) {
    if (!info || info->Position <= 0) return -1;
    if (!info->Order) return info->Position - 1;
    return info->Position - 1 < info->OrderLength ? info->Order[info->Position - 1] : -1;
}
// Makes the record at `step` of the read order (file order, or the sorted order) current, as a
// read in that order would reach it; the next DbfNextRecord goes on after it. DBF_NO_RECORD, with
// no current record, for a step out of range or a deleted record.
uint16_t DbfGoToStep(DbfFileInfo* info, int32_t step);
// Step of the current record in the read order (its record number in file order), or -1.
int32_t DbfCurrentStep(const DbfFileInfo* info);
// The records from recNum on in file order, for a pass that reads them without making each one
// current: *records points at *count (at most max) whole records as a read in file order would
// reach them, deleted ones included (flag byte '*'), in the memory code page. They lie in the
// file's view or read-ahead window when the code pages agree, else in scratch (max records' bytes);
// valid until the next read. *count = 0 at the end of the data. Pending writes go to the file
// first. DBF_READ_ERROR while a sorted order is set, or when a read fails or ends in a cut record.
uint16_t DbfReadRun(DbfFileInfo* info, int32_t recNum, int32_t max, char* scratch, const char** records, int32_t* count);

// ---------------------------------------------------------------------------
// Values of the current record. maxLen is the size of out, NUL included; out may be null.
uint16_t DbfGetText(DbfFileInfo* info, uint16_t field, int32_t offset, int32_t maxLen, char* out,
                    int32_t* isNull);
uint16_t DbfGetNumber(DbfFileInfo* info, uint16_t field, double* out, int32_t* isNull);
// The stored bytes of a field of the current record, as they are: *bytes points into the record
// buffer (valid until the record changes), *length is the field's width, *type its type.
uint16_t DbfGetStored(DbfFileInfo* info, uint16_t field, const char** bytes, int32_t* length, char* type);

// Field checks shared by the value operations: field number, current record, deletion flag.
inline uint16_t DbfCheckValueAccess(const DbfFileInfo* info, uint16_t field) {
    if (!info || field == 0 || field > info->NumFields) return DBF_BAD_FIELD;
    if (info->Position <= 0) return DBF_NO_RECORD;
    if (info->RecordBuffer[0] == DBF_DELETED_FLAG) return DBF_NO_RECORD;
    return DBF_OK;
}

// The entry of a field whose value in the current record is read in place (its Data, FieldLength
// and FieldType): what DbfGetStored gives, without the call; null where DbfGetStored fails.
inline const DbfField* DbfStoredField(const DbfFileInfo* info, uint16_t field) {
    return DbfCheckValueAccess(info, field) == DBF_OK ? &info->Fields[field - 1] : nullptr;
}

// The first character at or after p that is not a blank, or end. Numbers sit right-aligned
// behind many blanks: eight are looked at in one step (the bytes of a word in little-endian order).
inline const char* DbfSkipBlanks(const char* p, const char* end) {
    const uint64_t BLANKS = 0x2020202020202020ULL;
    while (end - p >= 8) {
        uint64_t chunk;
        memcpy(&chunk, p, 8);
        uint64_t other = chunk ^ BLANKS;
        if (other != 0) return p + (__builtin_ctzll(other) >> 3);
        p += 8;
    }
    while (p < end && *p == ' ') ++p;
    return p;
}

// A LOGICAL field's byte: 1 true, 0 false, -1 NULL, -2 not a logical value.
inline int DbfLogicalValue(char c) {
    switch (c) {
    case ' ':
    case '?':
        return -1;
    case '0': case 'F': case 'N': case 'f': case 'n':
        return 0;
    case '1': case 'T': case 'Y': case 't': case 'y':
        return 1;
    default:
        return -2;
    }
}
// A negative length means the text ends at its NUL; a NUL also ends a counted text.
uint16_t DbfPutText(DbfFileInfo* info, uint16_t field, const char* text, int32_t length);
uint16_t DbfPutBlank(DbfFileInfo* info, uint16_t field);
// Stores a double: into N and F fields rounded half away from zero to the field's decimals
// (what does not fit the width is DBF_BAD_VALUE); into L fields as true when the value
// truncated toward zero is not 0, else false; M fields as DbfPutText. C and D fields take
// text only (DBF_BAD_VALUE here), as do NaN and infinities.
uint16_t DbfPutNumber(DbfFileInfo* info, uint16_t field, double value);

// ---------------------------------------------------------------------------
// Sorting. NULLs first in both directions; texts by PlatCompare, numbers as doubles;
// equal keys by record number. Reads then follow the order until an append or the next sort.
// The keys take at most 64 MB (QRN_SORT_MEMORY in the environment sets another number of bytes),
// the sorted order of record numbers included while that leaves the keys a quarter; beyond that
// they are sorted in runs written to temporary files (QRS*.TMP in the temporary directory, deleted
// before the sort returns, or by the next sort that spills after a killed process) and merged.
uint16_t DbfSort(DbfFileInfo* info, uint16_t field, int descending);
// DbfSort with a memory budget of its own (bytes).
uint16_t DbfSortWithin(DbfFileInfo* info, uint16_t field, int descending, uint64_t memory);
// The memory budget of a sort: QRN_SORT_MEMORY's bytes when the environment sets it, else
// `configured` bytes when above 0, else 64 MB.
uint64_t DbfSortMemory(uint64_t configured);
// *atOrAbove = whether record a ranks at or above record b (a >= b ascending, a <= b
// descending); -1 and -2 are the lower and upper sentinels.
uint16_t DbfCompareRecords(DbfFileInfo* info, uint16_t field, int descending, int32_t a, int32_t b,
                           int* atOrAbove);

// ---------------------------------------------------------------------------
// Changing the set of records.
// The new, all-NULL record becomes current. DBF_READ_ERROR, nothing appended, when the
// file's data does not end where the header's record count says.
uint16_t DbfAppendBlank(DbfFileInfo* info);
uint16_t DbfDeleteRecord(DbfFileInfo* info);  // marks the current record in the buffer
// Writes the packed file to copyPath (replacing it), flushed to disk and closed: the header,
// the descriptors and the records the header counts whose deletion flag is not set. Bit i of
// keep (bit i & 7 of byte i >> 3, RecordCount bits) is set for each record kept. Read/write
// access with nothing pending. DBF_CLOSE_ERROR, with the copy removed, on any failure.
uint16_t DbfWritePackedCopy(DbfFileInfo* info, const char* copyPath, uint8_t* keep, uint32_t* liveCount);
// Read/write access: sets the deletion flag of every counted record whose bit is set in bits
// (bit i & 7 of byte i >> 3, count bits), in the file (not forced to disk), after writing back
// what is pending. The current record stays current, marked when its bit is set.
uint16_t DbfMarkDeleted(DbfFileInfo* info, const uint8_t* bits, uint32_t count);
// Read/write access: the header's incomplete-change flag (byte 14). Setting it writes the header
// and flushes it at once, so it is on disk before any change it covers; clearing it leaves the
// header for the next flush.
uint16_t DbfSetIncomplete(DbfFileInfo* info, int incomplete);
int DbfIsIncomplete(const DbfFileInfo* info);
// Read/write access: sets bit i of live (RecordCount bits, as DbfWritePackedCopy) for each
// counted record whose deletion flag is not set.
uint16_t DbfReadLiveBits(DbfFileInfo* info, uint8_t* live);
// Read/write access: drops whatever a crash left past the records the header counts (a
// partial or uncounted record), keeping the end-of-file byte. DBF_READ_ERROR, with nothing
// changed, when the file holds fewer records than the header counts.
uint16_t DbfDropUncounted(DbfFileInfo* info);
// Read/write access: *count gets the header's count less the last records it counts that were
// never written (beyond the file's end, or holding nothing but zeros after an end-of-file byte or
// a zero, which no record does): a power cut can keep an append's header without its record.
// Nothing is changed.
uint16_t DbfWrittenCount(DbfFileInfo* info, uint32_t* count);
// Read/write access: lowers the header's count to count (not above it), writes the header and
// flushes it.
uint16_t DbfLowerCount(DbfFileInfo* info, uint32_t count);
// Read/write access: undoes appends. The pending record is dropped, the file cut back to size
// (with its end-of-file byte at the data's end when size reaches past it) and header written
// back as the file's header (not flushed).
uint16_t DbfRestore(DbfFileInfo* info, const DbfHeader* header, int64_t size);
// Read/write access: the file's size, the records handed to it included.
uint16_t DbfGetFileSize(DbfFileInfo* info, int64_t* size);
// Read/write access: from now on (capacity > 0) the file holds its appended records and header
// rewrites in memory, up to capacity bytes, or (0) writes them out and stops (PlatFileHoldWrites).
// DBF_WRITE_ERROR when writing out failed.
uint16_t DbfHoldWrites(DbfFileInfo* info, uint32_t capacity);
// Read/write access: writes out what the file holds, for other opens to read it.
uint16_t DbfWriteHeld(DbfFileInfo* info);

#endif

// Quorin geometry file engine: open, read, write, delete and pack a main file (.QRN) and its index (.QRX).
#ifndef QRN_QRNFILE_H
#define QRN_QRNFILE_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Open modes of QrnOpen.
enum {
    QRN_OPEN_READ = 0,         // main file mapped, read sharing; index loaded whole into memory
    QRN_OPEN_UPDATE = 1,       // both files through handles, read and write (any other value too)
    QRN_OPEN_READ_SHARED = 2,  // as QRN_OPEN_READ but read/write sharing; index file kept open
    QRN_OPEN_READ_LAZY = 3     // read sharing, both files through handles: nothing read until a record is
};

// Record count not determined.
enum { VFILE_NUMRECS_UNKNOWN = -1 };

enum {
    QRN_HEADER_SIZE = 100,        // both files
    QRN_RECORD_HEADER_SIZE = 8,   // RecordNumber + ContentLength
    QRN_INDEX_ENTRY_SIZE = 8,     // Offset + ContentLength
    QRN_FILE_CODE = 9994,
    QRN_FILE_CODE_MIN = 9991,
    QRN_VERSION = 1000,
    QRN_PATH_MAX = 260            // path buffers, including the NUL
};

// Replaces ContentLength of a deleted record in the main file and in the index.
const int32_t QRN_DELETED_LENGTH = -1999999999;

// A file header in native byte order (the 32 trailing reserved bytes are not kept).
struct QrnHeader {
    int32_t FileCode;
    int32_t Reserved1;
    int32_t FixedRecordLength;  // > 0: fixed-size records, no index file
    int32_t Reserved3;
    int32_t Reserved4;
    int32_t Reserved5;
    int32_t FileLength;         // 16-bit words
    int32_t Version;
    int32_t GeometryType;
    double Xmin;
    double Ymin;
    double Xmax;
    double Ymax;
};

// One open (or closed) geometry file.
struct QrnFileInfo {
    QrnHeader Header;             // main file's header
    char FileName[QRN_PATH_MAX];  // path of the main file
    int32_t Mode;                 // 0 = read-only, otherwise update (mode of the last open)
    int32_t NumRecs;              // record count, or VFILE_NUMRECS_UNKNOWN
    int32_t CurrentRecNum;        // record last read, written or appended; -1 after a delete
    int32_t HeaderSize;           // 100
    void* DataFile;               // update: the main file's PLAT_FILE; read-only: its PLAT_MAPPING
    const unsigned char* DataView;  // read-only: view of the whole main file; else null
    PLAT_FILE IndexFile;          // open index file, or null
    int32_t* IndexBuf;            // read-only: all index entries (offset, length) in words; else null
    int32_t DeferSync;            // 1: flushes write but leave forcing the data to disk to the caller
    int32_t PackPending;          // set by a delete; the table layer packs and clears it
    size_t DataViewSize;          // bytes in DataView
    int32_t Dirty;                // update: records changed since the headers were last written
    char IndexName[QRN_PATH_MAX]; // index file when set; otherwise QrnIndexFileName of FileName
    int32_t ShareWrite;           // 1: every open of the main file shares writing with other opens
    // Update mode: what this open knows of its files without asking the system (only the table's
    // writer changes them). -1: not known, asked for when needed.
    int64_t MainBytes;            // size of the main file
    int64_t IndexBytes;           // size of the index file
    int64_t AppendAt;             // where the next appended record goes
    int32_t HeadsKnown;           // bits 1 and 2: MainHead, IndexHead hold that file's header as on disk
    unsigned char MainHead[QRN_HEADER_SIZE];
    unsigned char IndexHead[QRN_HEADER_SIZE];
};

// ---------------------------------------------------------------------------
// Names.
// Index file name of a main file: its last character replaced by x (or the one
// in front of a ".wzt" ending). The x follows the case of the replaced
// character on case-sensitive file systems. Returns the position of the
// replaced character, or -1 when the name is empty or does not fit outMax.
int QrnIndexFileName(const char* mainName, char* out, size_t outMax);

// ---------------------------------------------------------------------------
// Open-file records and reading.
QrnFileInfo* QrnAlloc(const char* fileName);  // null: no memory, or the name is too long
// Names the index file the next open uses instead of the one derived from the main file's name.
bool QrnSetIndexFileName(QrnFileInfo* quorin, const char* indexName);
void QrnFree(QrnFileInfo* quorin);             // closes it first when open
bool QrnIsOpen(const QrnFileInfo* quorin);
bool QrnOpen(QrnFileInfo* quorin, int mode);
// Closes the pair; in update mode rewrites both headers after a change. Deleted
// records stay marked. False when a header rewrite failed (the pair is closed anyway).
bool QrnClose(QrnFileInfo* quorin);

// Each opens a closed record read-only first; 0 when it cannot be opened.
int32_t QrnGetType(QrnFileInfo* quorin);
int32_t QrnGetNumRecs(QrnFileInfo* quorin);
int32_t QrnGetVersion(QrnFileInfo* quorin);
void QrnGetExtent(QrnFileInfo* quorin, double* xmin, double* ymin, double* xmax, double* ymax);

// Reads a header through a file handle (offset 0, 100 bytes) into native order.
bool QrnReadHeader(PLAT_FILE file, QrnHeader* header);

// Index entry of recNum (-1: the record after CurrentRecNum) in bytes; a
// deleted record has length 0. False when the entry cannot be read or points
// outside the main file.
bool QrnReadIndexEntry(QrnFileInfo* quorin, int32_t recNum, int32_t* offset, int32_t* length);
// Content length in bytes; 0 when out of range, deleted or unreadable.
int32_t QrnGetRecordLength(QrnFileInfo* quorin, int32_t recNum);
// Offset of the record header in the main file; 100 for recNum <= 0; -1 when unreadable.
int32_t QrnGetRecordOffset(QrnFileInfo* quorin, int32_t recNum);
bool QrnIsRecordDeleted(QrnFileInfo* quorin, int32_t recNum);
// Copies the content of recNum into buffer (bufferMax bytes). False for a
// deleted or empty record, a damaged one, or content longer than bufferMax.
bool QrnReadRecord(QrnFileInfo* quorin, int32_t recNum, void* buffer, int32_t bufferMax);

// ---------------------------------------------------------------------------
// Writing (update mode; the record-level writes refuse a read-only record).
// Creates the pair (the index first), both empty and flushed to disk.
bool QrnCreate(const char* fileName, int32_t geometryType);
// Creates one empty file of the pair (main or index, by name), flushed to disk.
bool QrnCreateFile(const char* fileName, int32_t geometryType);
// Rewrites the header of one file of the open pair (main or index) from quorin (FileLength from
// the file's size).
bool QrnWriteHeader(PLAT_FILE file, QrnFileInfo* quorin);
void QrnSetExtent(QrnFileInfo* quorin, double xmin, double ymin, double xmax, double ymax, bool writeNow);
// length in bytes, even. A longer content than the record has moves it to a new last record.
bool QrnWriteRecord(QrnFileInfo* quorin, int32_t recNum, const void* buffer, int32_t length);
// offset and length in bytes; recNum -1 means CurrentRecNum + 1.
bool QrnWriteIndexEntry(QrnFileInfo* quorin, int32_t recNum, int32_t offset, int32_t length);
bool QrnAppendRecord(QrnFileInfo* quorin, const void* buffer, int32_t length);
bool QrnDeleteRecord(QrnFileInfo* quorin, int32_t recNum);
// Writes the packed pair to mainCopy and indexCopy (replacing them), flushed to disk and closed:
// record i (0-based) is kept when bit i of keep (bit i & 7 of byte i >> 3) is set, whatever its
// own deletion mark, renumbered in order. A marked record's length comes from the offsets.
// *packedCount receives the records kept. False, with both copies removed, on any failure:
// a bad index entry, a record not where its entry says, or a copy past the format's 4 GiB.
bool QrnWritePackedCopy(QrnFileInfo* quorin, const char* mainCopy, const char* indexCopy, const uint8_t* keep,
                        int32_t* packedCount);
// Update mode: *end receives where the data of the first count records ends in the main file.
bool QrnDataEnd(QrnFileInfo* quorin, int32_t count, int64_t* end);
// Update mode: marks deleted, in the index and the main file, every record i below count
// whose bit is set in bits (bit i & 7 of byte i >> 3) and that is not marked yet. The index
// is read and written back in blocks. False when an entry is bad or a write fails.
bool QrnMarkDeleted(QrnFileInfo* quorin, const uint8_t* bits, int32_t count);
// Update mode: the sizes in bytes of the main file and of the index file.
bool QrnFileSizes(QrnFileInfo* quorin, int64_t* mainSize, int64_t* indexSize);
// Update mode: drops every record from count on and every byte of the main file from mainEnd
// on, and rewrites both headers (not flushed).
bool QrnTruncate(QrnFileInfo* quorin, int32_t count, int64_t mainEnd);
// The files a table path names: its .QRN, .QRX, .VKD and .VKX files, built by
// replacing the path's extension (trailing blanks dropped). False when the
// path is empty or a name would not fit.
enum { QRN_TABLE_FILES = 4 };
bool QrnTableFileNames(const char* path, char names[QRN_TABLE_FILES][QRN_PATH_MAX]);
// Deletes the table path's files. True when none of them remains (missing
// ones are fine); false when one exists and could not be deleted, e.g.
// because it is open.
bool QrnDeleteFiles(const char* path);
// After a change: rewrites both headers and flushes both files to disk, the main file
// first (nothing when read-only or unchanged).
bool QrnFlush(QrnFileInfo* quorin);
// Update mode: from now on (capacity > 0) both files hold their appended records, entries and
// header rewrites in memory, up to capacity bytes each, or (0) write them out and stop
// (PlatFileHoldWrites). False when writing out failed.
bool QrnHoldWrites(QrnFileInfo* quorin, uint32_t capacity);
// Update mode: writes out what both files hold, for other opens to read them. False when that failed.
bool QrnWriteHeld(QrnFileInfo* quorin);

#endif

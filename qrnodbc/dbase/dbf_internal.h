// Helpers shared by the dBASE engine's source files; not part of the engine's interface.
#ifndef QRN_DBF_INTERNAL_H
#define QRN_DBF_INTERNAL_H

#include "dbase/dbf.h"

#include <cstring>

enum {
    DBF_TERMINATOR = 0x0D,
    DBF_EOF_BYTE = 0x1A,
    DBF_TEXT_MAX = 256  // area for a field's text: at most 255 characters and a NUL
};

// Copies path into out (outMax bytes) and appends ".dbf" when its last component has no
// extension. False when the completed path is longer than DBF_MAX_PATH.
bool DbfCompletePath(const char* path, char* out, size_t outMax);

// Byte offset of record recNum.
inline int64_t DbfRecordOffset(const DbfFileInfo* info, int64_t recNum) {
    return (int64_t)info->Header.HeaderLength + (int64_t)info->Header.RecordLength * recNum;
}

// Keeps the read-ahead window the same as the file after count bytes were written at offset.
inline void DbfWindowPatch(DbfFileInfo* info, int64_t offset, const void* bytes, uint32_t count) {
    int64_t end = info->WindowStart + info->WindowSize;
    if (info->WindowSize == 0 || offset + count <= info->WindowStart || offset >= end) return;
    int64_t from = offset > info->WindowStart ? offset : info->WindowStart;
    int64_t to = offset + count < end ? offset + count : end;
    memcpy(info->Window + (from - info->WindowStart), static_cast<const char*>(bytes) + (from - offset),
           (size_t)(to - from));
}

// Read/write access: writes count bytes at offset, keeping FileSize and EofAt. False when it fails.
bool DbfPutAt(DbfFileInfo* info, int64_t offset, const void* bytes, uint32_t count);
// Read/write access: cuts the file at length, keeping FileSize and EofAt. False when it fails.
bool DbfCutAt(DbfFileInfo* info, int64_t length);

// Writes the changed part of the read-ahead window back to the file; every read or write of the
// file that does not go through the window comes after it. False when the write fails.
bool DbfWindowWriteBack(DbfFileInfo* info);

// Sets the header copy's date bytes from the local date.
void DbfStampDate(DbfFileInfo* info);

// Writes the header copy at offset 0 of the open file (read/write access only).
uint16_t DbfWriteHeader(DbfFileInfo* info);

// Reads record recNum as stored (no code-page conversion) into buffer; the read-only
// path copies from the view and never past it. True when the whole record was read.
bool DbfReadRawRecord(DbfFileInfo* info, int64_t recNum, char* buffer);

// Record bytes from the file's code page to the memory one, through the file's byte map when it
// has one: a table lookup instead of a system call for each record read.
inline void DbfOemToAnsi(const DbfFileInfo* info, char* bytes, size_t length) {
    if (!info->HasOemMap) {
        PlatOemToAnsiBuff(bytes, length);
        return;
    }
    unsigned char* at = reinterpret_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i) at[i] = info->OemMap[at[i]];
}

// Text and number of one field's bytes (ANSI code page), without the record checks.
// Unknown types and L bytes outside the known set are DBF_BAD_VALUE.
uint16_t DbfFieldText(const DbfField* field, const char* data, int32_t maxLen, char* out, int32_t* isNull);
uint16_t DbfFieldNumber(const DbfField* field, const char* data, double* out, int32_t* isNull);

#endif

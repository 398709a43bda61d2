// dBASE files: path completion, open, create, add field, close, delete, flush and field queries.
#include "dbase/dbf_internal.h"

#include <cstring>

// Looks for an extension from the end of the path and stops at the first dot or separator, so a
// dot in a directory name does not count: "a.b/roads" becomes "a.b/roads.dbf". A trailing dot does
// count, so "roads." stays as it is. The limit applies to the completed path: without an extension
// 123 characters pass (127 in all) and 124 fail. out must also hold the NUL.
bool DbfCompletePath(const char* path, char* out, size_t outMax) {
    if (!path || !out) return false;
    size_t length = strlen(path);
    if (length > DBF_MAX_PATH) return false;
    bool hasExtension = false;
    for (size_t i = length; i > 0; --i) {
        char c = path[i - 1];
        if (c == '.') {
            hasExtension = true;
            break;
        }
        if (c == '\\' || c == ':' || c == '/' || c == PlatPathSeparator()) break;
    }
    size_t total = length + (hasExtension ? 0 : 4);
    if (total > DBF_MAX_PATH || total >= outMax) return false;
    memcpy(out, path, length);
    if (!hasExtension) memcpy(out + length, ".dbf", 4);
    out[total] = '\0';
    return true;
}

// Changes only the header copy in memory; the caller has to write it. The year is kept as an
// offset in one byte, so 2024 is stored as 124.
void DbfStampDate(DbfFileInfo* info) {
    PlatDate date;
    PlatLocalDate(&date);
    info->Header.UpdateYear = (uint8_t)(date.Year - 1900);
    info->Header.UpdateMonth = (uint8_t)date.Month;
    info->Header.UpdateDay = (uint8_t)date.Day;
}

// Neither clears HeaderDirty nor forces anything to disk; DbfFlush and DbfClose do that after a
// successful return. File is null when read-only access runs through the view, hence the write
// error.
uint16_t DbfWriteHeader(DbfFileInfo* info) {
    if (!info->File) return DBF_WRITE_ERROR;
    return DbfPutAt(info, 0, &info->Header, DBF_HEADER_SIZE) ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

// Keeps the two cached facts about the file, FileSize and EofAt, in step with what is written. A
// write that bypasses it must reset them itself, as DbfAddField does with FileSize.
bool DbfPutAt(DbfFileInfo* info, int64_t offset, const void* bytes, uint32_t count) {
    // The remembered end-of-file byte is forgotten as soon as a write covers it: with EofAt at
    // 500, writing 100 bytes at 500 replaces that byte with data. The test comes before the write
    // because a failed write may have replaced it too.
    if (info->EofAt >= offset && info->EofAt < offset + count) info->EofAt = -1;
    if (!PlatFileWriteAt(info->File, offset, bytes, count)) {
        info->FileSize = -1;  // a short write may have grown the file
        return false;
    }
    // A known size can only grow here: with 66 bytes, writing 10 at 60 makes it 70, while writing
    // at 0 leaves it alone. An unknown size (-1) stays unknown, since the end of this write says
    // nothing about what lies behind it.
    if (info->FileSize >= 0 && offset + count > info->FileSize) info->FileSize = offset + count;
    return true;
}

// Sets the file's end at length. The size is marked unknown first, so a failed seek or cut leaves
// DbfGetFileSize to ask the file system instead of trusting a stale number.
bool DbfCutAt(DbfFileInfo* info, int64_t length) {
    info->FileSize = -1;
    if (info->EofAt >= length - 1) info->EofAt = -1;
    if (!PlatFileSeek(info->File, length, PLAT_SEEK_SET, nullptr) || !PlatFileSetEnd(info->File)) return false;
    info->FileSize = length;
    return true;
}

// Asks the file system only while the cached size is unknown, then keeps the answer. A failed
// query puts -1 back, so that the next call asks again.
uint16_t DbfGetFileSize(DbfFileInfo* info, int64_t* size) {
    if (!info || !info->File || !size) return DBF_READ_ERROR;
    if (info->FileSize < 0 && !PlatFileSize(info->File, &info->FileSize)) {
        info->FileSize = -1;
        return DBF_READ_ERROR;
    }
    *size = info->FileSize;
    return DBF_OK;
}

// Without a file handle nothing can be held, so switching off (capacity 0) succeeds and switching
// on fails.
uint16_t DbfHoldWrites(DbfFileInfo* info, uint32_t capacity) {
    if (!info || !info->File) return capacity == 0 ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
    return PlatFileHoldWrites(info->File, capacity) ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

uint16_t DbfWriteHeld(DbfFileInfo* info) {
    if (!info || !info->File) return DBF_OK;
    return PlatFileWriteHeld(info->File) ? (uint16_t)DBF_OK : (uint16_t)DBF_WRITE_ERROR;
}

namespace {

// DbfOpen reads the 32 descriptor bytes straight into a DbfField and DbfAddField writes them
// straight from one. Data must therefore stay behind them: moved forward, the pointer would be
// overwritten by file bytes or written to disk.
static_assert(offsetof(DbfField, Data) == DBF_DESCRIPTOR_SIZE, "a field entry starts with its descriptor");

// Reads count bytes at offset during open, from the view or the file.
bool ReadAt(PLAT_FILE file, const unsigned char* view, int64_t size, int64_t offset, void* out, uint32_t count) {
    // The sum is taken in 64 bits, so a large count cannot wrap past the check. The view has no
    // other bounds check before the memcpy.
    if (offset < 0 || offset + count > size) return false;
    if (view) {
        memcpy(out, view + offset, count);
        return true;
    }
    uint32_t done = 0;
    if (!PlatFileSeek(file, offset, PLAT_SEEK_SET, nullptr)) return false;
    return PlatFileRead(file, out, count, &done) && done == count;
}

// Used by the failure paths of DbfOpen, where any of the three may be null. The view is unmapped
// before the mapping behind it is closed.
void ReleaseHandles(PLAT_FILE file, PLAT_MAPPING mapping, const unsigned char* view) {
    if (file) PlatFileClose(file);
    if (view) PlatMappingUnmapView(mapping, view);
    if (mapping) PlatMappingClose(mapping);
}

// Removes a file that a failed create left behind.
void RemoveCreated(const char* fullPath) {
    PlatFileDelete(fullPath);
}

// Field numbers start at 1. Unlike DbfCheckValueAccess this needs no current record, so the field
// queries work right after opening.
bool FieldQueryOk(const DbfFileInfo* info, uint16_t field) {
    return info && field >= 1 && field <= info->NumFields;
}

}  // namespace

// Each failure path after the file is opened releases what has been acquired so far, and *info
// stays null until the record is complete, so a caller never sees a half-built one.
uint16_t DbfOpen(const char* path, int readOnly, uint16_t spareFields, int shareWrite, DbfFileInfo** info) {
    if (!info) return DBF_OPEN_ERROR;
    *info = nullptr;
    char fullPath[DBF_MAX_PATH + 1];
    if (!DbfCompletePath(path, fullPath, sizeof fullPath)) return DBF_OPEN_ERROR;

    int share = PLAT_SHARE_READ | (shareWrite ? PLAT_SHARE_WRITE : 0);
    PLAT_FILE file = PlatFileOpen(fullPath, readOnly ? PLAT_ACCESS_READ : PLAT_ACCESS_READWRITE, share,
                                  PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (!file) return DBF_OPEN_ERROR;

    PLAT_MAPPING mapping = nullptr;
    const unsigned char* view = nullptr;
    int64_t fileSize = 0;
    if (readOnly) {
        // The mapping keeps the file's sharing in force, so the handle can go at once. A file
        // larger than the address space left (a 32-bit process) is read through the handle.
        mapping = PlatMappingCreate(file);
        size_t viewSize = 0;
        view = mapping ? PlatMappingView(mapping, &viewSize) : nullptr;
        if (view) {
            PlatFileClose(file);
            file = nullptr;
            fileSize = (int64_t)viewSize;
        } else if (mapping) {
            PlatMappingClose(mapping);
            mapping = nullptr;
        }
    }
    // A handle is still open here for read/write access or when mapping failed; with a view, the
    // size is already known.
    if (file && !PlatFileSize(file, &fileSize)) {
        PlatFileClose(file);
        return DBF_READ_ERROR;
    }

    // Header checks: a damaged file is refused before anything is sized from it.
    DbfHeader header;
    // HeaderLength must cover at least 33 bytes, the header and its terminator; otherwise the
    // subtraction that gives the number of fields would go below zero.
    if (!ReadAt(file, view, fileSize, 0, &header, DBF_HEADER_SIZE) || header.EncryptionFlag != 0 ||
        header.HeaderLength < DBF_HEADER_SIZE + 1 || header.HeaderLength > fileSize || header.RecordLength < 1) {
        ReleaseHandles(file, mapping, view);
        return DBF_READ_ERROR;
    }
    // Computed in 64 bits because record length times record count can exceed 32 bits.
    int64_t dataEnd = (int64_t)header.HeaderLength + (int64_t)header.RecordLength * header.RecordCount;
    // Only read-only access is refused when counted records are missing from the file. Read/write
    // access goes on, so that DbfWrittenCount and DbfLowerCount can deal with such a count.
    if (readOnly && dataEnd > fileSize) {
        ReleaseHandles(file, mapping, view);
        return DBF_READ_ERROR;
    }

    // Takes off the header and the terminator: a HeaderLength of 97 gives (97 - 33) / 32 = 2
    // fields. Left-over bytes that fill no descriptor are ignored.
    uint16_t numFields = (uint16_t)((header.HeaderLength - (DBF_HEADER_SIZE + 1)) / DBF_DESCRIPTOR_SIZE);
    size_t entries = (size_t)numFields + spareFields;
    // Reads through a handle land in a read buffer first, with a window read ahead.
    size_t buffers = (view ? 1 : 2) * (size_t)header.RecordLength + (view ? 0 : DBF_WINDOW_SIZE);
    // Everything but Order lies in this one block, so one PlatFree releases it. Order, Position
    // and the dirty flags are not assigned below and count on the block arriving zeroed.
    DbfFileInfo* record =
        static_cast<DbfFileInfo*>(PlatAlloc(sizeof(DbfFileInfo) + entries * sizeof(DbfField) + buffers));
    if (!record) {
        ReleaseHandles(file, mapping, view);
        return DBF_NO_MEMORY;
    }
    record->Header = header;
    record->Fields = reinterpret_cast<DbfField*>(record + 1);
    record->RecordBuffer = reinterpret_cast<char*>(record->Fields + entries);
    record->ReadBuffer = view ? nullptr : record->RecordBuffer + header.RecordLength;
    record->Window = view ? nullptr : record->ReadBuffer + header.RecordLength;

    uint32_t widthSum = 0;
    for (uint16_t i = 0; i < numFields; ++i) {
        DbfField* field = &record->Fields[i];
        if (!ReadAt(file, view, fileSize, DBF_HEADER_SIZE + (int64_t)DBF_DESCRIPTOR_SIZE * i, field,
                    DBF_DESCRIPTOR_SIZE)) {
            PlatFree(record);
            ReleaseHandles(file, mapping, view);
            return DBF_READ_ERROR;
        }
        // Names are held in memory in the ANSI code page; DbfAddField converts its name back
        // before writing.
        PlatOemToAnsiBuff(field->FieldName, sizeof field->FieldName);
        widthSum += field->FieldLength;
    }
    // The field widths plus the deletion flag must fill the record exactly: widths 10 and 5
    // require a RecordLength of 16. This keeps each Data pointer set below inside RecordBuffer.
    if (widthSum + 1 != header.RecordLength) {
        PlatFree(record);
        ReleaseHandles(file, mapping, view);
        return DBF_READ_ERROR;
    }
    // Starts behind the deletion flag: fields of widths 10 and 5 lie at offsets 1 and 11.
    char* data = record->RecordBuffer + 1;
    for (uint16_t i = 0; i < numFields; ++i) {
        record->Fields[i].Data = data;
        data += record->Fields[i].FieldLength;
    }

    record->File = file;
    record->Mapping = mapping;
    record->View = view;
    record->ViewPos = view;
    record->ViewSize = (size_t)fileSize;
    record->FileSize = file ? fileSize : -1;
    record->EofAt = -1;
    record->NumFields = numFields;
    record->HasOemMap = PlatOemToAnsiMap(record->OemMap) ? 1 : 0;
    strcpy(record->FileName, fullPath);
    *info = record;
    return DBF_OK;
}

// An existing file of that name is emptied by the open itself, so a later failure does not bring
// it back. The new file has 34 bytes: header, terminator and end-of-file byte, with no fields and
// a record length of 1 for the deletion flag.
uint16_t DbfCreate(const char* path) {
    char fullPath[DBF_MAX_PATH + 1];
    if (!DbfCompletePath(path, fullPath, sizeof fullPath)) return DBF_CREATE_ERROR;
    PLAT_FILE file = PlatFileOpen(fullPath, PLAT_ACCESS_READWRITE, PLAT_SHARE_READ, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (!file) return DBF_CREATE_ERROR;

    DbfFileInfo info = {};
    info.Header.VersionByte = 3;
    DbfStampDate(&info);
    info.Header.HeaderLength = DBF_HEADER_SIZE + 1;
    info.Header.RecordLength = 1;
    unsigned char bytes[DBF_HEADER_SIZE + 2];
    memcpy(bytes, &info.Header, DBF_HEADER_SIZE);
    bytes[DBF_HEADER_SIZE] = DBF_TERMINATOR;
    bytes[DBF_HEADER_SIZE + 1] = DBF_EOF_BYTE;
    if (!PlatFileWrite(file, bytes, sizeof bytes)) {
        PlatFileClose(file);
        RemoveCreated(fullPath);
        return DBF_WRITE_ERROR;
    }
    if (!PlatFileClose(file)) {
        RemoveCreated(fullPath);
        return DBF_CLOSE_ERROR;
    }
    return DBF_OK;
}

// Checks the definition before touching the file, then opens, extends and closes it by itself. The
// caller's width is ignored for D and L, and its decimals for C, D and L.
uint16_t DbfAddField(const char* path, const char* name, char type, uint8_t width, uint8_t decimals) {
    if (!name) return DBF_BAD_FIELD_DEF;
    // Looks at no more than 12 characters, enough to tell a name that is too long; 11 characters
    // fill the descriptor without a NUL.
    size_t nameLength = strnlen(name, DBF_MAX_FIELD_NAME + 1);
    if (nameLength > DBF_MAX_FIELD_NAME) return DBF_BAD_FIELD_DEF;
    switch (type) {
    case 'C':
        if (width < 1 || width > 254) return DBF_BAD_FIELD_DEF;
        decimals = 0;
        break;
    case 'D':
        width = 8;
        decimals = 0;
        break;
    case 'F':
    case 'N':
        if (width < 1 || width > 19) return DBF_BAD_FIELD_DEF;
        // Decimals need room for the point and one digit before it: width 5 takes 3 decimals
        // ("9.999") but not 4. Width 1 takes none.
        if (width == 1 ? decimals != 0 : decimals + 2 > width) return DBF_BAD_FIELD_DEF;
        break;
    case 'L':
        width = 1;
        decimals = 0;
        break;
    default:
        return DBF_BAD_FIELD_DEF;
    }

    DbfFileInfo* info = nullptr;
    uint16_t result = DbfOpen(path, 0, 1, 0, &info);
    if (result != DBF_OK) return result;
    // A longer header and wider records would misplace existing records, so the file must have
    // none. Both sums are compared as int before the 16-bit header fields are changed, so they
    // cannot wrap.
    if (info->Header.RecordCount != 0 || info->Header.HeaderLength + DBF_DESCRIPTOR_SIZE > 0xFFFF ||
        info->Header.RecordLength + width > 0xFFFF) {
        DbfClose(info);
        return DBF_BAD_FIELD_DEF;
    }

    // This is the spare entry requested from DbfOpen; NumFields does not count it until its
    // descriptor is written.
    DbfField* field = &info->Fields[info->NumFields];
    memset(field, 0, sizeof *field);
    memcpy(field->FieldName, name, nameLength);
    field->FieldType = type;
    field->FieldLength = width;
    field->FieldDecimals = decimals;

    // The descriptor goes where the old terminator stood: with 2 fields that is offset 96. The new
    // terminator then follows at 128 and the end-of-file byte at 129, which matches the new
    // HeaderLength of 129.
    if (!PlatFileSeek(info->File, DBF_HEADER_SIZE + (int64_t)DBF_DESCRIPTOR_SIZE * info->NumFields, PLAT_SEEK_SET,
                      nullptr)) {
        DbfClose(info);
        return DBF_READ_ERROR;
    }
    PlatAnsiToOemBuff(field->FieldName, sizeof field->FieldName);
    if (!PlatFileWrite(info->File, field, DBF_DESCRIPTOR_SIZE)) {
        DbfClose(info);
        return DBF_WRITE_ERROR;
    }
    info->FileSize = -1;  // grown by the writes above
    info->NumFields++;
    info->Header.HeaderLength += DBF_DESCRIPTOR_SIZE;
    info->Header.RecordLength += width;
    if (type == 'F') info->Header.VersionByte = 3;
    const unsigned char tail[2] = {DBF_TERMINATOR, DBF_EOF_BYTE};
    // Relies on the file position left by the descriptor write, so nothing may seek in between.
    if (!PlatFileWrite(info->File, tail, sizeof tail)) {
        DbfClose(info);
        return DBF_WRITE_ERROR;
    }
    // Set only after both writes succeeded: the failure paths above close with a clean header, so
    // DbfClose does not write the new lengths. Here it does.
    info->HeaderDirty = 1;
    return DbfClose(info);
}

// Writes the record, then the window, then the header, and stops at the first failure, so a header
// is not written after records that failed to reach the file.
uint16_t DbfFlush(DbfFileInfo* info) {
    if (!info) return DBF_WRITE_ERROR;
    uint16_t result = DbfFlushRecord(info);
    if (result != DBF_OK) return result;
    if (info->File && !DbfWindowWriteBack(info)) return DBF_WRITE_ERROR;
    if (!info->HeaderDirty) return DBF_OK;
    if (!info->File) return DBF_WRITE_ERROR;
    DbfStampDate(info);
    result = DbfWriteHeader(info);
    if (result != DBF_OK) return result;
    // HeaderDirty is cleared only after this step, so a failed sync is tried again by the next
    // flush. With DeferSync the header counts as clean once written.
    if (!info->DeferSync && !PlatFileFlush(info->File)) return DBF_WRITE_ERROR;
    info->HeaderDirty = 0;
    return DBF_OK;
}

uint16_t DbfClose(DbfFileInfo* info) {
    if (!info) return DBF_CLOSE_ERROR;
    // The record goes first, so a header never counts a record that is not in the file.
    uint16_t recordResult = DbfFlushRecord(info);
    if (recordResult == DBF_OK && info->File && !DbfWindowWriteBack(info)) recordResult = DBF_WRITE_ERROR;
    uint16_t headerResult = DBF_OK;
    if (info->HeaderDirty) {
        DbfStampDate(info);
        headerResult = DbfWriteHeader(info);
        // Forces the data to disk whatever DeferSync says. Without a handle DbfWriteHeader has
        // already failed, so the flush is never reached with a null file.
        if (headerResult == DBF_OK && !PlatFileFlush(info->File)) headerResult = DBF_WRITE_ERROR;
    }
    // Failures are only noted, so that each remaining handle and both memory blocks are still
    // released.
    bool closeFailed = false;
    if (info->File && !PlatFileClose(info->File)) closeFailed = true;
    if (info->View && !PlatMappingUnmapView(info->Mapping, info->View)) closeFailed = true;
    if (info->Mapping && !PlatMappingClose(info->Mapping)) closeFailed = true;
    PlatFree(info->Order);
    PlatFree(info);

    // One result is reported, in this order: header, record, close. If header and record both
    // failed, the caller gets the header's code.
    if (headerResult != DBF_OK) return headerResult;
    if (recordResult != DBF_OK) return recordResult;
    return closeFailed ? DBF_CLOSE_ERROR : DBF_OK;
}

uint16_t DbfCloseReplaced(DbfFileInfo* info) {
    if (!info) return DBF_CLOSE_ERROR;
    // With a record or window change pending, the file is closed in the normal way, writing what
    // it can, yet the result is an error even if that succeeds, because the packed copy lacks the
    // change.
    if (info->RecordDirty || info->WindowDirtyTo != 0) {
        DbfClose(info);
        return DBF_CLOSE_ERROR;
    }
    // A clean header makes DbfClose skip the date stamp, the header write and the flush.
    info->HeaderDirty = 0;
    return DbfClose(info);
}

uint16_t DbfDeleteFile(const char* path) {
    char fullPath[DBF_MAX_PATH + 1];
    if (!DbfCompletePath(path, fullPath, sizeof fullPath)) return DBF_OK;  // no such file can exist
    // The error code is read right after the failed delete, before another file call can change
    // it.
    if (PlatFileDelete(fullPath) || PlatLastFileError() == PLAT_ERR_NOT_FOUND) return DBF_OK;
    return DBF_WRITE_ERROR;
}

// A null info gives a count of 0 and still DBF_OK, unlike the field queries below.
uint16_t DbfGetFieldCount(const DbfFileInfo* info, uint16_t* count) {
    if (count) *count = info ? info->NumFields : 0;
    return DBF_OK;
}

// Copies all 11 bytes and adds a NUL, because a name of full length has none in its descriptor.
uint16_t DbfGetFieldName(const DbfFileInfo* info, uint16_t field, char name[12]) {
    if (!FieldQueryOk(info, field)) return DBF_BAD_FIELD;
    memcpy(name, info->Fields[field - 1].FieldName, DBF_MAX_FIELD_NAME);
    name[DBF_MAX_FIELD_NAME] = '\0';
    return DBF_OK;
}

// Gives the letter as the descriptor holds it; DbfOpen does not check it, so callers must expect
// letters other than the six listed at FieldType.
uint16_t DbfGetFieldType(const DbfFileInfo* info, uint16_t field, char* type) {
    if (!FieldQueryOk(info, field)) return DBF_BAD_FIELD;
    *type = info->Fields[field - 1].FieldType;
    return DBF_OK;
}

uint16_t DbfGetFieldLength(const DbfFileInfo* info, uint16_t field, uint8_t* length) {
    if (!FieldQueryOk(info, field)) return DBF_BAD_FIELD;
    *length = info->Fields[field - 1].FieldLength;
    return DBF_OK;
}

// DbfAddField stores 0 for C, D and L fields, but DbfOpen takes over whatever the descriptor says,
// unchecked against the width.
uint16_t DbfGetFieldDecimals(const DbfFileInfo* info, uint16_t field, uint8_t* decimals) {
    if (!FieldQueryOk(info, field)) return DBF_BAD_FIELD;
    *decimals = info->Fields[field - 1].FieldDecimals;
    return DBF_OK;
}

// Quorin geometry file engine: reading, writing, deleting and packing main/index file pairs.
#include "quorin/Qrnfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A failed invariant is a programming error of the caller: report it and stop.
static void QrnAssertFailed(const char* text, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file Qrnfile, line %d\n", text, line);
    std::fflush(stderr);
    std::abort();
}
#define QRN_ASSERT(expr) ((expr) ? (void)0 : QrnAssertFailed(#expr, __LINE__))

namespace {

const int32_t FIRST_PACK_BUFFER = 10240;
const int32_t PACK_BUFFER_GROWTH = 10240;
const uint32_t COPY_CHUNK = 2048;
const int64_t MAX_BYTES = INT32_MAX;  // byte offsets and lengths are kept in int32

// ---- byte order -----------------------------------------------------------
int32_t GetBig32(const unsigned char* p)
{
    return (int32_t)(((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3]);
}

void PutBig32(unsigned char* p, int32_t value)
{
    uint32_t v = (uint32_t)value;
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

int32_t GetLittle32(const unsigned char* p)
{
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

void PutLittle32(unsigned char* p, int32_t value)
{
    uint32_t v = (uint32_t)value;
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

double GetLittleDouble(const unsigned char* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--) bits = (bits << 8) | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutLittleDouble(unsigned char* p, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; i++) {
        p[i] = (unsigned char)bits;
        bits >>= 8;
    }
}

void ParseHeader(const unsigned char* bytes, QrnHeader* header)
{
    header->FileCode = GetBig32(bytes + 0);
    header->Reserved1 = GetBig32(bytes + 4);
    header->FixedRecordLength = GetBig32(bytes + 8);
    header->Reserved3 = GetBig32(bytes + 12);
    header->Reserved4 = GetBig32(bytes + 16);
    header->Reserved5 = GetBig32(bytes + 20);
    header->FileLength = GetBig32(bytes + 24);
    header->Version = GetLittle32(bytes + 28);
    header->GeometryType = GetLittle32(bytes + 32);
    header->Xmin = GetLittleDouble(bytes + 36);
    header->Ymin = GetLittleDouble(bytes + 44);
    header->Xmax = GetLittleDouble(bytes + 52);
    header->Ymax = GetLittleDouble(bytes + 60);
}

// Version, type and box of the record go into a raw header; the rest stays.
void PutRecordFields(unsigned char* bytes, const QrnHeader* header)
{
    PutLittle32(bytes + 28, header->Version);
    PutLittle32(bytes + 32, header->GeometryType);
    PutLittleDouble(bytes + 36, header->Xmin);
    PutLittleDouble(bytes + 44, header->Ymin);
    PutLittleDouble(bytes + 52, header->Xmax);
    PutLittleDouble(bytes + 60, header->Ymax);
}

bool IsFileCode(int32_t code)
{
    return code >= QRN_FILE_CODE_MIN && code <= QRN_FILE_CODE;
}

// ---- file helpers ----------------------------------------------------------
bool SeekTo(PLAT_FILE file, int64_t position)
{
    int64_t newPos = 0;
    return PlatFileSeek(file, position, PLAT_SEEK_SET, &newPos) && newPos == position;
}

// Reads exactly count bytes at position; false on any shortfall.
bool ReadAt(PLAT_FILE file, int64_t position, void* buffer, uint32_t count)
{
    if (!SeekTo(file, position)) return false;
    unsigned char* out = (unsigned char*)buffer;
    uint32_t total = 0;
    while (total < count) {
        uint32_t done = 0;
        if (!PlatFileRead(file, out + total, count - total, &done) || done == 0) return false;
        total += done;
    }
    return true;
}

bool WriteAt(PLAT_FILE file, int64_t position, const void* buffer, uint32_t count)
{
    return SeekTo(file, position) && (count == 0 || PlatFileWrite(file, buffer, count));
}

bool WriteBig32At(PLAT_FILE file, int64_t position, int32_t value)
{
    unsigned char bytes[4];
    PutBig32(bytes, value);
    return WriteAt(file, position, bytes, 4);
}

PLAT_FILE MainFile(const QrnFileInfo* quorin)
{
    return (PLAT_FILE)quorin->DataFile;
}

bool IsMapped(const QrnFileInfo* quorin)
{
    return quorin->DataView != nullptr;
}

bool HasIndex(const QrnFileInfo* quorin)
{
    return quorin->IndexFile != nullptr || quorin->IndexBuf != nullptr;
}

bool MainSize(const QrnFileInfo* quorin, int64_t* size)
{
    if (IsMapped(quorin)) {
        *size = (int64_t)quorin->DataViewSize;
        return true;
    }
    return PlatFileSize(MainFile(quorin), size);
}

int64_t EntryPosition(int32_t recNum)
{
    return QRN_HEADER_SIZE + (int64_t)QRN_INDEX_ENTRY_SIZE * recNum;
}

// Raw index entry in words, native order.
bool ReadRawEntry(const QrnFileInfo* quorin, int32_t recNum, int32_t* offsetWords, int32_t* lengthWords)
{
    if (quorin->IndexBuf) {
        *offsetWords = quorin->IndexBuf[2 * (size_t)recNum];
        *lengthWords = quorin->IndexBuf[2 * (size_t)recNum + 1];
        return true;
    }
    unsigned char bytes[QRN_INDEX_ENTRY_SIZE];
    if (!ReadAt(quorin->IndexFile, EntryPosition(recNum), bytes, sizeof bytes)) return false;
    *offsetWords = GetBig32(bytes);
    *lengthWords = GetBig32(bytes + 4);
    return true;
}

// Releases everything an open (or half-opened) record holds.
void ReleaseFiles(QrnFileInfo* quorin)
{
    if (quorin->DataView) {
        PlatMappingUnmapView((PLAT_MAPPING)quorin->DataFile, quorin->DataView);
        PlatMappingClose((PLAT_MAPPING)quorin->DataFile);
    } else if (quorin->DataFile) {
        PlatFileClose(MainFile(quorin));
    }
    quorin->DataFile = nullptr;
    quorin->DataView = nullptr;
    quorin->DataViewSize = 0;
    if (quorin->IndexFile) PlatFileClose(quorin->IndexFile);
    quorin->IndexFile = nullptr;
    PlatFree(quorin->IndexBuf);
    quorin->IndexBuf = nullptr;
    quorin->NumRecs = 0;
    quorin->CurrentRecNum = 0;
}

bool FailOpen(QrnFileInfo* quorin)
{
    ReleaseFiles(quorin);
    std::memset(&quorin->Header, 0, sizeof quorin->Header);
    return false;
}

// A new header as the writer makes it: code, length of the header alone, version, type.
void BuildNewHeader(unsigned char* bytes, int32_t geometryType)
{
    std::memset(bytes, 0, QRN_HEADER_SIZE);
    PutBig32(bytes + 0, QRN_FILE_CODE);
    PutBig32(bytes + 24, QRN_HEADER_SIZE / 2);
    PutLittle32(bytes + 28, QRN_VERSION);
    PutLittle32(bytes + 32, geometryType);
}

bool CreateWithHeader(const char* name, const unsigned char* header)
{
    PLAT_FILE file = PlatFileOpen(name, PLAT_ACCESS_READWRITE, PLAT_SHARE_READ, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (!file) return false;
    bool writeOk = WriteAt(file, 0, header, QRN_HEADER_SIZE);
    return PlatFileClose(file) && writeOk;
}

// Drops a pack's temporary pair: the record and both files by name.
void DropTemporary(QrnFileInfo* tempQrn, const char* tempName)
{
    if (tempQrn) QrnFree(tempQrn);
    PlatFileDelete(tempName);
    char tempIndex[QRN_PATH_MAX];
    if (QrnIndexFileName(tempName, tempIndex, sizeof tempIndex) >= 0) PlatFileDelete(tempIndex);
}

}  // namespace

// ---------------------------------------------------------------------------
int QrnIndexFileName(const char* mainName, char* out, size_t outMax)
{
    if (!mainName || !out || outMax == 0) return -1;
    size_t length = std::strlen(mainName);
    if (length == 0 || length >= outMax) return -1;
    std::memcpy(out, mainName, length + 1);
    size_t pos = length - 1;
    if (length >= 7 && (out[length - 4] == '.') && (out[length - 3] | 0x20) == 'w' &&
        (out[length - 2] | 0x20) == 'z' && (out[length - 1] | 0x20) == 't') {
        pos = length - 5;
    }
#ifdef _WIN32
    out[pos] = 'x';
#else
    // A case-sensitive file system needs the case of the name's own extension.
    out[pos] = (out[pos] >= 'A' && out[pos] <= 'Z') ? 'X' : 'x';
#endif
    return (int)pos;
}

QrnFileInfo* QrnAlloc(const char* fileName)
{
    if (!fileName || std::strlen(fileName) >= QRN_PATH_MAX) return nullptr;
    QrnFileInfo* quorin = (QrnFileInfo*)PlatAlloc(sizeof(QrnFileInfo));
    if (!quorin) return nullptr;
    std::strcpy(quorin->FileName, fileName);
    return quorin;
}

void QrnFree(QrnFileInfo* quorin)
{
    if (!quorin) return;
    QrnClose(quorin);
    PlatFree(quorin);
}

bool QrnIsOpen(const QrnFileInfo* quorin)
{
    return quorin && (quorin->DataFile != nullptr || quorin->DataView != nullptr);
}

bool QrnOpen(QrnFileInfo* quorin, int mode)
{
    QRN_ASSERT(quorin);
    if (QrnIsOpen(quorin)) {
        if (quorin->Mode == mode) return true;
        QrnClose(quorin);
    }
    quorin->Mode = (mode == QRN_OPEN_READ || mode == QRN_OPEN_READ_SHARED) ? 0 : mode;
    bool readOnly = quorin->Mode == 0;
    int access = readOnly ? PLAT_ACCESS_READ : PLAT_ACCESS_READWRITE;
    int share = (mode == QRN_OPEN_READ_SHARED) ? PLAT_SHARE_READWRITE : PLAT_SHARE_READ;
    std::memset(&quorin->Header, 0, sizeof quorin->Header);

    // Handles are not inheritable: a child process of the host would keep the file's sharing in
    // force after the table is closed, and later opens of the table would fail.
    PLAT_FILE file = PlatFileOpen(quorin->FileName, access, share, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (!file) return FailOpen(quorin);

    unsigned char header[QRN_HEADER_SIZE];
    int64_t mainSize = 0;
    if (readOnly) {
        // The mapping keeps the file's sharing in force after the handle is closed.
        PLAT_MAPPING mapping = PlatMappingCreate(file);
        PlatFileClose(file);
        if (!mapping) return FailOpen(quorin);
        size_t viewSize = 0;
        const unsigned char* view = PlatMappingView(mapping, &viewSize);
        if (!view) {
            PlatMappingClose(mapping);
            return FailOpen(quorin);
        }
        quorin->DataFile = mapping;
        quorin->DataView = view;
        quorin->DataViewSize = viewSize;
        if (viewSize < QRN_HEADER_SIZE) return FailOpen(quorin);
        std::memcpy(header, view, QRN_HEADER_SIZE);
        mainSize = (int64_t)viewSize;
    } else {
        quorin->DataFile = file;
        if (!ReadAt(file, 0, header, QRN_HEADER_SIZE) || !PlatFileSize(file, &mainSize)) return FailOpen(quorin);
    }
    if (!IsFileCode(GetBig32(header))) return FailOpen(quorin);

    quorin->HeaderSize = QRN_HEADER_SIZE;
    ParseHeader(header, &quorin->Header);

    if (quorin->Header.FixedRecordLength > 0) {
        // Fixed-size records: the count comes from the main header, no index.
        int64_t dataBytes = (int64_t)quorin->Header.FileLength * 2 - QRN_HEADER_SIZE;
        if (dataBytes < 0) return FailOpen(quorin);
        int64_t numRecs = dataBytes / quorin->Header.FixedRecordLength;
        if (numRecs > INT32_MAX || QRN_HEADER_SIZE + numRecs * quorin->Header.FixedRecordLength > mainSize)
            return FailOpen(quorin);
        quorin->NumRecs = (int32_t)numRecs;
        quorin->CurrentRecNum = 0;
        return true;
    }

    char indexName[QRN_PATH_MAX];
    if (QrnIndexFileName(quorin->FileName, indexName, sizeof indexName) < 0) return FailOpen(quorin);
    quorin->IndexFile = PlatFileOpen(indexName, access, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING,
                                     PLAT_FLAG_SEQUENTIAL);
    if (!quorin->IndexFile) return FailOpen(quorin);
    QrnHeader indexHeader;
    int64_t indexSize = 0;
    if (!QrnReadHeader(quorin->IndexFile, &indexHeader) || !PlatFileSize(quorin->IndexFile, &indexSize))
        return FailOpen(quorin);
    // The count comes from the index header; it may not claim more entries than the file holds.
    if (indexHeader.FileLength < QRN_HEADER_SIZE / 2) return FailOpen(quorin);
    int64_t numRecs = ((int64_t)indexHeader.FileLength * 2 - QRN_HEADER_SIZE) / QRN_INDEX_ENTRY_SIZE;
    if (EntryPosition(0) + numRecs * QRN_INDEX_ENTRY_SIZE > indexSize) return FailOpen(quorin);
    quorin->NumRecs = (int32_t)numRecs;

    if (mode == QRN_OPEN_READ) {
        size_t bytes = (size_t)numRecs * QRN_INDEX_ENTRY_SIZE;
        int32_t* entries = (int32_t*)PlatAlloc(bytes > 0 ? bytes : (size_t)QRN_INDEX_ENTRY_SIZE);
        if (entries) {
            if (bytes > 0 && (bytes > UINT32_MAX || !ReadAt(quorin->IndexFile, QRN_HEADER_SIZE, entries, (uint32_t)bytes))) {
                PlatFree(entries);
                return FailOpen(quorin);
            }
            for (size_t i = 0; i < 2 * (size_t)numRecs; i++) entries[i] = GetBig32((const unsigned char*)&entries[i]);
            quorin->IndexBuf = entries;
            PlatFileClose(quorin->IndexFile);
            quorin->IndexFile = nullptr;
        }
        // Without memory the index file stays open and entries are read on demand.
    }
    quorin->CurrentRecNum = 0;
    return true;
}

bool QrnClose(QrnFileInfo* quorin)
{
    if (!QrnIsOpen(quorin)) return true;
    bool ok = true;
    bool update = !IsMapped(quorin);
    if (update) {
        if (!QrnWriteHeader(MainFile(quorin), quorin)) ok = false;
        if (quorin->PackPending && !QrnPack(quorin)) ok = false;
    }
    if (quorin->IndexFile && update && !QrnWriteHeader(quorin->IndexFile, quorin)) ok = false;
    ReleaseFiles(quorin);
    return ok;
}

int32_t QrnGetType(QrnFileInfo* quorin)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin)) QrnOpen(quorin, QRN_OPEN_READ);
    return quorin->Header.GeometryType;
}

int32_t QrnGetNumRecs(QrnFileInfo* quorin)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin)) QrnOpen(quorin, QRN_OPEN_READ);
    return quorin->NumRecs;
}

int32_t QrnGetVersion(QrnFileInfo* quorin)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin)) QrnOpen(quorin, QRN_OPEN_READ);
    return quorin->Header.Version;
}

void QrnGetExtent(QrnFileInfo* quorin, double* xmin, double* ymin, double* xmax, double* ymax)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin)) QrnOpen(quorin, QRN_OPEN_READ);
    *xmin = quorin->Header.Xmin;
    *ymin = quorin->Header.Ymin;
    *xmax = quorin->Header.Xmax;
    *ymax = quorin->Header.Ymax;
}

bool QrnReadHeader(PLAT_FILE file, QrnHeader* header)
{
    unsigned char bytes[QRN_HEADER_SIZE];
    if (!file || !ReadAt(file, 0, bytes, sizeof bytes)) return false;
    ParseHeader(bytes, header);
    return true;
}

bool QrnReadIndexEntry(QrnFileInfo* quorin, int32_t recNum, int32_t* offset, int32_t* length)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(quorin->IndexFile || quorin->IndexBuf);
    if (recNum == -1) recNum = quorin->CurrentRecNum < INT32_MAX ? quorin->CurrentRecNum + 1 : -1;
    if (recNum < 0 || (quorin->NumRecs != VFILE_NUMRECS_UNKNOWN && recNum >= quorin->NumRecs)) return false;
    if (quorin->IndexBuf && quorin->NumRecs == VFILE_NUMRECS_UNKNOWN) return false;
    int32_t offsetWords = 0;
    int32_t lengthWords = 0;
    if (!ReadRawEntry(quorin, recNum, &offsetWords, &lengthWords)) return false;
    int64_t offsetBytes = 2 * (int64_t)offsetWords;
    int64_t lengthBytes = lengthWords == QRN_DELETED_LENGTH ? 0 : 2 * (int64_t)lengthWords;
    // An entry must describe a record that lies wholly inside the main file.
    int64_t mainSize = 0;
    if (!MainSize(quorin, &mainSize)) return false;
    if (offsetBytes < QRN_HEADER_SIZE || lengthBytes < 0 ||
        offsetBytes + QRN_RECORD_HEADER_SIZE + lengthBytes > mainSize ||
        offsetBytes + QRN_RECORD_HEADER_SIZE + lengthBytes > MAX_BYTES)
        return false;
    *offset = (int32_t)offsetBytes;
    *length = (int32_t)lengthBytes;
    return true;
}

int32_t QrnGetRecordLength(QrnFileInfo* quorin, int32_t recNum)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    if (recNum < 0 || recNum >= quorin->NumRecs || !HasIndex(quorin)) return 0;
    int32_t offset = 0;
    int32_t length = 0;
    return QrnReadIndexEntry(quorin, recNum, &offset, &length) ? length : 0;
}

int32_t QrnGetRecordOffset(QrnFileInfo* quorin, int32_t recNum)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    if (recNum <= 0) return quorin->HeaderSize;
    QRN_ASSERT(recNum >= 0 && (recNum < quorin->NumRecs || quorin->NumRecs == VFILE_NUMRECS_UNKNOWN));
    if (!HasIndex(quorin)) return -1;
    int32_t offset = 0;
    int32_t length = 0;
    return QrnReadIndexEntry(quorin, recNum, &offset, &length) ? offset : -1;
}

bool QrnIsRecordDeleted(QrnFileInfo* quorin, int32_t recNum)
{
    QRN_ASSERT(quorin);
    if (recNum < 0 || recNum >= quorin->NumRecs) return false;
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(quorin->DataFile);
    if (quorin->IndexBuf) return quorin->IndexBuf[2 * (size_t)recNum + 1] == QRN_DELETED_LENGTH;
    if (!quorin->IndexFile) return false;
    unsigned char bytes[4];
    if (!ReadAt(quorin->IndexFile, EntryPosition(recNum) + 4, bytes, sizeof bytes)) return false;
    return GetBig32(bytes) == QRN_DELETED_LENGTH;
}

bool QrnReadRecord(QrnFileInfo* quorin, int32_t recNum, void* buffer, int32_t bufferMax)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(recNum < quorin->NumRecs && recNum >= 0);
    // Files of fixed-size records carry no index; only their count is offered.
    if (!HasIndex(quorin)) return false;
    int32_t entryOffset = 0;
    int32_t indexLength = 0;
    if (!QrnReadIndexEntry(quorin, recNum, &entryOffset, &indexLength)) return false;
    // The entry just read gives the offset; record 0 always starts behind the header.
    int64_t offset = recNum == 0 ? quorin->HeaderSize : entryOffset;
    int64_t mainSize = 0;
    if (!MainSize(quorin, &mainSize) || offset + QRN_RECORD_HEADER_SIZE > mainSize) return false;

    quorin->CurrentRecNum = recNum;
    unsigned char recordHeader[QRN_RECORD_HEADER_SIZE];
    if (IsMapped(quorin)) {
        std::memcpy(recordHeader, quorin->DataView + offset, sizeof recordHeader);
    } else {
        if (!ReadAt(MainFile(quorin), offset, recordHeader, sizeof recordHeader)) return false;
        // Through a handle the stored number must be the record's own.
        if (GetBig32(recordHeader) != recNum + 1) return false;
    }
    int32_t contentWords = GetBig32(recordHeader + 4);
    if (contentWords <= 0) return false;  // deleted or empty: nothing to copy
    int64_t contentBytes = 2 * (int64_t)contentWords;
    // The record header and the index must agree, and the content must fit the file and the buffer.
    if (contentBytes != indexLength || contentBytes > bufferMax ||
        offset + QRN_RECORD_HEADER_SIZE + contentBytes > mainSize)
        return false;
    if (IsMapped(quorin)) {
        std::memcpy(buffer, quorin->DataView + offset + QRN_RECORD_HEADER_SIZE, (size_t)contentBytes);
        return true;
    }
    return ReadAt(MainFile(quorin), offset + QRN_RECORD_HEADER_SIZE, buffer, (uint32_t)contentBytes);
}

// ---------------------------------------------------------------------------
bool QrnCreate(const char* fileName, int32_t geometryType)
{
    if (!fileName || std::strlen(fileName) >= QRN_PATH_MAX) return false;
    unsigned char header[QRN_HEADER_SIZE];
    BuildNewHeader(header, geometryType);
    if (!CreateWithHeader(fileName, header)) return false;
    char indexName[QRN_PATH_MAX];
    if (QrnIndexFileName(fileName, indexName, sizeof indexName) < 0) return false;
    return CreateWithHeader(indexName, header);
}

bool QrnWriteHeader(PLAT_FILE file, const QrnFileInfo* quorin)
{
    unsigned char bytes[QRN_HEADER_SIZE];
    int64_t size = 0;
    if (!file || !ReadAt(file, 0, bytes, sizeof bytes) || !PlatFileSize(file, &size)) return false;
    PutRecordFields(bytes, &quorin->Header);
    PutBig32(bytes + 24, (int32_t)((uint32_t)size / 2));
    return WriteAt(file, 0, bytes, sizeof bytes);
}

void QrnSetExtent(QrnFileInfo* quorin, double xmin, double ymin, double xmax, double ymax, bool writeNow)
{
    QRN_ASSERT(quorin);
    if (quorin->Mode == 0) return;
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(quorin->DataFile);
    quorin->Header.Xmin = xmin;
    quorin->Header.Ymin = ymin;
    quorin->Header.Xmax = xmax;
    quorin->Header.Ymax = ymax;
    if (writeNow) QrnWriteHeader(MainFile(quorin), quorin);
}

bool QrnWriteRecord(QrnFileInfo* quorin, int32_t recNum, const void* buffer, int32_t length)
{
    QRN_ASSERT(quorin);
    if (quorin->Mode == 0) return false;
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(recNum >= 0 && recNum <= quorin->NumRecs);
    QRN_ASSERT(quorin->DataFile);
    // Lengths are stored in words; fixed-record files have no index to write.
    if (length < 0 || (length & 1) || (length > 0 && !buffer) || !HasIndex(quorin)) return false;

    // Content that outgrows its record moves to a new last record.
    if (recNum < quorin->NumRecs && QrnGetRecordLength(quorin, recNum) < length) {
        if (!QrnDeleteRecord(quorin, recNum)) return false;
        return QrnAppendRecord(quorin, buffer, length);
    }

    int64_t position = QRN_HEADER_SIZE;
    if (recNum > 0) {
        int32_t previous = QrnGetRecordOffset(quorin, recNum - 1);
        if (previous < 0) return false;
        position = (int64_t)previous + QRN_RECORD_HEADER_SIZE + QrnGetRecordLength(quorin, recNum - 1);
    }
    if (position + QRN_RECORD_HEADER_SIZE + length > MAX_BYTES) return false;

    unsigned char recordHeader[QRN_RECORD_HEADER_SIZE];
    PutBig32(recordHeader, recNum + 1);
    PutBig32(recordHeader + 4, length / 2);
    PLAT_FILE file = MainFile(quorin);
    if (!WriteAt(file, position, recordHeader, sizeof recordHeader)) return false;
    if (length > 0 && !PlatFileWrite(file, buffer, (uint32_t)length)) return false;
    if (!QrnWriteIndexEntry(quorin, recNum, (int32_t)position, length)) return false;
    quorin->CurrentRecNum = recNum;
    return true;
}

bool QrnWriteIndexEntry(QrnFileInfo* quorin, int32_t recNum, int32_t offset, int32_t length)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(quorin->IndexFile);
    if (recNum == -1) recNum = quorin->CurrentRecNum < INT32_MAX ? quorin->CurrentRecNum + 1 : -1;
    if (recNum < 0) return false;
    unsigned char entry[QRN_INDEX_ENTRY_SIZE];
    PutBig32(entry, offset / 2);
    PutBig32(entry + 4, length / 2);
    return WriteAt(quorin->IndexFile, EntryPosition(recNum), entry, sizeof entry);
}

bool QrnAppendRecord(QrnFileInfo* quorin, const void* buffer, int32_t length)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    if (quorin->Mode == 0) return false;
    if (quorin->NumRecs == INT32_MAX || !QrnWriteRecord(quorin, quorin->NumRecs, buffer, length)) return false;
    quorin->NumRecs++;
    quorin->CurrentRecNum = quorin->NumRecs - 1;
    // Wraps like the 32-bit field on disk; header rewrites take the true size anyway.
    quorin->Header.FileLength =
        (int32_t)((uint32_t)quorin->Header.FileLength + (uint32_t)(length + QRN_RECORD_HEADER_SIZE) / 2);
    return true;
}

bool QrnDeleteRecord(QrnFileInfo* quorin, int32_t recNum)
{
    QRN_ASSERT(quorin);
    if (quorin->Mode == 0) return false;
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(quorin->DataFile);
    QRN_ASSERT(recNum < quorin->NumRecs && recNum >= 0);
    if (!HasIndex(quorin)) return false;
    int32_t offset = QrnGetRecordOffset(quorin, recNum);
    if (offset < 0) return false;
    // Mark only a record that is where the index says it is.
    unsigned char number[4];
    if (!ReadAt(MainFile(quorin), offset, number, sizeof number) || GetBig32(number) != recNum + 1) return false;
    if (!WriteBig32At(MainFile(quorin), (int64_t)offset + 4, QRN_DELETED_LENGTH)) return false;
    quorin->CurrentRecNum = -1;
    if (quorin->IndexFile && !WriteBig32At(quorin->IndexFile, EntryPosition(recNum) + 4, QRN_DELETED_LENGTH))
        return false;
    quorin->PackPending = 1;
    return true;
}

bool QrnPack(QrnFileInfo* quorin)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    if (quorin->Mode == 0 || IsMapped(quorin) || !HasIndex(quorin)) return false;
    double xmin, ymin, xmax, ymax;
    QrnGetExtent(quorin, &xmin, &ymin, &xmax, &ymax);

    char tempDir[QRN_PATH_MAX];
    char tempName[QRN_PATH_MAX];
    if (!PlatTempDir(tempDir, sizeof tempDir)) return false;
    if (!PlatTempFileName(tempDir, "QRN", tempName, sizeof tempName)) return false;
    char tempIndex[QRN_PATH_MAX];
    if (QrnIndexFileName(tempName, tempIndex, sizeof tempIndex) < 0 ||
        !QrnCreate(tempName, quorin->Header.GeometryType)) {
        DropTemporary(nullptr, tempName);
        return false;
    }
    QrnFileInfo* tempQrn = QrnAlloc(tempName);
    if (!tempQrn) {
        DropTemporary(nullptr, tempName);
        return false;
    }
    bool ok = QrnOpen(tempQrn, QRN_OPEN_UPDATE);
    int32_t bufferSize = FIRST_PACK_BUFFER;
    unsigned char* buffer = ok ? (unsigned char*)PlatAlloc((size_t)bufferSize) : nullptr;
    if (!buffer) ok = false;

    for (int32_t i = 0; ok && i < quorin->NumRecs; i++) {
        if (QrnIsRecordDeleted(quorin, i)) continue;
        int32_t offset = 0;
        int32_t length = 0;
        if (!QrnReadIndexEntry(quorin, i, &offset, &length)) {
            ok = false;
            break;
        }
        if (length > bufferSize) {
            PlatFree(buffer);
            bufferSize = length > INT32_MAX - PACK_BUFFER_GROWTH ? length : length + PACK_BUFFER_GROWTH;
            buffer = (unsigned char*)PlatAlloc((size_t)bufferSize);
            if (!buffer) {
                ok = false;
                break;
            }
        }
        // A record without content is copied as an empty record.
        if (length > 0 && !QrnReadRecord(quorin, i, buffer, bufferSize)) {
            ok = false;
            break;
        }
        if (!QrnWriteRecord(tempQrn, tempQrn->NumRecs, buffer, length)) {
            ok = false;
            break;
        }
        tempQrn->NumRecs++;
    }
    PlatFree(buffer);

    if (ok) {
        // The temporary pair is complete and on disk before the table's files are touched.
        tempQrn->Header.Xmin = xmin;
        tempQrn->Header.Ymin = ymin;
        tempQrn->Header.Xmax = xmax;
        tempQrn->Header.Ymax = ymax;
        ok = QrnWriteHeader(MainFile(tempQrn), tempQrn) && QrnWriteHeader(tempQrn->IndexFile, tempQrn) &&
             PlatFileFlush(MainFile(tempQrn)) && PlatFileFlush(tempQrn->IndexFile);
    }
    if (!ok) {
        DropTemporary(tempQrn, tempName);
        return false;
    }

    bool copied = QrnCopyContents(MainFile(tempQrn), MainFile(quorin)) && PlatFileFlush(MainFile(quorin));
    if (copied) {
        if (quorin->IndexFile) {
            copied = QrnCopyContents(tempQrn->IndexFile, quorin->IndexFile) && PlatFileFlush(quorin->IndexFile);
        } else {
            char indexName[QRN_PATH_MAX];
            copied = QrnIndexFileName(quorin->FileName, indexName, sizeof indexName) >= 0 &&
                     PlatFileCopy(tempIndex, indexName, false);
        }
    }
    int32_t packedCount = tempQrn->NumRecs;
    if (!copied) {
        // The table's files may be half replaced: keep the temporary copy for recovery.
        QrnFree(tempQrn);
        return false;
    }
    DropTemporary(tempQrn, tempName);
    quorin->NumRecs = packedCount;
    quorin->CurrentRecNum = 0;
    quorin->PackPending = 0;
    return true;
}

bool QrnCopyContents(PLAT_FILE source, PLAT_FILE destination)
{
    if (!SeekTo(source, 0) || !SeekTo(destination, 0) || !PlatFileSetEnd(destination)) return false;
    unsigned char chunk[COPY_CHUNK];
    for (;;) {
        uint32_t done = 0;
        if (!PlatFileRead(source, chunk, sizeof chunk, &done)) return false;
        if (done == 0) return true;
        if (!PlatFileWrite(destination, chunk, done)) return false;
    }
}

bool QrnTableFileNames(const char* path, char names[QRN_TABLE_FILES][QRN_PATH_MAX])
{
    if (!path) return false;
    size_t length = std::strlen(path);
    while (length > 0 && path[length - 1] == ' ') length--;
    if (length == 0) return false;
    // The extension starts at a '.' found before any path separator.
    size_t extension = length;
    for (size_t i = length; i > 0; i--) {
        char c = path[i - 1];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            extension = i - 1;
            break;
        }
    }
    if (extension + 4 >= QRN_PATH_MAX) return false;  // the name with its extension would not fit
    const char* extensions[QRN_TABLE_FILES] = {".QRN", ".QRX", ".VKD", ".VKX"};
    for (int i = 0; i < QRN_TABLE_FILES; i++) {
        std::memcpy(names[i], path, extension);
        std::memcpy(names[i] + extension, extensions[i], 5);
    }
    return true;
}

bool QrnDeleteFiles(const char* path)
{
    char names[QRN_TABLE_FILES][QRN_PATH_MAX];
    if (!QrnTableFileNames(path, names)) return true;  // no such files can exist
    bool allGone = true;
    for (const char* name : names) {
        if (!PlatFileDelete(name) && PlatLastFileError() != PLAT_ERR_NOT_FOUND) allGone = false;
    }
    return allGone;
}

bool QrnFlush(QrnFileInfo* quorin)
{
    QRN_ASSERT(quorin);
    if (quorin->Mode == 0) return true;
    if (!QrnIsOpen(quorin) || IsMapped(quorin)) return false;
    bool ok = QrnWriteHeader(MainFile(quorin), quorin) && PlatFileFlush(MainFile(quorin));
    if (quorin->IndexFile) ok = QrnWriteHeader(quorin->IndexFile, quorin) && PlatFileFlush(quorin->IndexFile) && ok;
    return ok;
}

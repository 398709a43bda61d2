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

const uint32_t PACK_MAIN_BLOCK = 1048576;  // main-file block of the pack's reader and writer
const uint32_t PACK_INDEX_BLOCK = 65536;   // index-file block of the pack's reader and writer
const int64_t PACK_START_FLUSH = 8 << 20;  // bytes of a copy after which its writing to disk is started
const int64_t MAX_OFFSET = 2 * (int64_t)INT32_MAX;  // the format keeps offsets in 32-bit words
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

PLAT_FILE MainFile(const QrnFileInfo* quorin)
{
    return (PLAT_FILE)quorin->DataFile;
}

// Update mode: the size this open knows of one file of its pair; -1 when it must ask.
int64_t* KnownSize(QrnFileInfo* quorin, PLAT_FILE file)
{
    return file == quorin->IndexFile ? &quorin->IndexBytes : &quorin->MainBytes;
}

bool FileSizeOf(QrnFileInfo* quorin, PLAT_FILE file, int64_t* size)
{
    int64_t* known = KnownSize(quorin, file);
    if (*known < 0 && !PlatFileSize(file, known)) {
        *known = -1;
        return false;
    }
    *size = *known;
    return true;
}

// Writes count bytes at position into one file of the pair, keeping its known size.
bool PutAt(QrnFileInfo* quorin, PLAT_FILE file, int64_t position, const void* buffer, uint32_t count)
{
    int64_t* known = KnownSize(quorin, file);
    if (count > 0 && !PlatFileWriteAt(file, position, buffer, count)) {
        *known = -1;  // a short write may have grown the file
        return false;
    }
    if (*known >= 0 && position + count > *known) *known = position + count;
    return true;
}

bool PutBig32At(QrnFileInfo* quorin, PLAT_FILE file, int64_t position, int32_t value)
{
    unsigned char bytes[4];
    PutBig32(bytes, value);
    return PutAt(quorin, file, position, bytes, 4);
}

// The header of one file of the pair as this open keeps it, read from the file the first time;
// null when that read fails.
unsigned char* KeptHead(QrnFileInfo* quorin, PLAT_FILE file)
{
    bool index = file == quorin->IndexFile;
    unsigned char* bytes = index ? quorin->IndexHead : quorin->MainHead;
    int32_t known = index ? 2 : 1;
    if (!(quorin->HeadsKnown & known)) {
        if (!ReadAt(file, 0, bytes, QRN_HEADER_SIZE)) return nullptr;
        quorin->HeadsKnown |= known;
    }
    return bytes;
}

// Where a cut to length leaves one file of the pair: its size known on success.
bool CutAt(QrnFileInfo* quorin, PLAT_FILE file, int64_t length)
{
    int64_t* known = KnownSize(quorin, file);
    *known = -1;
    if (!SeekTo(file, length) || !PlatFileSetEnd(file)) return false;
    *known = length;
    return true;
}

bool IsMapped(const QrnFileInfo* quorin)
{
    return quorin->DataView != nullptr;
}

bool HasIndex(const QrnFileInfo* quorin)
{
    return quorin->IndexFile != nullptr || quorin->IndexBuf != nullptr;
}

bool MainSize(QrnFileInfo* quorin, int64_t* size)
{
    if (IsMapped(quorin)) {
        *size = (int64_t)quorin->DataViewSize;
        return true;
    }
    // A reader asks each time: the connection's writer may have grown the file meanwhile.
    return quorin->Mode != 0 ? FileSizeOf(quorin, MainFile(quorin), size) : PlatFileSize(MainFile(quorin), size);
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
    quorin->MainBytes = -1;
    quorin->IndexBytes = -1;
    quorin->AppendAt = -1;
    quorin->HeadsKnown = 0;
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
    bool writeOk = WriteAt(file, 0, header, QRN_HEADER_SIZE) && PlatFileFlush(file);
    return PlatFileClose(file) && writeOk;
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

bool QrnSetIndexFileName(QrnFileInfo* quorin, const char* indexName)
{
    QRN_ASSERT(quorin);
    if (QrnIsOpen(quorin) || !indexName || std::strlen(indexName) >= QRN_PATH_MAX) return false;
    std::strcpy(quorin->IndexName, indexName);
    return true;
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
    quorin->Mode = (mode == QRN_OPEN_READ || mode == QRN_OPEN_READ_SHARED || mode == QRN_OPEN_READ_LAZY) ? 0 : mode;
    bool readOnly = quorin->Mode == 0;
    bool mapped = readOnly && mode != QRN_OPEN_READ_LAZY;
    int access = readOnly ? PLAT_ACCESS_READ : PLAT_ACCESS_READWRITE;
    int share = (mode == QRN_OPEN_READ_SHARED || quorin->ShareWrite) ? PLAT_SHARE_READWRITE : PLAT_SHARE_READ;
    std::memset(&quorin->Header, 0, sizeof quorin->Header);
    quorin->MainBytes = -1;
    quorin->IndexBytes = -1;
    quorin->AppendAt = -1;
    quorin->HeadsKnown = 0;

    // Handles are not inheritable: a child process of the host would keep the file's sharing in
    // force after the table is closed, and later opens of the table would fail.
    PLAT_FILE file = PlatFileOpen(quorin->FileName, access, share, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (!file) return FailOpen(quorin);

    unsigned char header[QRN_HEADER_SIZE];
    int64_t mainSize = 0;
    if (mapped) {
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
        if (!readOnly) {
            quorin->MainBytes = mainSize;
            std::memcpy(quorin->MainHead, header, QRN_HEADER_SIZE);
            quorin->HeadsKnown = 1;
        }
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
    if (quorin->IndexName[0]) {
        std::strcpy(indexName, quorin->IndexName);
    } else if (QrnIndexFileName(quorin->FileName, indexName, sizeof indexName) < 0) {
        return FailOpen(quorin);
    }
    quorin->IndexFile = PlatFileOpen(indexName, access, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING,
                                     PLAT_FLAG_SEQUENTIAL);
    if (!quorin->IndexFile) return FailOpen(quorin);
    QrnHeader indexHeader;
    unsigned char indexBytes[QRN_HEADER_SIZE];
    int64_t indexSize = 0;
    if (!ReadAt(quorin->IndexFile, 0, indexBytes, sizeof indexBytes) || !PlatFileSize(quorin->IndexFile, &indexSize))
        return FailOpen(quorin);
    ParseHeader(indexBytes, &indexHeader);
    if (!readOnly) {
        quorin->IndexBytes = indexSize;
        std::memcpy(quorin->IndexHead, indexBytes, QRN_HEADER_SIZE);
        quorin->HeadsKnown |= 2;
    }
    // The count comes from the index header; it may not claim more entries than the file holds.
    if (indexHeader.FileLength < QRN_HEADER_SIZE / 2) return FailOpen(quorin);
    int64_t numRecs = ((int64_t)indexHeader.FileLength * 2 - QRN_HEADER_SIZE) / QRN_INDEX_ENTRY_SIZE;
    if (EntryPosition(0) + numRecs * QRN_INDEX_ENTRY_SIZE > indexSize) {
        // For update, entries the header counts but the file lacks were cut by a repair that did
        // not finish: the pair holds what its file holds, and the headers are rewritten.
        if (readOnly) return FailOpen(quorin);
        numRecs = (indexSize - QRN_HEADER_SIZE) / QRN_INDEX_ENTRY_SIZE;
        quorin->Dirty = 1;
    }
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
    // Headers are rewritten only after a change, so an open that changed nothing changes no byte.
    if (update && quorin->Dirty) {
        if (quorin->IndexFile && !QrnWriteHeader(quorin->IndexFile, quorin)) ok = false;
        if (!QrnWriteHeader(MainFile(quorin), quorin)) ok = false;
    }
    quorin->Dirty = 0;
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
    char indexName[QRN_PATH_MAX];
    if (QrnIndexFileName(fileName, indexName, sizeof indexName) < 0) return false;
    // The index goes first: a main file never stands without its index.
    return QrnCreateFile(indexName, geometryType) && QrnCreateFile(fileName, geometryType);
}

bool QrnCreateFile(const char* fileName, int32_t geometryType)
{
    if (!fileName || std::strlen(fileName) >= QRN_PATH_MAX) return false;
    unsigned char header[QRN_HEADER_SIZE];
    BuildNewHeader(header, geometryType);
    return CreateWithHeader(fileName, header);
}

bool QrnWriteHeader(PLAT_FILE file, QrnFileInfo* quorin)
{
    if (!file) return false;
    // The open keeps both headers as it read and wrote them: the bytes it does not set stay.
    unsigned char* bytes = KeptHead(quorin, file);
    int64_t size = 0;
    if (!bytes || !FileSizeOf(quorin, file, &size)) return false;
    PutRecordFields(bytes, &quorin->Header);
    PutBig32(bytes + 24, (int32_t)((uint32_t)size / 2));
    return PutAt(quorin, file, 0, bytes, QRN_HEADER_SIZE);
}

namespace {

bool PutEntry(QrnFileInfo* quorin, int32_t recNum, int32_t offset, int32_t length)
{
    if (recNum < 0) return false;
    unsigned char entry[QRN_INDEX_ENTRY_SIZE];
    PutBig32(entry, offset / 2);
    PutBig32(entry + 4, length / 2);
    return PutAt(quorin, quorin->IndexFile, EntryPosition(recNum), entry, sizeof entry);
}

}  // namespace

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

    // A record goes behind the one before it. An append after this open's own append needs no
    // look at the index: the open knows where that record ended.
    bool append = recNum == quorin->NumRecs;
    int64_t position = QRN_HEADER_SIZE;
    if (recNum > 0 && append && quorin->AppendAt >= 0) {
        position = quorin->AppendAt;
    } else if (recNum > 0) {
        int32_t previous = QrnGetRecordOffset(quorin, recNum - 1);
        if (previous < 0) return false;
        position = (int64_t)previous + QRN_RECORD_HEADER_SIZE + QrnGetRecordLength(quorin, recNum - 1);
    }
    quorin->AppendAt = -1;
    if (position + QRN_RECORD_HEADER_SIZE + length > MAX_BYTES) return false;

    unsigned char recordHeader[QRN_RECORD_HEADER_SIZE];
    PutBig32(recordHeader, recNum + 1);
    PutBig32(recordHeader + 4, length / 2);
    PLAT_FILE file = MainFile(quorin);
    if (!PutAt(quorin, file, position, recordHeader, sizeof recordHeader)) return false;
    if (length > 0 && !PutAt(quorin, file, position + QRN_RECORD_HEADER_SIZE, buffer, (uint32_t)length)) return false;
    quorin->Dirty = 1;
    if (!PutEntry(quorin, recNum, (int32_t)position, length)) return false;
    quorin->CurrentRecNum = recNum;
    if (append) quorin->AppendAt = position + QRN_RECORD_HEADER_SIZE + length;
    return true;
}

bool QrnWriteIndexEntry(QrnFileInfo* quorin, int32_t recNum, int32_t offset, int32_t length)
{
    QRN_ASSERT(quorin);
    QRN_ASSERT(QrnIsOpen(quorin));
    QRN_ASSERT(quorin->IndexFile);
    if (recNum == -1) recNum = quorin->CurrentRecNum < INT32_MAX ? quorin->CurrentRecNum + 1 : -1;
    quorin->AppendAt = -1;  // the next append goes by the index again
    return PutEntry(quorin, recNum, offset, length);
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
    quorin->Dirty = 1;
    quorin->AppendAt = -1;  // a deleted last record no longer tells its length
    if (!PutBig32At(quorin, MainFile(quorin), (int64_t)offset + 4, QRN_DELETED_LENGTH)) return false;
    quorin->CurrentRecNum = -1;
    if (quorin->IndexFile && !PutBig32At(quorin, quorin->IndexFile, EntryPosition(recNum) + 4, QRN_DELETED_LENGTH))
        return false;
    quorin->PackPending = 1;
    return true;
}

namespace {

// A window of one file read in large blocks; records are mostly read in file order.
struct BlockReader {
    PLAT_FILE File;
    unsigned char* Buffer;
    uint32_t Capacity;
    int64_t Start;
    uint32_t Size;
};

bool ReadBlock(BlockReader* reader, int64_t position, void* out, uint32_t count)
{
    if (count > reader->Capacity) return ReadAt(reader->File, position, out, count);
    if (position < reader->Start || position + count > reader->Start + reader->Size) {
        reader->Start = position;
        reader->Size = 0;
        if (!SeekTo(reader->File, position)) return false;
        while (reader->Size < reader->Capacity) {
            uint32_t done = 0;
            if (!PlatFileRead(reader->File, reader->Buffer + reader->Size, reader->Capacity - reader->Size, &done))
                return false;
            if (done == 0) break;
            reader->Size += done;
        }
        if (count > reader->Size) return false;
    }
    std::memcpy(out, reader->Buffer + (position - reader->Start), count);
    return true;
}

// A file written from its start in large blocks.
struct BlockWriter {
    PLAT_FILE File;
    unsigned char* Buffer;
    uint32_t Capacity;
    uint32_t Used;
    int64_t Written;  // bytes handed to the writer so far
    bool Ok;
};

void WriteBlock(BlockWriter* writer, const void* bytes, uint32_t count)
{
    if (!writer->Ok) return;
    writer->Written += count;
    if (writer->Used + count > writer->Capacity) {
        writer->Ok = PlatFileWrite(writer->File, writer->Buffer, writer->Used);
        // The disk works on the copy while the rest is prepared; the flush at the end waits less.
        if (((writer->Written - count) / PACK_START_FLUSH) != ((writer->Written - count - writer->Used) / PACK_START_FLUSH))
            PlatFileStartFlush(writer->File);
        writer->Used = 0;
        if (!writer->Ok) return;
        if (count > writer->Capacity) {
            writer->Ok = PlatFileWrite(writer->File, bytes, count);
            return;
        }
    }
    std::memcpy(writer->Buffer + writer->Used, bytes, count);
    writer->Used += count;
}

// Writes what is buffered, then the finished header at offset 0, and forces the file to disk.
bool FinishCopy(BlockWriter* writer, const unsigned char* header)
{
    if (writer->Ok && writer->Used > 0) writer->Ok = PlatFileWrite(writer->File, writer->Buffer, writer->Used);
    writer->Used = 0;
    return writer->Ok && WriteAt(writer->File, 0, header, QRN_HEADER_SIZE) && PlatFileFlush(writer->File);
}

// Offset and content length (bytes) of record recNum from its index entry. A deleted record's
// length was overwritten by the marker; it is what lies between its offset and the next
// record's (or the end of the file for the last one). False for an entry outside the file.
bool EntryExtent(int32_t offsetWords, int32_t lengthWords, bool hasNext, int32_t nextOffsetWords, int64_t mainSize,
                 int64_t* offset, int64_t* length)
{
    *offset = 2 * (int64_t)offsetWords;
    if (lengthWords == QRN_DELETED_LENGTH) {
        int64_t end = hasNext ? 2 * (int64_t)nextOffsetWords : mainSize;
        *length = end - *offset - QRN_RECORD_HEADER_SIZE;
    } else {
        *length = 2 * (int64_t)lengthWords;
    }
    return offsetWords >= 0 && *offset >= QRN_HEADER_SIZE && *length >= 0 && (*length & 1) == 0 &&
           *offset + QRN_RECORD_HEADER_SIZE + *length <= mainSize;
}

// Index entries read in blocks, entry i through entry i + 1 for the length of a deleted record.
struct EntryReader {
    BlockReader Reader;
    int32_t Count;
};

bool ReadEntry(EntryReader* entries, int32_t recNum, int32_t* offsetWords, int32_t* lengthWords)
{
    unsigned char bytes[QRN_INDEX_ENTRY_SIZE];
    if (!ReadBlock(&entries->Reader, EntryPosition(recNum), bytes, sizeof bytes)) return false;
    *offsetWords = GetBig32(bytes);
    *lengthWords = GetBig32(bytes + 4);
    return true;
}

}  // namespace

bool QrnWritePackedCopy(QrnFileInfo* quorin, const char* mainCopy, const char* indexCopy, const uint8_t* keep,
                        int32_t* packedCount)
{
    QRN_ASSERT(quorin);
    *packedCount = 0;
    if (!QrnIsOpen(quorin) || quorin->Mode == 0 || IsMapped(quorin) || !quorin->IndexFile || !mainCopy || !indexCopy)
        return false;
    unsigned char mainHeader[QRN_HEADER_SIZE];
    unsigned char indexHeader[QRN_HEADER_SIZE];
    int64_t mainSize = 0;
    if (!ReadAt(MainFile(quorin), 0, mainHeader, sizeof mainHeader) ||
        !ReadAt(quorin->IndexFile, 0, indexHeader, sizeof indexHeader) || !PlatFileSize(MainFile(quorin), &mainSize))
        return false;
    PutRecordFields(mainHeader, &quorin->Header);
    PutRecordFields(indexHeader, &quorin->Header);

    PLAT_FILE mainFile = PlatFileOpen(mainCopy, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    PLAT_FILE indexFile =
        mainFile ? PlatFileOpen(indexCopy, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE)
                 : nullptr;
    size_t blocks = 2 * (size_t)PACK_MAIN_BLOCK + 3 * (size_t)PACK_INDEX_BLOCK;
    unsigned char* memory = indexFile ? (unsigned char*)PlatAlloc(blocks) : nullptr;
    bool ok = memory != nullptr;
    int32_t kept = 0;
    if (ok) {
        BlockReader main = {MainFile(quorin), memory, PACK_MAIN_BLOCK, 0, 0};
        EntryReader entries = {{quorin->IndexFile, memory + PACK_MAIN_BLOCK, PACK_INDEX_BLOCK, 0, 0}, quorin->NumRecs};
        BlockWriter mainOut = {mainFile, memory + PACK_MAIN_BLOCK + PACK_INDEX_BLOCK, PACK_MAIN_BLOCK, 0, 0, true};
        BlockWriter indexOut = {indexFile, memory + 2 * PACK_MAIN_BLOCK + PACK_INDEX_BLOCK, PACK_INDEX_BLOCK, 0, 0,
                                true};
        WriteBlock(&mainOut, mainHeader, QRN_HEADER_SIZE);  // rewritten when the length is known
        WriteBlock(&indexOut, indexHeader, QRN_HEADER_SIZE);
        int32_t offsetWords = 0, lengthWords = 0, nextOffset = 0, nextLength = 0;
        ok = entries.Count == 0 || ReadEntry(&entries, 0, &offsetWords, &lengthWords);
        for (int32_t i = 0; ok && i < entries.Count; i++) {
            bool hasNext = i + 1 < entries.Count;
            if (hasNext && !ReadEntry(&entries, i + 1, &nextOffset, &nextLength)) {
                ok = false;
                break;
            }
            int64_t offset = 0, length = 0;
            // Only a kept record needs to be where its entry says; a dropped one is never read.
            if ((keep[i >> 3] & (1u << (i & 7))) &&
                !EntryExtent(offsetWords, lengthWords, hasNext, nextOffset, mainSize, &offset, &length)) {
                ok = false;
                break;
            }
            if (keep[i >> 3] & (1u << (i & 7))) {
                unsigned char recordHeader[QRN_RECORD_HEADER_SIZE];
                // The stored number must be the record's own, or the index points elsewhere.
                if (mainOut.Written + QRN_RECORD_HEADER_SIZE + length > MAX_OFFSET ||
                    !ReadBlock(&main, offset, recordHeader, sizeof recordHeader) || GetBig32(recordHeader) != i + 1) {
                    ok = false;
                    break;
                }
                unsigned char entry[QRN_INDEX_ENTRY_SIZE];
                PutBig32(entry, (int32_t)(mainOut.Written / 2));
                PutBig32(entry + 4, (int32_t)(length / 2));
                WriteBlock(&indexOut, entry, sizeof entry);
                kept++;
                PutBig32(recordHeader, kept);
                PutBig32(recordHeader + 4, (int32_t)(length / 2));
                WriteBlock(&mainOut, recordHeader, sizeof recordHeader);
                // Content goes across in pieces no larger than the reader's block.
                for (int64_t done = 0; ok && done < length;) {
                    uint32_t piece = (uint32_t)(length - done < PACK_INDEX_BLOCK ? length - done : PACK_INDEX_BLOCK);
                    unsigned char* scratch = memory + 2 * PACK_MAIN_BLOCK + 2 * PACK_INDEX_BLOCK;
                    ok = ReadBlock(&main, offset + QRN_RECORD_HEADER_SIZE + done, scratch, piece);
                    if (ok) WriteBlock(&mainOut, scratch, piece);
                    done += piece;
                }
                if (!ok || !mainOut.Ok || !indexOut.Ok) {
                    ok = false;
                    break;
                }
            }
            offsetWords = nextOffset;
            lengthWords = nextLength;
        }
        if (ok) {
            PutBig32(mainHeader + 24, (int32_t)(mainOut.Written / 2));
            PutBig32(indexHeader + 24, (int32_t)(indexOut.Written / 2));
            ok = FinishCopy(&mainOut, mainHeader) && FinishCopy(&indexOut, indexHeader);
        }
    }
    PlatFree(memory);
    if (indexFile && !PlatFileClose(indexFile)) ok = false;
    if (mainFile && !PlatFileClose(mainFile)) ok = false;
    if (!ok) {
        PlatFileDelete(mainCopy);
        PlatFileDelete(indexCopy);
        return false;
    }
    *packedCount = kept;
    return true;
}

bool QrnDataEnd(QrnFileInfo* quorin, int32_t count, int64_t* end)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin) || IsMapped(quorin) || !quorin->IndexFile || count < 0 || count > quorin->NumRecs)
        return false;
    int64_t mainSize = 0;
    if (!FileSizeOf(quorin, MainFile(quorin), &mainSize)) return false;
    if (count == 0) {
        *end = QRN_HEADER_SIZE;
        return true;
    }
    int32_t offsetWords = 0, lengthWords = 0;
    if (!ReadRawEntry(quorin, count - 1, &offsetWords, &lengthWords)) return false;
    // A deleted last record has lost its length. It ends where the first record past the count
    // begins, while the index still holds that record's entry; else where the header says the
    // file ends, when that lies inside the file.
    int64_t bound = mainSize;
    if (lengthWords == QRN_DELETED_LENGTH) {
        int64_t contentStart = 2 * (int64_t)offsetWords + QRN_RECORD_HEADER_SIZE;
        int64_t headerEnd = 2 * (int64_t)(uint32_t)quorin->Header.FileLength;
        int64_t indexSize = 0;
        int32_t nextOffset = 0, nextLength = 0;
        if (FileSizeOf(quorin, quorin->IndexFile, &indexSize) && indexSize >= EntryPosition(count + 1) &&
            ReadRawEntry(quorin, count, &nextOffset, &nextLength) && 2 * (int64_t)nextOffset >= contentStart &&
            2 * (int64_t)nextOffset <= mainSize)
            bound = 2 * (int64_t)nextOffset;
        else if (headerEnd >= contentStart && headerEnd < mainSize)
            bound = headerEnd;
    }
    int64_t offset = 0, length = 0;
    if (!EntryExtent(offsetWords, lengthWords, false, 0, bound, &offset, &length)) return false;
    *end = offset + QRN_RECORD_HEADER_SIZE + length;
    return true;
}

namespace {

// A block of the main file changed in memory and written back as a whole.
struct MarkWindow {
    QrnFileInfo* Quorin;
    PLAT_FILE File;
    unsigned char* Buffer;
    int64_t Start;
    uint32_t Size;
    bool Dirty;
};

bool WriteBackMarks(MarkWindow* window)
{
    if (!window->Dirty) return true;
    window->Dirty = false;
    return PutAt(window->Quorin, window->File, window->Start, window->Buffer, window->Size);
}

// Puts the deletion marker into the record header at offset, through the window.
bool MarkAt(MarkWindow* window, int64_t offset, int64_t fileSize)
{
    int64_t at = offset + 4;
    if (at < window->Start || at + 4 > window->Start + window->Size) {
        if (!WriteBackMarks(window)) return false;
        int64_t rest = fileSize - offset;
        window->Start = offset;
        window->Size = (uint32_t)(rest < PACK_MAIN_BLOCK ? rest : PACK_MAIN_BLOCK);
        if (!ReadAt(window->File, offset, window->Buffer, window->Size)) {
            window->Size = 0;
            return false;
        }
    }
    PutBig32(window->Buffer + (at - window->Start), QRN_DELETED_LENGTH);
    window->Dirty = true;
    return true;
}

}  // namespace

bool QrnMarkDeleted(QrnFileInfo* quorin, const uint8_t* bits, int32_t count)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin) || quorin->Mode == 0 || IsMapped(quorin) || !quorin->IndexFile || count < 0 ||
        count > quorin->NumRecs)
        return false;
    int64_t mainSize = 0;
    if (!FileSizeOf(quorin, MainFile(quorin), &mainSize)) return false;
    unsigned char* block = (unsigned char*)PlatAlloc(PACK_INDEX_BLOCK + PACK_MAIN_BLOCK);
    if (!block) return false;
    quorin->AppendAt = -1;  // a marked last record no longer tells its length
    MarkWindow window = {quorin, MainFile(quorin), block + PACK_INDEX_BLOCK, 0, 0, false};
    const int32_t perBlock = (int32_t)(PACK_INDEX_BLOCK / QRN_INDEX_ENTRY_SIZE);
    bool ok = true;
    for (int32_t first = 0; ok && first < count; first += perBlock) {
        int32_t n = count - first < perBlock ? count - first : perBlock;
        bool any = false;
        for (int32_t i = first; i < first + n && !any; i++) any = (bits[i >> 3] >> (i & 7)) & 1;
        if (!any) continue;
        uint32_t bytes = (uint32_t)n * QRN_INDEX_ENTRY_SIZE;
        if (!ReadAt(quorin->IndexFile, EntryPosition(first), block, bytes)) {
            ok = false;
            break;
        }
        bool changed = false;
        for (int32_t i = first; ok && i < first + n; i++) {
            unsigned char* entry = block + (size_t)(i - first) * QRN_INDEX_ENTRY_SIZE;
            if (!((bits[i >> 3] >> (i & 7)) & 1) || GetBig32(entry + 4) == QRN_DELETED_LENGTH) continue;
            int64_t offset = 2 * (int64_t)(uint32_t)GetBig32(entry);
            int64_t length = 2 * (int64_t)GetBig32(entry + 4);
            // A record is marked only where its entry says it lies; a bad entry is left alone
            // (the pack goes by the attribute file's flags anyway).
            if (offset < QRN_HEADER_SIZE || length < 0 || offset + QRN_RECORD_HEADER_SIZE + length > mainSize) continue;
            ok = MarkAt(&window, offset, mainSize);
            PutBig32(entry + 4, QRN_DELETED_LENGTH);
            changed = true;
        }
        quorin->Dirty = 1;
        // The main file's marks go first: an index entry never claims a mark the record lacks.
        if (ok && changed) ok = WriteBackMarks(&window) && PutAt(quorin, quorin->IndexFile, EntryPosition(first), block, bytes);
    }
    if (ok) ok = WriteBackMarks(&window);
    PlatFree(block);
    if (ok) quorin->PackPending = 1;
    return ok;
}

bool QrnFileSizes(QrnFileInfo* quorin, int64_t* mainSize, int64_t* indexSize)
{
    QRN_ASSERT(quorin);
    return QrnIsOpen(quorin) && !IsMapped(quorin) && quorin->IndexFile && FileSizeOf(quorin, MainFile(quorin), mainSize) &&
           FileSizeOf(quorin, quorin->IndexFile, indexSize);
}

bool QrnTruncate(QrnFileInfo* quorin, int32_t count, int64_t mainEnd)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin) || IsMapped(quorin) || !quorin->IndexFile || count < 0 || count > quorin->NumRecs ||
        mainEnd < QRN_HEADER_SIZE)
        return false;
    quorin->NumRecs = count;
    quorin->CurrentRecNum = count > 0 ? count - 1 : 0;
    quorin->Dirty = 1;
    quorin->AppendAt = -1;
    // Each step leaves a pair that opens and that the same truncation mends, whatever step a
    // crash stops at: the index header counts the records that stay before anything is cut, so no
    // counted entry points past the main file's end; the main file is cut before the index, so
    // that while bytes of a dropped record remain, the index still holds its entry, which tells
    // where a deleted last record ends.
    unsigned char* indexHead = KeptHead(quorin, quorin->IndexFile);
    if (!indexHead) return false;
    PutBig32(indexHead + 24, (int32_t)(EntryPosition(count) / 2));
    if (!PutAt(quorin, quorin->IndexFile, 0, indexHead, QRN_HEADER_SIZE)) return false;
    if (!CutAt(quorin, MainFile(quorin), mainEnd)) return false;
    if (!CutAt(quorin, quorin->IndexFile, EntryPosition(count))) return false;
    quorin->Header.FileLength = (int32_t)(mainEnd / 2);
    return QrnWriteHeader(quorin->IndexFile, quorin) && QrnWriteHeader(MainFile(quorin), quorin);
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
    if (!quorin->Dirty) return true;
    // The main file's records reach the disk before the index header counts them.
    bool sync = !quorin->DeferSync;
    bool ok = QrnWriteHeader(MainFile(quorin), quorin) && (!sync || PlatFileFlush(MainFile(quorin)));
    if (ok && quorin->IndexFile)
        ok = QrnWriteHeader(quorin->IndexFile, quorin) && (!sync || PlatFileFlush(quorin->IndexFile));
    if (ok) quorin->Dirty = 0;
    return ok;
}

bool QrnHoldWrites(QrnFileInfo* quorin, uint32_t capacity)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin) || quorin->Mode == 0 || IsMapped(quorin)) return capacity == 0;
    bool ok = PlatFileHoldWrites(MainFile(quorin), capacity);
    if (quorin->IndexFile) ok = PlatFileHoldWrites(quorin->IndexFile, capacity) && ok;
    return ok;
}

bool QrnWriteHeld(QrnFileInfo* quorin)
{
    QRN_ASSERT(quorin);
    if (!QrnIsOpen(quorin) || quorin->Mode == 0 || IsMapped(quorin)) return true;
    bool ok = PlatFileWriteHeld(MainFile(quorin));
    if (quorin->IndexFile) ok = PlatFileWriteHeld(quorin->IndexFile) && ok;
    return ok;
}

// Table check tool: checks one table's attribute file and geometry pair through the engines, read-only.
#include "check.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"
#include "tables.h"

namespace {

const unsigned char DBF_END_OF_FILE = 0x1A;  // the byte the engine keeps behind the last record

void AddProblem(CheckReport* report, const char* format, ...) {
    size_t used = report->Status == CHECK_OK ? 0 : strlen(report->Text);
    if (used > 0 && used + 2 < sizeof report->Text) {
        strcpy(report->Text + used, "; ");
        used += 2;
    }
    va_list args;
    va_start(args, format);
    vsnprintf(report->Text + used, sizeof report->Text - used, format, args);
    va_end(args);
    report->Status = CHECK_DAMAGED;
}

// One of the table's files, held open for reading while the table is checked.
struct HeldFile {
    char Path[TBL_MAX_PATH];
    const char* Label;  // e.g. "ROADS.DBF", for the messages
    bool Present;
    PLAT_FILE File;
    int64_t Size;
};

// Opens the file for reading with read sharing only, as the engines' read-only opens do: a
// process that has it open for writing makes the open fail, and none can start writing while
// it is held. Returns false when another process holds it.
bool HoldFile(HeldFile* held, CheckReport* report) {
    held->File = nullptr;
    held->Size = 0;
    held->Present = PlatFileExists(held->Path);
    if (!held->Present) return true;
    held->File = PlatFileOpen(held->Path, PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (!held->File) {
        if (PlatLastFileError() == PLAT_ERR_SHARING) return false;
        AddProblem(report, "%s cannot be opened for reading", held->Label);
        held->Present = false;
        return true;
    }
    if (!PlatFileSize(held->File, &held->Size)) {
        AddProblem(report, "the size of %s cannot be read", held->Label);
        PlatFileClose(held->File);
        held->File = nullptr;
        held->Present = false;
    }
    return true;
}

bool ReadAt(PLAT_FILE file, int64_t offset, void* buffer, uint32_t count) {
    uint32_t done = 0;
    return PlatFileSeek(file, offset, PLAT_SEEK_SET, nullptr) && PlatFileRead(file, buffer, count, &done) &&
           done == count;
}

// The attribute header against the file's size. True when the engine can be asked to open it.
bool CheckDbfHeader(const HeldFile* dbf, CheckReport* report) {
    DbfHeader header;
    if (dbf->Size < DBF_HEADER_SIZE || !ReadAt(dbf->File, 0, &header, DBF_HEADER_SIZE)) {
        AddProblem(report, "%s is shorter than its header", dbf->Label);
        return false;
    }
    if (header.HeaderLength < DBF_HEADER_SIZE + 1 || header.HeaderLength > dbf->Size || header.RecordLength < 1) {
        AddProblem(report, "%s has a damaged header", dbf->Label);
        return false;
    }
    int64_t dataEnd = (int64_t)header.HeaderLength + (int64_t)header.RecordLength * header.RecordCount;
    if (dataEnd > dbf->Size) {
        AddProblem(report, "%s counts %" PRIu32 " records but holds %" PRId64, dbf->Label, header.RecordCount,
                   (dbf->Size - header.HeaderLength) / header.RecordLength);
        return false;
    }
    unsigned char last = 0;
    bool endMarkOnly = dbf->Size == dataEnd + 1 && ReadAt(dbf->File, dataEnd, &last, 1) && last == DBF_END_OF_FILE;
    if (dbf->Size > dataEnd && !endMarkOnly)
        AddProblem(report, "%s holds %" PRId64 " bytes past its %" PRIu32 " counted records", dbf->Label,
                   dbf->Size - dataEnd, header.RecordCount);
    return true;
}

// A geometry file header against its file's size. True when it has a sound header.
bool CheckQrnHeader(const HeldFile* file, bool mainFile, QrnHeader* header, CheckReport* report) {
    if (file->Size < QRN_HEADER_SIZE || !QrnReadHeader(file->File, header)) {
        AddProblem(report, "%s is shorter than its header", file->Label);
        return false;
    }
    if (mainFile && (header->FileCode < QRN_FILE_CODE_MIN || header->FileCode > QRN_FILE_CODE)) {
        AddProblem(report, "%s is not a geometry file (file code %" PRId32 ")", file->Label, header->FileCode);
        return false;
    }
    int64_t headerBytes = 2 * (int64_t)header->FileLength;
    if (headerBytes != file->Size)
        AddProblem(report, "%s header gives %" PRId64 " bytes but the file holds %" PRId64, file->Label,
                   headerBytes, file->Size);
    if (!mainFile && (file->Size - QRN_HEADER_SIZE) % QRN_INDEX_ENTRY_SIZE != 0)
        AddProblem(report, "%s ends inside an index entry", file->Label);
    return true;
}

// Index entries against the main file, and the deleted rows of both files.
void CheckRecords(DbfFileInfo* dbf, QrnFileInfo* geometry, const char* qrnLabel, CheckReport* report) {
    int32_t numRecs = geometry->NumRecs;
    int32_t outside = 0;
    int32_t firstOutside = -1;
    for (int32_t recNum = 0; recNum < numRecs; recNum++) {
        int32_t offset = 0;
        int32_t length = 0;
        if (!QrnReadIndexEntry(geometry, recNum, &offset, &length)) {
            if (outside++ == 0) firstOutside = recNum;
        }
    }
    if (outside > 0)
        AddProblem(report, "%" PRId32 " %s outside %s (first at FeatureId %" PRId32 ")", outside,
                   outside == 1 ? "index entry points" : "index entries point", qrnLabel, firstOutside + 1);

    // The live attribute records come in record order; the ones skipped are marked deleted.
    int64_t common = dbf->Header.RecordCount < (uint32_t)numRecs ? (int64_t)dbf->Header.RecordCount : numRecs;
    int64_t nextLive = DbfFirstRecord(dbf) == DBF_OK ? DbfCurrentRecordNumber(dbf) : (int64_t)dbf->Header.RecordCount;
    int32_t differing = 0;
    int64_t firstDiffering = -1;
    for (int64_t recNum = 0; recNum < common; recNum++) {
        bool dbfDeleted = recNum != nextLive;
        if (!dbfDeleted)
            nextLive = DbfNextRecord(dbf) == DBF_OK ? DbfCurrentRecordNumber(dbf) : (int64_t)dbf->Header.RecordCount;
        if (dbfDeleted != QrnIsRecordDeleted(geometry, (int32_t)recNum)) {
            if (differing++ == 0) firstDiffering = recNum;
        }
    }
    if (differing > 0)
        AddProblem(report, "%" PRId32 " %s deleted in one file only (first at FeatureId %" PRId64 ")", differing,
                   differing == 1 ? "row is" : "rows are", firstDiffering + 1);
}

// Temporary files an interrupted pack left behind: its three copies and the marker that says
// the copies were complete.
void CheckLeftovers(const char* directory, const char* tableName, CheckReport* report) {
    static const char* const extensions[] = {TBL_PACK_DBF_EXT, TBL_PACK_QRN_EXT, TBL_PACK_QRX_EXT, TBL_PACK_MARK_EXT};
    char list[CHECK_TEXT_SIZE / 2] = "";
    bool found = false;
    bool marked = false;
    for (const char* extension : extensions) {
        char path[TBL_MAX_PATH];
        if (!CheckBuildPath(directory, tableName, extension, path, sizeof path) || !PlatFileExists(path)) continue;
        found = true;
        marked = marked || extension == TBL_PACK_MARK_EXT;
        snprintf(list + strlen(list), sizeof list - strlen(list), "%s%s%s", list[0] ? ", " : "", tableName, extension);
    }
    if (found)
        AddProblem(report, "leftovers of an interrupted pack: %s (%s)", list,
                   marked ? "marked complete" : "not marked complete");
}

}  // namespace

void CheckTable(const char* directory, const char* tableName, CheckReport* report) {
    report->Status = CHECK_OK;
    strcpy(report->Text, "ok");

    char labels[3][TBL_NAME_SIZE + 8];
    static const char* const extensions[3] = {".DBF", ".QRN", ".QRX"};
    HeldFile files[3];
    memset(files, 0, sizeof files);
    for (int i = 0; i < 3; i++) {
        snprintf(labels[i], sizeof labels[i], "%s%s", tableName, extensions[i]);
        files[i].Label = labels[i];
        if (!CheckBuildPath(directory, tableName, extensions[i], files[i].Path, sizeof files[i].Path)) {
            AddProblem(report, "the path of %s is too long", labels[i]);
            return;
        }
    }
    HeldFile* dbfFile = &files[0];
    HeldFile* qrnFile = &files[1];
    HeldFile* qrxFile = &files[2];
    // The index name follows the main file's name as the geometry engine builds it.
    if (QrnIndexFileName(qrnFile->Path, qrxFile->Path, sizeof qrxFile->Path) < 0) {
        AddProblem(report, "the path of %s is too long", qrxFile->Label);
        return;
    }

    bool held = false;
    for (HeldFile& file : files) held = held || !HoldFile(&file, report);
    if (held) {
        for (HeldFile& file : files)
            if (file.File) PlatFileClose(file.File);
        report->Status = CHECK_HELD;
        strcpy(report->Text, "in use by another process; not checked");
        return;
    }

    QrnHeader mainHeader;
    QrnHeader indexHeader;
    for (HeldFile* file : {dbfFile, qrnFile})
        if (!file->Present && !PlatFileExists(file->Path)) AddProblem(report, "%s is missing", file->Label);
    bool dbfSound = dbfFile->Present && CheckDbfHeader(dbfFile, report);
    bool qrnSound = qrnFile->Present && CheckQrnHeader(qrnFile, true, &mainHeader, report);
    // A geometry file of fixed-size records has no index.
    bool fixedRecords = qrnSound && mainHeader.FixedRecordLength > 0;
    if (!fixedRecords && !qrxFile->Present && !PlatFileExists(qrxFile->Path))
        AddProblem(report, "%s is missing", qrxFile->Label);
    if (qrnSound && !fixedRecords) qrnSound = qrxFile->Present && CheckQrnHeader(qrxFile, false, &indexHeader, report);

    DbfFileInfo* dbf = nullptr;
    if (dbfSound && DbfOpen(dbfFile->Path, 1, 0, 0, &dbf) != DBF_OK) {
        AddProblem(report, "%s is refused by the dBASE engine", dbfFile->Label);
        dbf = nullptr;
    }
    QrnFileInfo* geometry = qrnSound ? QrnAlloc(qrnFile->Path) : nullptr;
    if (geometry && !QrnOpen(geometry, QRN_OPEN_READ)) {
        AddProblem(report, "%s is refused by the geometry engine", qrnFile->Label);
        QrnFree(geometry);
        geometry = nullptr;
    }

    if (dbf && geometry) {
        if (dbf->Header.RecordCount != (uint32_t)geometry->NumRecs)
            AddProblem(report, "%s counts %" PRIu32 " records but %s counts %" PRId32 "%s", dbfFile->Label,
                       dbf->Header.RecordCount, qrnFile->Label, geometry->NumRecs,
                       (int64_t)geometry->NumRecs > (int64_t)dbf->Header.RecordCount + 1
                           ? " (geometry records past the count that no crash leaves; --repair drops them)"
                           : "");
        if (!fixedRecords) CheckRecords(dbf, geometry, qrnFile->Label, report);
    }
    CheckLeftovers(directory, tableName, report);

    if (geometry) QrnFree(geometry);
    if (dbf) DbfClose(dbf);
    for (HeldFile& file : files)
        if (file.File) PlatFileClose(file.File);
}

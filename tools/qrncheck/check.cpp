// Table check tool: checks one table's attribute file and geometry pair through the engines and the
// table layer's reading of its rows, read-only.
#include "check.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"
#include "tables.h"

namespace {

const unsigned char DBF_END_OF_FILE = 0x1A;       // the byte the engine keeps behind the last record
const unsigned char DBF_FIELD_TERMINATOR = 0x0D;  // the byte behind the last field descriptor
const char DBF_FIELD_TYPES[] = "CDFLMN";           // the field types the driver reads
enum { DBF_TEXT_AREA = 256 };                      // a field's text and its NUL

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

// The attribute header against the file's size and its field descriptors. True when the
// engine can be asked to open it.
bool CheckDbfHeader(const HeldFile* dbf, DbfHeader* header, CheckReport* report) {
    if (dbf->Size < DBF_HEADER_SIZE || !ReadAt(dbf->File, 0, header, DBF_HEADER_SIZE)) {
        AddProblem(report, "%s is shorter than its header", dbf->Label);
        return false;
    }
    if (header->HeaderLength < DBF_HEADER_SIZE + 1 || header->HeaderLength > dbf->Size || header->RecordLength < 1) {
        AddProblem(report, "%s has a damaged header", dbf->Label);
        return false;
    }
    // The descriptors end with their terminator, and the records start right behind it.
    uint32_t fields = (header->HeaderLength - (DBF_HEADER_SIZE + 1)) / DBF_DESCRIPTOR_SIZE;
    uint32_t descriptorsEnd = DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * fields;
    unsigned char terminator = 0;
    if (!ReadAt(dbf->File, descriptorsEnd, &terminator, 1) || terminator != DBF_FIELD_TERMINATOR ||
        header->HeaderLength != descriptorsEnd + 1) {
        AddProblem(report, "%s gives a header length of %u bytes, but its field descriptors end at %u", dbf->Label,
                   (unsigned)header->HeaderLength, (unsigned)descriptorsEnd + 1);
        return false;
    }
    uint32_t widths = 1;
    for (uint32_t i = 0; i < fields; i++) {
        DbfField field;
        if (!ReadAt(dbf->File, DBF_HEADER_SIZE + (int64_t)DBF_DESCRIPTOR_SIZE * i, &field, DBF_DESCRIPTOR_SIZE)) {
            AddProblem(report, "%s is shorter than its header", dbf->Label);
            return false;
        }
        widths += field.FieldLength;
        if (!strchr(DBF_FIELD_TYPES, field.FieldType) || field.FieldType == '\0') {
            char name[DBF_MAX_FIELD_NAME + 1] = {};
            memcpy(name, field.FieldName, DBF_MAX_FIELD_NAME);
            AddProblem(report, "%s field %s has the unknown type 0x%02X", dbf->Label, name,
                       (unsigned)(unsigned char)field.FieldType);
        }
    }
    if (widths != header->RecordLength) {
        AddProblem(report, "%s gives a record length of %u bytes, but its fields take %u", dbf->Label,
                   (unsigned)header->RecordLength, (unsigned)widths);
        return false;
    }
    int64_t dataEnd = (int64_t)header->HeaderLength + (int64_t)header->RecordLength * header->RecordCount;
    if (dataEnd > dbf->Size) {
        AddProblem(report, "%s counts %" PRIu32 " records but holds %" PRId64, dbf->Label, header->RecordCount,
                   (dbf->Size - header->HeaderLength) / header->RecordLength);
        return false;
    }
    unsigned char last = 0;
    bool endMarkOnly = dbf->Size == dataEnd + 1 && ReadAt(dbf->File, dataEnd, &last, 1) && last == DBF_END_OF_FILE;
    if (dbf->Size > dataEnd && !endMarkOnly)
        AddProblem(report, "%s holds %" PRId64 " bytes past its %" PRIu32 " counted records", dbf->Label,
                   dbf->Size - dataEnd, header->RecordCount);
    return true;
}

// The deletion flag of every counted record: blank or '*'. Counts the deleted ones.
void CheckDeletionFlags(const HeldFile* dbf, const DbfHeader* header, CheckReport* report) {
    const uint32_t chunkRecords = 65536 / header->RecordLength + 1;
    std::vector<unsigned char> chunk((size_t)chunkRecords * header->RecordLength);
    uint32_t bad = 0;
    int64_t firstBad = -1;
    for (uint32_t recNum = 0; recNum < header->RecordCount;) {
        uint32_t count = header->RecordCount - recNum < chunkRecords ? header->RecordCount - recNum : chunkRecords;
        if (!ReadAt(dbf->File, (int64_t)header->HeaderLength + (int64_t)recNum * header->RecordLength, chunk.data(),
                    count * header->RecordLength)) {
            AddProblem(report, "the records of %s cannot be read", dbf->Label);
            return;
        }
        for (uint32_t i = 0; i < count; i++, recNum++) {
            unsigned char flag = chunk[(size_t)i * header->RecordLength];
            if (flag == '*') {
                report->DeletedRows++;
            } else if (flag != ' ') {
                if (bad++ == 0) firstBad = recNum;
            }
        }
    }
    if (bad > 0)
        AddProblem(report, "%s has %" PRIu32 " %s neither blank nor '*' (first at FeatureId %" PRId64 ")", dbf->Label,
                   bad, bad == 1 ? "record whose deletion flag is" : "records whose deletion flags are", firstBad + 1);
}

// Every value of every row, read as the driver reads it through the table layer.
void CheckValues(DatabaseInfo* database, const char* tableName, CheckReport* report) {
    char name[TBL_NAME_SIZE];
    snprintf(name, sizeof name, "%s", tableName);
    PlatOemToAnsi(name);  // the table layer takes names in the ANSI code page
    TableCursor* cursor = TblOpenTable(database, name, 1);
    if (!cursor) {
        AddProblem(report, "the driver cannot open the table");
        return;
    }
    uint32_t bad = 0;
    int32_t firstRow = -1;
    char firstColumn[sizeof cursor->Columns[0].ColumnName] = "";
    int result;
    while ((result = TblFetchNext(cursor)) == TBL_OK) {
        for (uint16_t column = cursor->NumVirtualColumns; column < cursor->NumColumns; column++) {
            // The statement's evaluation reads text into the column's width and takes no cut value.
            char value[DBF_TEXT_AREA];
            int32_t indicator = 0;
            int type = cursor->Columns[column].SqlType == TBL_VALUE_TEXT ? TBL_VALUE_TEXT : TBL_VALUE_DOUBLE;
            int32_t width = cursor->Columns[column].Precision + 1;
            int32_t size = type == TBL_VALUE_TEXT && width < (int32_t)sizeof value ? width : (int32_t)sizeof value;
            if (TblGetValue(cursor, column, 0, type, value, size, &indicator) == TBL_OK) continue;
            if (bad++ == 0) {
                firstRow = TblCurrentRow(cursor);
                strcpy(firstColumn, cursor->Columns[column].ColumnName);
            }
        }
    }
    if (result != TBL_END)
        AddProblem(report, "the driver's reading of the rows stops after FeatureId %" PRId32, TblCurrentRow(cursor) + 1);
    if (bad > 0)
        AddProblem(report, "%" PRIu32 " %s cannot be read (first at FeatureId %" PRId32 ", column %s)", bad,
                   bad == 1 ? "value" : "values", firstRow + 1, firstColumn);
    TblCloseTable(cursor);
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

int32_t Big32(const unsigned char* p) {
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3]);
}

// Index entries against the main file and the record headers they point at, and the deleted rows
// of both files. *liveGeometryBytes receives the bytes the live rows' geometry records take.
void CheckRecords(DbfFileInfo* dbf, QrnFileInfo* geometry, const char* qrnLabel, CheckReport* report,
                  int64_t* liveGeometryBytes) {
    int32_t numRecs = geometry->NumRecs;
    int32_t outside = 0;
    int32_t firstOutside = -1;
    int32_t mismatched = 0;
    int32_t firstMismatched = -1;
    std::vector<int32_t> lengths((size_t)numRecs, 0);
    for (int32_t recNum = 0; recNum < numRecs; recNum++) {
        int32_t offset = 0;
        int32_t length = 0;
        if (!QrnReadIndexEntry(geometry, recNum, &offset, &length)) {
            if (outside++ == 0) firstOutside = recNum;
            continue;
        }
        lengths[(size_t)recNum] = length;
        // A live record's header carries its own number and the index's length, as the pack expects.
        if (QrnIsRecordDeleted(geometry, recNum) || !geometry->DataView) continue;
        const unsigned char* recordHeader = geometry->DataView + offset;
        if (Big32(recordHeader) != recNum + 1 || 2 * (int64_t)Big32(recordHeader + 4) != length) {
            if (mismatched++ == 0) firstMismatched = recNum;
        }
    }
    if (outside > 0)
        AddProblem(report, "%" PRId32 " %s outside %s (first at FeatureId %" PRId32 ")", outside,
                   outside == 1 ? "index entry points" : "index entries point", qrnLabel, firstOutside + 1);
    if (mismatched > 0)
        AddProblem(report, "%" PRId32 " %s of %s %s another record number or length than the index (first at FeatureId %" PRId32 ")",
                   mismatched, mismatched == 1 ? "record header" : "record headers", qrnLabel,
                   mismatched == 1 ? "gives" : "give", firstMismatched + 1);

    // The live attribute records come in record order; the ones skipped are marked deleted.
    int64_t common = dbf->Header.RecordCount < (uint32_t)numRecs ? (int64_t)dbf->Header.RecordCount : numRecs;
    int64_t nextLive = DbfFirstRecord(dbf) == DBF_OK ? DbfCurrentRecordNumber(dbf) : (int64_t)dbf->Header.RecordCount;
    int32_t differing = 0;
    int64_t firstDiffering = -1;
    *liveGeometryBytes = 0;
    for (int64_t recNum = 0; recNum < common; recNum++) {
        bool dbfDeleted = recNum != nextLive;
        if (!dbfDeleted) {
            nextLive = DbfNextRecord(dbf) == DBF_OK ? DbfCurrentRecordNumber(dbf) : (int64_t)dbf->Header.RecordCount;
            *liveGeometryBytes += QRN_RECORD_HEADER_SIZE + lengths[(size_t)recNum];
        }
        if (dbfDeleted != QrnIsRecordDeleted(geometry, (int32_t)recNum)) {
            if (differing++ == 0) firstDiffering = recNum;
        }
    }
    if (differing > 0)
        AddProblem(report, "%" PRId32 " %s deleted in one file only (first at FeatureId %" PRId64 ")", differing,
                   differing == 1 ? "row is" : "rows are", firstDiffering + 1);
}

// Lists the files of tableName with these extensions that exist into list; false when none does.
bool ListFiles(const char* directory, const char* tableName, const char* const* extensions, size_t count, char* list,
               size_t listSize) {
    list[0] = '\0';
    for (size_t i = 0; i < count; i++) {
        char path[TBL_MAX_PATH];
        if (!CheckBuildPath(directory, tableName, extensions[i], path, sizeof path) || !PlatFileExists(path)) continue;
        size_t used = strlen(list);
        snprintf(list + used, listSize - used, "%s%s%s", used ? ", " : "", tableName, extensions[i]);
    }
    return list[0] != '\0';
}

// Temporary files an interrupted pack left behind: its three copies, the marker being written,
// and the marker that says the copies were complete; and the new files of a CREATE TABLE that
// did not finish.
void CheckLeftovers(const char* directory, const char* tableName, CheckReport* report) {
    static const char* const pack[] = {TBL_PACK_DBF_EXT, TBL_PACK_QRN_EXT, TBL_PACK_QRX_EXT, TBL_PACK_MARK_TEMP_EXT,
                                       TBL_PACK_MARK_EXT};
    static const char* const create[] = {TBL_CREATE_DBF_EXT, TBL_CREATE_QRN_EXT, TBL_CREATE_QRX_EXT};
    char list[CHECK_TEXT_SIZE / 2];
    if (ListFiles(directory, tableName, pack, sizeof pack / sizeof pack[0], list, sizeof list)) {
        char marker[TBL_MAX_PATH];
        bool marked = CheckBuildPath(directory, tableName, TBL_PACK_MARK_EXT, marker, sizeof marker) &&
                      PlatFileExists(marker);
        AddProblem(report, "leftovers of an interrupted pack: %s (%s)", list,
                   marked ? "marked complete" : "not marked complete");
    }
    if (ListFiles(directory, tableName, create, 3, list, sizeof list))
        AddProblem(report, "leftovers of an unfinished CREATE TABLE: %s", list);
}

}  // namespace

void CheckTable(DatabaseInfo* database, const char* tableName, CheckReport* report) {
    const char* directory = database->Directory;
    report->Status = CHECK_OK;
    strcpy(report->Text, "ok");
    report->Absent = false;
    report->DeletedRows = 0;
    report->PackBytes = -1;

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

    // A name without its geometry file is no table, as the driver lists and opens tables: what
    // is there was left by a CREATE TABLE or DROP TABLE that did not finish.
    if (!PlatFileExists(qrnFile->Path)) {
        static const char* const leftovers[] = {".DBF", ".QRX", TBL_CREATE_DBF_EXT, TBL_CREATE_QRN_EXT,
                                                TBL_CREATE_QRX_EXT, TBL_PACK_DBF_EXT, TBL_PACK_QRN_EXT,
                                                TBL_PACK_QRX_EXT, TBL_PACK_MARK_TEMP_EXT, TBL_PACK_MARK_EXT};
        char list[CHECK_TEXT_SIZE / 2];
        if (ListFiles(directory, tableName, leftovers, sizeof leftovers / sizeof leftovers[0], list, sizeof list)) {
            report->Absent = true;
            AddProblem(report, "no table (%s is missing): leftovers of an unfinished CREATE TABLE or DROP TABLE: %s",
                       qrnFile->Label, list);
        }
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
    DbfHeader dbfHeader;
    if (!dbfFile->Present && !PlatFileExists(dbfFile->Path)) AddProblem(report, "%s is missing", dbfFile->Label);
    bool dbfSound = dbfFile->Present && CheckDbfHeader(dbfFile, &dbfHeader, report);
    if (dbfSound) CheckDeletionFlags(dbfFile, &dbfHeader, report);
    bool qrnSound = qrnFile->Present && CheckQrnHeader(qrnFile, true, &mainHeader, report);
    // A geometry file of fixed-size records has no index.
    bool fixedRecords = qrnSound && mainHeader.FixedRecordLength > 0;
    if (!fixedRecords && !qrxFile->Present && !PlatFileExists(qrxFile->Path))
        AddProblem(report, "%s is missing", qrxFile->Label);
    if (qrnSound && !fixedRecords) qrnSound = qrxFile->Present && CheckQrnHeader(qrxFile, false, &indexHeader, report);
    if (fixedRecords)
        AddProblem(report, "%s has fixed-size records and no index, which the driver reads but does not write",
                   qrnFile->Label);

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

    int64_t liveGeometryBytes = -1;
    if (dbf && geometry) {
        if (dbf->Header.RecordCount != (uint32_t)geometry->NumRecs)
            AddProblem(report, "%s counts %" PRIu32 " records but %s counts %" PRId32 "%s", dbfFile->Label,
                       dbf->Header.RecordCount, qrnFile->Label, geometry->NumRecs,
                       (int64_t)geometry->NumRecs > (int64_t)dbf->Header.RecordCount + 1
                           ? " (geometry records past the count that no crash leaves; --repair drops them)"
                           : "");
        if (!fixedRecords) CheckRecords(dbf, geometry, qrnFile->Label, report, &liveGeometryBytes);
    }
    CheckLeftovers(directory, tableName, report);
    // Whatever else the driver's reading of the rows refuses; not asked when the files already
    // failed, which is reported above.
    if (report->Status == CHECK_OK) CheckValues(database, tableName, report);

    // A pack is owed by a sound table with deleted rows, or whose attribute header says a change
    // is unfinished: its copies take the header, the live rows of both files and their index.
    bool unfinished = dbf && DbfIsIncomplete(dbf);
    if (report->Status == CHECK_OK && liveGeometryBytes >= 0 && (unfinished || report->DeletedRows > 0)) {
        int64_t live = (int64_t)dbf->Header.RecordCount - report->DeletedRows;
        report->PackBytes = (int64_t)dbf->Header.HeaderLength + live * dbf->Header.RecordLength + 1 +
                            QRN_HEADER_SIZE + liveGeometryBytes + QRN_HEADER_SIZE + live * QRN_INDEX_ENTRY_SIZE;
    }

    if (geometry) QrnFree(geometry);
    if (dbf) DbfClose(dbf);
    for (HeldFile& file : files)
        if (file.File) PlatFileClose(file.File);
}

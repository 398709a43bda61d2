// Creating a table with its columns, and dropping a table.
// A table exists once its NAME.QRN does: CREATE TABLE builds its files under temporary names and
// renames the geometry file into place last, after the others and a directory flush; DROP TABLE
// deletes the geometry file first.
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/create.h"
#include "table/pack.h"
#include "table/table.h"
#include "table/tablepath.h"

namespace {

const int16_t SQLTYPE_BIT = -7;
const int16_t SQLTYPE_CHAR = 1;
const int16_t SQLTYPE_DOUBLE = 8;
const int16_t SQLTYPE_DATE = 9;

// True when the attribute file already has a field of this name (any case).
bool HasField(const char* dbfPath, const char* columnName, bool* failed)
{
    *failed = false;
    DbfFileInfo* dbf = nullptr;
    if (DbfOpen(dbfPath, 1, 0, 0, &dbf) != DBF_OK) {
        *failed = true;
        return false;
    }
    uint16_t count = 0;
    DbfGetFieldCount(dbf, &count);
    bool found = false;
    for (uint16_t field = 1; field <= count && !found; ++field) {
        char name[12];
        if (DbfGetFieldName(dbf, field, name) != DBF_OK) {
            *failed = true;
            break;
        }
        found = PlatCompareNoCase(name, columnName) == 0;
    }
    DbfClose(dbf);
    return found;
}

// Removes a pack's marker, then its copies. False when one remains.
bool DropPackFiles(const char* directory, const char* tableName)
{
    TblPackPaths paths;
    if (!TblBuildPackPaths(directory, tableName, &paths))
        return false;
    const char* files[5] = {paths.Marker, paths.MarkerTemp, paths.CopyDbf, paths.CopyQrn, paths.CopyQrx};
    for (const char* file : files) {
        if (!PlatFileDelete(file) && PlatLastFileError() != PLAT_ERR_NOT_FOUND)
            return false;
    }
    return true;
}

// The files CREATE TABLE builds before it renames them into place.
struct CreatePaths {
    char Dbf[TBL_MAX_PATH];
    char Qrn[TBL_MAX_PATH];
    char Qrx[TBL_MAX_PATH];
};

bool BuildCreatePaths(const char* directory, const char* tableName, CreatePaths* paths)
{
    return TblBuildPath(directory, tableName, TBL_CREATE_DBF_EXT, paths->Dbf) &&
           TblBuildPath(directory, tableName, TBL_CREATE_QRN_EXT, paths->Qrn) &&
           TblBuildPath(directory, tableName, TBL_CREATE_QRX_EXT, paths->Qrx);
}

}  // namespace

int TblDropCreateLeftovers(const char* directory, const char* tableName)
{
    CreatePaths paths;
    if (!BuildCreatePaths(directory, tableName, &paths))
        return TBL_ERROR;
    const char* files[3] = {paths.Dbf, paths.Qrn, paths.Qrx};
    for (const char* file : files) {
        if (!PlatFileDelete(file) && PlatLastFileError() != PLAT_ERR_NOT_FOUND)
            return TBL_ERROR;
    }
    return TBL_OK;
}

TableCursor* TblCreateTable(DatabaseInfo* database, const char* tableName)
{
    TblPackPaths paths;
    CreatePaths created;
    if (database == nullptr || !TblBuildPackPaths(database->Directory, tableName, &paths) ||
        !BuildCreatePaths(database->Directory, tableName, &created))
        return nullptr;
    // A table of that name goes first, by its geometry file: what is left of it is no table. That
    // is on disk before the renames replace the other files.
    if (!DropPackFiles(database->Directory, tableName) ||
        (!PlatFileDelete(paths.Qrn) && PlatLastFileError() != PLAT_ERR_NOT_FOUND) ||
        TblDropCreateLeftovers(database->Directory, tableName) != TBL_OK || !PlatDirFlush(database->Directory))
        return nullptr;
    if (DbfCreate(created.Dbf) != DBF_OK)
        return nullptr;
    TableCursor* handle = static_cast<TableCursor*>(PlatAlloc(sizeof(TableCursor)));
    if (handle == nullptr) {
        DbfDeleteFile(created.Dbf);
        return nullptr;
    }
    strcpy(handle->TableName, tableName);
    handle->Directory = database->Directory;
    handle->Database = database;
    handle->BeforeFirst = 1;
    return handle;
}

int TblFinishCreate(TableCursor* handle)
{
    TblPackPaths paths;
    CreatePaths created;
    if (!TblBuildPackPaths(handle->Directory, handle->TableName, &paths) ||
        !BuildCreatePaths(handle->Directory, handle->TableName, &created))
        return TBL_ERROR;
    // Every new file is on disk before the first rename.
    PLAT_FILE dbf = PlatFileOpen(created.Dbf, PLAT_ACCESS_READWRITE, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (dbf == nullptr)
        return TBL_ERROR;
    bool ok = PlatFileFlush(dbf);
    ok = PlatFileClose(dbf) && ok;
    ok = ok && QrnCreateFile(created.Qrx, 1) && QrnCreateFile(created.Qrn, 1);
    // The attribute file and the index are in place, and their names on disk, before the
    // geometry file's rename makes the table appear.
    ok = ok && PlatFileReplace(created.Dbf, paths.Dbf) && PlatFileReplace(created.Qrx, paths.Qrx) &&
         PlatDirFlush(handle->Directory);
    ok = ok && PlatFileReplace(created.Qrn, paths.Qrn) && PlatDirFlush(handle->Directory);
    return ok ? TBL_OK : TBL_ERROR;
}

int TblAddColumn(TableCursor* handle, const char* columnName, int16_t sqlType, uint32_t length, int16_t scale)
{
    char dbfPath[TBL_MAX_PATH];
    if (handle == nullptr || columnName == nullptr ||
        !TblBuildPath(handle->Directory, handle->TableName, TBL_CREATE_DBF_EXT, dbfPath))
        return TBL_ERROR;
    char fieldType;
    uint32_t width = 0;
    int decimals = 0;
    switch (sqlType) {
    case SQLTYPE_BIT:
        fieldType = 'L';
        width = 1;
        break;
    case SQLTYPE_CHAR:
        if (length > 255)
            return TBL_ERROR;
        fieldType = 'C';
        width = length;  // 0 and 255 are refused by the attribute file
        break;
    case SQLTYPE_DOUBLE:
        fieldType = 'N';
        width = 19;
        decimals = 4;
        break;
    case SQLTYPE_DATE:
        fieldType = 'D';
        width = 8;
        break;
    default:
        return TBL_ERROR;
    }
    bool failed = false;
    if (HasField(dbfPath, columnName, &failed) || failed)
        return TBL_ERROR;
    if (DbfAddField(dbfPath, columnName, fieldType, static_cast<uint8_t>(width), static_cast<uint8_t>(decimals)) !=
        DBF_OK)
        return TBL_ERROR;
    return TBL_OK;
}

int TblDropTable(DatabaseInfo* database, const char* tableName)
{
    char dbfPath[TBL_MAX_PATH];
    char qrnPath[TBL_MAX_PATH];
    if (database == nullptr || !TblBuildPath(database->Directory, tableName, ".DBF", dbfPath) ||
        !TblBuildPath(database->Directory, tableName, ".QRN", qrnPath))
        return TBL_ERROR;
    // A table that anyone holds open is refused whole, before anything is deleted:
    // a reader's sharing keeps some of its files but not its index, which read-only
    // opens load and close, so deleting blindly would leave an unreadable table.
    char qrnNames[QRN_TABLE_FILES][QRN_PATH_MAX];
    if (!QrnTableFileNames(qrnPath, qrnNames))
        return TBL_ERROR;
    const char* files[1 + QRN_TABLE_FILES] = {dbfPath, qrnNames[0], qrnNames[1], qrnNames[2], qrnNames[3]};
    PLAT_FILE held[1 + QRN_TABLE_FILES] = {};
    bool inUse = false;
    for (size_t i = 0; i < 1 + QRN_TABLE_FILES && !inUse; ++i) {
        held[i] = PlatFileOpen(files[i], PLAT_ACCESS_READ, PLAT_SHARE_NONE, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
        inUse = held[i] == nullptr && PlatLastFileError() != PLAT_ERR_NOT_FOUND;
    }
    for (PLAT_FILE file : held) {
        if (file != nullptr)
            PlatFileClose(file);
    }
    if (inUse)
        return TBL_ERROR;
    // A pack's marker goes before anything, so no later table of this name finishes that pack.
    // Then the geometry file: the table disappears in one step, on disk before the other files
    // go, and a crash after it leaves only files no open reads.
    if (!DropPackFiles(database->Directory, tableName) ||
        (!PlatFileDelete(qrnNames[0]) && PlatLastFileError() != PLAT_ERR_NOT_FOUND) ||
        !PlatDirFlush(database->Directory))
        return TBL_ERROR;
    if (!QrnDeleteFiles(qrnPath) || DbfDeleteFile(dbfPath) != DBF_OK ||
        TblDropCreateLeftovers(database->Directory, tableName) != TBL_OK)
        return TBL_ERROR;
    return PlatDirFlush(database->Directory) ? TBL_OK : TBL_ERROR;
}

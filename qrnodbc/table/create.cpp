// Creating a table with its columns, and dropping a table.
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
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

}  // namespace

TableCursor* TblCreateTable(DatabaseInfo* database, const char* tableName)
{
    char dbfPath[TBL_MAX_PATH];
    char qrnPath[TBL_MAX_PATH];
    if (database == nullptr || !TblBuildPath(database->Directory, tableName, ".DBF", dbfPath) ||
        !TblBuildPath(database->Directory, tableName, ".QRN", qrnPath))
        return nullptr;
    if (DbfCreate(dbfPath) != DBF_OK)
        return nullptr;
    if (!QrnCreate(qrnPath, 1)) {
        DbfDeleteFile(dbfPath);
        QrnDeleteFiles(qrnPath);  // the main file may have been made without its index
        return nullptr;
    }
    TableCursor* handle = static_cast<TableCursor*>(PlatAlloc(sizeof(TableCursor)));
    if (handle == nullptr) {
        DbfDeleteFile(dbfPath);
        QrnDeleteFiles(qrnPath);
        return nullptr;
    }
    strcpy(handle->TableName, tableName);
    handle->Directory = database->Directory;
    handle->BeforeFirst = 1;
    return handle;
}

int TblAddColumn(TableCursor* handle, const char* columnName, int16_t sqlType, uint32_t length, int16_t scale)
{
    char dbfPath[TBL_MAX_PATH];
    if (handle == nullptr || columnName == nullptr ||
        !TblBuildPath(handle->Directory, handle->TableName, ".DBF", dbfPath))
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
    if (DbfDeleteFile(dbfPath) != DBF_OK)
        return TBL_ERROR;
    return QrnDeleteFiles(qrnPath) ? TBL_OK : TBL_ERROR;
}

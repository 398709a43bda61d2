// Reading a table's records a run at a time, for passes over one column that need no current row.
#include "dbase/dbf.h"
#include "table/table.h"

int TblStoredTextPlace(const TableCursor* cursor, uint16_t column, TblTextPlace* place)
{
    if (column < cursor->NumVirtualColumns || column >= cursor->NumColumns || cursor->Dbf == nullptr)
        return TBL_ERROR;
    const DbfFileInfo* dbf = cursor->Dbf;
    const DbfField* field = &dbf->Fields[column - cursor->NumVirtualColumns];
    if (field->FieldType != 'C')
        return TBL_ERROR;
    place->Offset = static_cast<int32_t>(field->Data - dbf->RecordBuffer);
    place->Width = field->FieldLength;
    place->RecordLength = dbf->Header.RecordLength;
    return TBL_OK;
}

int TblReadRun(TableCursor* cursor, int32_t recNum, int32_t max, char* scratch, const char** records, int32_t* count)
{
    return DbfReadRun(cursor->Dbf, recNum, max, scratch, records, count) == DBF_OK ? TBL_OK : TBL_ERROR;
}

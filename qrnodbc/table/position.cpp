// Positioning a table cursor on a given row of both files, and the row numbers that name them.
#include "dbase/dbf.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"

int TblFetchRow(TableCursor* cursor, int32_t recNum)
{
    int result = DbfGoToRecord(cursor->Dbf, recNum);
    if (result == DBF_OK && TblIsDeleteNoted(cursor, recNum)) {
        cursor->BeforeFirst = 1;  // deleted, though not marked yet: no current row
        return TBL_END;
    }
    if (result == DBF_NO_RECORD)
        return TBL_END;
    if (result != DBF_OK)
        return TBL_ERROR;
    cursor->Geometry->CurrentRecNum = recNum;
    cursor->BeforeFirst = 0;
    return TBL_OK;
}

int32_t TblCurrentRow(const TableCursor* cursor)
{
    return cursor->BeforeFirst ? -1 : DbfCurrentRecordNumber(cursor->Dbf);
}

int32_t TblRowCount(const TableCursor* cursor)
{
    uint32_t count = cursor->Dbf->Header.RecordCount;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

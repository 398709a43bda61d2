// Reading and storing the values of the current row.
#include <cstring>

#include "dbase/dbf.h"
#include "convert/convert.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"
#include "table/transaction.h"

namespace {

uint16_t FieldOf(const TableCursor* cursor, uint16_t column)
{
    return static_cast<uint16_t>(column - cursor->NumVirtualColumns + 1);
}

}  // namespace

int TblGetValue(TableCursor* cursor, uint16_t column, int32_t offset, int valueType, void* output,
                int32_t outputSize, int32_t* indicator)
{
    if (column >= cursor->NumColumns)
        return TBL_ERROR;
    if (column < cursor->NumVirtualColumns) {
        double featureId = static_cast<double>(cursor->Geometry->CurrentRecNum) + 1.0;
        if (output != nullptr)
            memcpy(output, &featureId, sizeof(featureId));
        if (indicator != nullptr)
            *indicator = 8;
        return TBL_OK;
    }
    uint16_t field = FieldOf(cursor, column);
    int32_t isNull = 0;
    if (valueType == TBL_VALUE_DOUBLE) {
        if (DbfGetNumber(cursor->Dbf, field, static_cast<double*>(output), &isNull) != DBF_OK)
            return TBL_ERROR;
        if (indicator != nullptr)
            *indicator = isNull ? TBL_NULL_DATA : 8;
        return TBL_OK;
    }
    if (valueType != TBL_VALUE_TEXT)
        return TBL_ERROR;
    int result = DbfGetText(cursor->Dbf, field, offset, outputSize, static_cast<char*>(output), &isNull);
    if (result != DBF_OK && result != DBF_TRUNCATED)
        return TBL_ERROR;
    if (indicator != nullptr)
        *indicator = isNull ? TBL_NULL_DATA : cursor->Columns[column].Precision - offset;
    return result == DBF_TRUNCATED ? TBL_TRUNCATED : TBL_OK;
}

int TblSetValue(TableCursor* cursor, uint16_t column, int valueType, const void* value, int32_t length)
{
    if (column >= cursor->NumColumns)
        return TBL_ERROR;
    if (column < cursor->NumVirtualColumns)
        return TBL_OK;  // FeatureId cannot be written
    // The row's record reaches the file later; the journal must be there before.
    if (!cursor->ReadOnly && TblJoinTransaction(cursor) != TBL_OK)
        return TBL_ERROR;
    DbfFileInfo* dbf = cursor->Dbf;
    uint16_t field = FieldOf(cursor, column);
    if (length == TBL_NULL_DATA)
        return DbfPutBlank(dbf, field) == DBF_OK ? TBL_OK : TBL_ERROR;
    if (value == nullptr)
        return TBL_ERROR;

    if (valueType == TBL_VALUE_DOUBLE) {
        double number;
        memcpy(&number, value, sizeof(number));
        char type = 0;
        if (DbfGetFieldType(dbf, field, &type) != DBF_OK)
            return TBL_ERROR;
        if (type != 'C')  // N, F and L fields take the number itself; D refuses it
            return DbfPutNumber(dbf, field, number) == DBF_OK ? TBL_OK : TBL_ERROR;
        char text[NUMBER_TEXT_MAX];
        NumberToText(number, text);
        return DbfPutText(dbf, field, text, static_cast<int32_t>(strlen(text))) == DBF_OK ? TBL_OK : TBL_ERROR;
    }
    if (valueType != TBL_VALUE_TEXT)
        return TBL_ERROR;
    const char* text = static_cast<const char*>(value);
    if (length == TBL_NTS)
        length = static_cast<int32_t>(strlen(text));
    if (length < 0)
        return TBL_ERROR;
    uint16_t stored = DbfPutText(dbf, field, text, length);
    if (stored == DBF_NOT_IN_CODE_PAGE)
        return TBL_NOT_IN_CODE_PAGE;
    return stored == DBF_OK ? TBL_OK : TBL_ERROR;
}

// Reading and storing the values of the current row.
#include <cstring>

#include "dbase/dbf.h"
#include "convert/convert.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"
#include "table/transaction.h"

namespace {

// Turns a cursor column counted from 0 into a DBF field number counted from 1. With one virtual
// column, column 1 is field 1 and column 3 is field 3. Rule out virtual columns first: column 0
// would give 0 there, and with two virtual columns it would wrap to 65535.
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
        // CurrentRecNum counts from 0, so record 0 has FeatureId 1.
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
    // A truncated read has still delivered part of the text, so it goes on to set the indicator
    // and is told apart only in the return value.
    if (result != DBF_OK && result != DBF_TRUNCATED)
        return TBL_ERROR;
    // This is the column's precision less the offset, not the length of the text: precision 12 and
    // offset 5 give 7 however short the value is. Callers that need the real length have to
    // measure it.
    if (indicator != nullptr)
        *indicator = isNull ? TBL_NULL_DATA : cursor->Columns[column].Precision - offset;
    return result == DBF_TRUNCATED ? TBL_TRUNCATED : TBL_OK;
}

// Only C fields qualify. The outputs are handed to the DBF call before the type is checked, so
// ignore them after TBL_ERROR.
int TblGetStoredText(TableCursor* cursor, uint16_t column, const char** bytes, int32_t* width)
{
    if (column < cursor->NumVirtualColumns || column >= cursor->NumColumns)
        return TBL_ERROR;
    char type = 0;
    if (DbfGetStored(cursor->Dbf, FieldOf(cursor, column), bytes, width, &type) != DBF_OK || type != 'C')
        return TBL_ERROR;
    return TBL_OK;
}

namespace {

// A C field's text as TBL_VALUE_TEXT reads it whole: blanks alone are NULL, and the text ends at
// its first NUL.
void CharacterFieldText(const DbfField* entry, const char** text, int32_t* length)
{
    // The result points into the field itself and has no NUL after it, so callers must go by the
    // length. Trailing blanks count: "Mill Lane" padded with blanks in a field of 12 gives length
    // 12.
    const char* bytes = entry->Data;
    size_t width = entry->FieldLength;
    *text = bytes;
    if (DbfSkipBlanks(bytes, bytes + width) == bytes + width) {
        *length = TBL_NULL_DATA;
        return;
    }
    // Up to the first NUL, eight bytes at a time while none of them is one.
    const uint64_t ONES = 0x0101010101010101ULL;
    size_t n = 0;
    uint64_t word = 0;
    // Subtracting 1 from each byte sets the top bit of a zero byte: 0x00 gives 0xFF, and the mask
    // keeps 0x80. A byte 0x41 gives 0x40, which the mask clears, and ~word drops bytes such as
    // 0xE4 whose own top bit is set. The bound keeps the load inside the field, and memcpy allows
    // any alignment.
    while (n + 8 <= width && (memcpy(&word, bytes + n, 8), ((word - ONES) & ~word & (ONES << 7)) == 0))
        n += 8;
    // Finds the exact NUL in the eight bytes that stopped the loop above, or walks the remainder:
    // a width of 12 leaves four bytes after one full step.
    while (n < width && bytes[n] != '\0')
        ++n;
    *length = static_cast<int32_t>(n);
}

// An N or F field's display text from its digits, which mostly decide it without the double; false
// when the double has to.
bool DecimalFieldText(const DbfField* entry, char* output, int32_t* length)
{
    const char* end = entry->Data + entry->FieldLength;
    const char* number = DbfSkipBlanks(entry->Data, end);  // numbers stand right-aligned
    // A blank field is NULL and counts as answered: the result is true but output stays unwritten,
    // so callers must look at the length before the text.
    if (number == end) {
        *length = TBL_NULL_DATA;
        return true;
    }
    size_t digits = static_cast<size_t>(end - number);
    // The last argument is the number of blanks before the digits: "2.5000" in a field of 19
    // passes 13. Text too long for the buffer's margin gets the same -1 as a refusal by the
    // converter, and both send the caller to the double.
    int written = digits <= NUMBER_TEXT_MAX - 3
                      ? DecimalDisplayText(number, digits, output, static_cast<size_t>(number - entry->Data))
                      : -1;
    if (written < 0)
        return false;
    *length = written;
    return true;
}

bool IsDecimalField(const DbfField* entry)
{
    return entry->FieldType == 'N' || entry->FieldType == 'F';
}

// FeatureId's text: the current record number counted from 1, an integer.
int FeatureIdText(const TableCursor* cursor, char* output)
{
    // Widened before 1 is added, so the sum is not bound to the range of a narrower record number.
    return IntegerNumberText(static_cast<int64_t>(cursor->Geometry->CurrentRecNum) + 1, output);
}

// NumberToText of the value TBL_VALUE_DOUBLE reads.
int DoubleText(TableCursor* cursor, uint16_t column, char* output, int32_t* length)
{
    double value = 0.0;
    int32_t indicator = 0;
    // Also the range check for TblGetNumberText, which lets a column past the last one fall
    // through to here.
    int result = TblGetValue(cursor, column, 0, TBL_VALUE_DOUBLE, &value, sizeof value, &indicator);
    if (result != TBL_OK)
        return result;
    *length = indicator == TBL_NULL_DATA ? TBL_NULL_DATA : NumberToText(value, output);
    return TBL_OK;
}

}  // namespace

// Leaves *text pointing either into the field, without a NUL, or into scratch, so callers must use
// *length and not search for an end.
int TblGetText(TableCursor* cursor, uint16_t column, char* scratch, const char** text, int32_t* length)
{
    if (column >= cursor->NumVirtualColumns && column < cursor->NumColumns) {
        const DbfField* entry = DbfStoredField(cursor->Dbf, FieldOf(cursor, column));
        if (entry == nullptr)
            return TBL_ERROR;
        // Whole, as TBL_VALUE_TEXT copies it when it fits the column's precision.
        if (entry->FieldType == 'C' && entry->FieldLength <= cursor->Columns[column].Precision) {
            CharacterFieldText(entry, text, length);
            return TBL_OK;
        }
    }
    int32_t indicator = 0;
    // Asks for the text and its NUL, so scratch must hold Precision + 1 bytes. Only TBL_OK passes:
    // a truncated read ends as TBL_ERROR. The length comes from strlen because the indicator
    // reflects the precision, not the text.
    if (column < cursor->NumColumns &&
        TblGetValue(cursor, column, 0, TBL_VALUE_TEXT, scratch, cursor->Columns[column].Precision + 1, &indicator) ==
            TBL_OK) {
        *text = scratch;
        *length = indicator == TBL_NULL_DATA ? TBL_NULL_DATA : static_cast<int32_t>(strlen(scratch));
        return TBL_OK;
    }
    return TBL_ERROR;
}

// Tries the cheapest source first: the record number for FeatureId, then the stored digits, then
// the double for whatever the digits could not decide.
int TblGetNumberText(TableCursor* cursor, uint16_t column, char* output, int32_t* length)
{
    if (column < cursor->NumVirtualColumns) {
        *length = FeatureIdText(cursor, output);
        return TBL_OK;
    }
    if (column < cursor->NumColumns) {
        const DbfField* entry = DbfStoredField(cursor->Dbf, FieldOf(cursor, column));
        if (entry == nullptr)
            return TBL_ERROR;
        if (IsDecimalField(entry) && DecimalFieldText(entry, output, length))
            return TBL_OK;
    }
    return DoubleText(cursor, column, output, length);
}

static_assert(int(NUMBER_TEXT_MAX) >= int(TBL_TEXT_SCRATCH), "the number text buffer serves TblGetText too");

// Looks the column up once so that reading many rows need not repeat it. An unknown column is not
// reported here: it gets SqlType 0, which both TblReadText and TblCopyText refuse.
void TblPrepareText(TableCursor* cursor, uint16_t column, TblTextColumn* prepared)
{
    prepared->Cursor = cursor;
    prepared->Column = column;
    bool known = column < cursor->NumColumns;
    // Field 0 means no DBF field stands behind the column, because it is virtual or unknown; real
    // fields start at 1.
    prepared->Field = known && column >= cursor->NumVirtualColumns ? FieldOf(cursor, column) : 0;
    prepared->SqlType = known ? cursor->Columns[column].SqlType : 0;
    prepared->Precision = known ? cursor->Columns[column].Precision : 0;
    // Remembered so that TblCopyText can notice when the cursor's field array is no longer the one
    // prepared, and decline.
    prepared->Fields = cursor->Dbf != nullptr ? cursor->Dbf->Fields : nullptr;
}

int TblReadText(const TblTextColumn* prepared, char* buffer, const char** text, int32_t* length)
{
    TableCursor* cursor = prepared->Cursor;
    if (prepared->Field != 0) {
        // The common fields in place; every read below fails where this does.
        const DbfField* entry = DbfStoredField(cursor->Dbf, prepared->Field);
        if (entry == nullptr)
            return TBL_ERROR;
        switch (prepared->SqlType) {
        case SQL_CHAR:
            if (entry->FieldType == 'C' && entry->FieldLength <= prepared->Precision) {
                CharacterFieldText(entry, text, length);
                return TBL_OK;
            }
            break;
        case SQL_BIT:
            if (entry->FieldType == 'L' && entry->FieldLength >= 1) {
                int truth = DbfLogicalValue(entry->Data[0]);
                // DbfLogicalValue's -2 is an error and -1 is NULL; 1 reads as "1" and the rest as
                // "0". For NULL the text is still set to "0", so the length decides.
                if (truth == -2)
                    return TBL_ERROR;
                *text = truth == 1 ? "1" : "0";
                *length = truth == -1 ? TBL_NULL_DATA : 1;
                return TBL_OK;
            }
            break;
        default:
            if (IsDecimalField(entry) && DecimalFieldText(entry, buffer, length)) {
                *text = buffer;
                return TBL_OK;
            }
            break;
        }
    }
    // Reached by columns without a field and by fields whose stored type, width or digits did not
    // suit the direct read above.
    switch (prepared->SqlType) {
    case 0:
        return TBL_ERROR;
    case SQL_CHAR:
        return TblGetText(cursor, prepared->Column, buffer, text, length);
    case SQL_BIT: {
        double truth = 0.0;
        int32_t indicator = 0;
        if (TblGetValue(cursor, prepared->Column, 0, TBL_VALUE_DOUBLE, &truth, sizeof truth, &indicator) != TBL_OK)
            return TBL_ERROR;
        *text = truth != 0.0 ? "1" : "0";
        *length = indicator == TBL_NULL_DATA ? TBL_NULL_DATA : 1;
        return TBL_OK;
    }
    default:
        // FeatureId and the numbers.
        *text = buffer;
        return TblGetNumberText(cursor, prepared->Column, buffer, length);
    }
}

// False does not say why: the value may need TblReadText, out may be too small, or the read may
// have failed. *length is not set then.
bool TblCopyText(const TblTextColumn* prepared, char* out, int64_t outMax, int32_t* length)
{
    // A number's text goes straight into out when out holds its longest, as the writers write
    // only the text and its NUL (and a decimal nothing when it declines); else through buffer.
    enum { INTEGER_TEXT_MAX = 24 };  // IntegerNumberText of any int64_t, with its NUL
    TableCursor* cursor = prepared->Cursor;
    char buffer[NUMBER_TEXT_MAX];
    const char* text = buffer;
    int32_t n = 0;
    if (prepared->Field == 0) {
        // Only FeatureId passes; an unknown column also has Field 0 but fails on its SqlType.
        if (prepared->SqlType != SQL_DOUBLE || prepared->Column >= cursor->NumVirtualColumns)
            return false;
        // The longest int64_t, -9223372036854775808, takes 20 characters and a NUL, so 24 bytes
        // suffice.
        if (outMax >= INTEGER_TEXT_MAX) {
            *length = FeatureIdText(cursor, out);
            return true;
        }
        n = FeatureIdText(cursor, buffer);
    } else {
        // The cases TblReadText answers in place, read as it reads them.
        const DbfFileInfo* dbf = cursor->Dbf;
        // These checks must come before the line below, which indexes the remembered array
        // directly. Fields count from 1 and the array from 0, so field 3 is entry 2.
        if (dbf == nullptr || dbf->Fields != prepared->Fields || DbfCheckValueAccess(dbf, prepared->Field) != DBF_OK)
            return false;
        const DbfField* entry = prepared->Fields + (prepared->Field - 1);
        switch (prepared->SqlType) {
        case SQL_CHAR:
            if (entry->FieldType != 'C' || entry->FieldLength > prepared->Precision)
                return false;
            CharacterFieldText(entry, &text, &n);
            break;
        case SQL_BIT: {
            if (entry->FieldType != 'L' || entry->FieldLength < 1)
                return false;
            int truth = DbfLogicalValue(entry->Data[0]);
            if (truth == -2)
                return false;
            text = truth == 1 ? "1" : "0";
            n = truth == -1 ? TBL_NULL_DATA : 1;
            break;
        }
        default:
            if (!IsDecimalField(entry))
                return false;
            if (outMax >= DECIMAL_TEXT_MAX) {
                if (!DecimalFieldText(entry, out, &n))
                    return false;
                // DecimalFieldText writes nothing for NULL, so the empty text is put in here.
                if (n == TBL_NULL_DATA)
                    out[0] = '\0';
                *length = n;
                return true;
            }
            if (!DecimalFieldText(entry, buffer, &n))
                return false;
            break;
        }
    }
    // Equality fails too, since the NUL needs a byte: 12 characters need an outMax of 13.
    if (n >= outMax)
        return false;
    if (n == TBL_NULL_DATA) {
        out[0] = '\0';
    } else {
        ConvertCopyBytes(out, text, static_cast<size_t>(n));
        out[n] = '\0';
    }
    *length = n;
    return true;
}

int TblSetValue(TableCursor* cursor, uint16_t column, int valueType, const void* value, int32_t length)
{
    if (column >= cursor->NumColumns)
        return TBL_ERROR;
    // Answered before the join below, so a write to FeatureId alone does not bring the table into
    // the transaction.
    if (column < cursor->NumVirtualColumns)
        return TBL_OK;  // FeatureId cannot be written
    // The row's record reaches the file later; the journal must be there before.
    if (!cursor->ReadOnly && TblJoinTransaction(cursor) != TBL_OK)
        return TBL_ERROR;
    DbfFileInfo* dbf = cursor->Dbf;
    uint16_t field = FieldOf(cursor, column);
    // Tested before value and valueType, so a NULL may come with a null pointer and any type.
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
        // A C field cannot take the double, so it stores the number's display text.
        char text[NUMBER_TEXT_MAX];
        NumberToText(number, text);
        return DbfPutText(dbf, field, text, static_cast<int32_t>(strlen(text))) == DBF_OK ? TBL_OK : TBL_ERROR;
    }
    if (valueType != TBL_VALUE_TEXT)
        return TBL_ERROR;
    const char* text = static_cast<const char*>(value);
    // TBL_NTS must be replaced before the sign test, which then refuses any other negative length.
    if (length == TBL_NTS)
        length = static_cast<int32_t>(strlen(text));
    if (length < 0)
        return TBL_ERROR;
    uint16_t stored = DbfPutText(dbf, field, text, length);
    // Kept apart from TBL_ERROR so that the caller can tell text the code page cannot hold from a
    // failed write.
    if (stored == DBF_NOT_IN_CODE_PAGE)
        return TBL_NOT_IN_CODE_PAGE;
    return stored == DBF_OK ? TBL_OK : TBL_ERROR;
}

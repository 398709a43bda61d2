// Results of the ODBC 3 library: SQLDescribeColW and SQLColAttributeW with the wide text types and the
// ODBC 3 fields, SQLBindCol, SQLGetData with SQL_C_WCHAR, and SQLFetch/SQLFetchScroll over the rowset
// fetch.
#include <cstdio>
#include <cstring>

#include "convert/wide.h"
#include "info/typeinfo.h"
#include "odbc3/catalog.h"
#include "odbc3/odbc3.h"
#include "platform/platform.h"

namespace {

// Size of the local text buffers that receive a column's attributes. BaseAttribute hands this size
// to the driver whatever buffer it gets, so a buffer passed to it must hold at least this many
// bytes.
enum { ATTRIBUTE_TEXT_MAX = 512 };

// Knows the narrow type codes alone, so it must be given the type from BaseType. A type that has
// been through Odbc3WideType would no longer be recognised as text.
bool IsTextType(SQLLEN type) { return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR; }

bool IsNumericType(SQLLEN type) {
    switch (type) {
        case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_FLOAT: case SQL_REAL:
        case SQL_DOUBLE: case SQL_TINYINT: case SQL_BIGINT:
            return true;
        default:
            return false;
    }
}

// An ODBC 2 attribute (SQL_COLUMN_*) of a column: from the catalog shape or the driver's description.
int BaseAttribute(Statement* stmt, uint16_t icol, unsigned code, char* text, SQLLEN* number) {
    // The text starts out empty, so a numeric attribute leaves a readable empty string behind.
    // Success with information counts as a failure here: the statement's code is returned instead
    // of ERR_NONE.
    SQLSMALLINT textLength = 0;
    text[0] = '\0';
    const ResultColumnTable* table = Odbc3ShapeColumns(stmt);
    if (table != nullptr) return DrvDescribeFixed(table, icol, code, text, ATTRIBUTE_TEXT_MAX, &textLength, number);
    SQLRETURN rc = DrvColumnAttribute(stmt, icol, code, text, ATTRIBUTE_TEXT_MAX, &textLength, number);
    return rc == SQL_SUCCESS ? int(ERR_NONE) : stmt->ErrorCode;
}

// The driver's SQL type of a column, before the wide types replace the text types.
int BaseType(Statement* stmt, uint16_t icol, SQLLEN* type) {
    // The type is a number, but BaseAttribute clears its text argument in every case and so needs
    // a real buffer.
    char text[ATTRIBUTE_TEXT_MAX];
    return BaseAttribute(stmt, icol, SQL_COLUMN_TYPE, text, type);
}

// A value as UTF-8 text or a C type the driver converts to: the catalog shapes' columns or the driver's.
int NarrowValue(Statement* stmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value, SQLLEN valueMax,
                SQLLEN* length) {
    // Catalog results have their own reader, which already returns an ERR_ code. The driver's
    // return value is brought to the same form, so a cut value arrives as the statement's
    // ErrorCode, which WholeText compares with ERR_TRUNCATED.
    if (Odbc3ShapeColumns(stmt) != nullptr) return Odbc3CatalogValue(stmt, icol, cType, value, valueMax, length);
    SQLRETURN rc = DrvGetData(stmt, icol, cType, value, valueMax, length);
    return rc == SQL_SUCCESS ? int(ERR_NONE) : stmt->ErrorCode;
}

// The whole value of a column as UTF-8 from its start, in *text (the caller's buffer or a block
// of its own, which the caller frees when it differs from `buffer`).
int WholeText(Statement* stmt, SQLUSMALLINT icol, char* buffer, SQLLEN bufferMax, char** text, SQLLEN* length) {
    *text = buffer;
    // Reads continue from the statement's piecewise position, so it is set to the start of the
    // column first. The position is left changed on return, and the caller must put back its own.
    stmt->GetDataColumn = icol;
    stmt->GetDataOffset = 0;
    int code = NarrowValue(stmt, icol, SQL_C_CHAR, buffer, bufferMax, length);
    if (code != ERR_TRUNCATED) return code;
    // A cut read reports the full length without the terminator, because it began at the start. A
    // text of 3000 bytes overflows a buffer of 1024, reports 3000 and gets a block of 3001.
    SQLLEN needed = *length + 1;
    char* block = static_cast<char*>(PlatAlloc(size_t(needed)));
    if (block == nullptr) return ERR_MEMORY;
    // The first read returned a piece, so the position goes back to the start. Otherwise the block
    // would receive only the rest of the text.
    stmt->GetDataColumn = icol;
    stmt->GetDataOffset = 0;
    code = NarrowValue(stmt, icol, SQL_C_CHAR, block, needed, length);
    *text = block;
    // The block is handed over even when the second read failed, so the caller's test of text
    // against buffer frees it on that path too. When the allocation fails, *text is still the
    // caller's buffer.
    return code;
}

// A value read from its start into a UTF-16 buffer in one go, when it fits: its UTF-8 form lands in
// the upper half of the buffer and widens forward into the lower half, each character read before
// its units are written, which then never reach bytes not yet read (a text of at most half the
// buffer has no more units than bytes). false when the value needs the general way: it did not
// fit, or reading it failed (the general way reads it again and reports why); the piecewise
// position is then as it was.
bool WideInPlace(Statement* stmt, SQLUSMALLINT icol, SQLPOINTER value, SQLLEN valueMax, SQLLEN* length) {
    // Kept so that a failed attempt can put the position back, since the read below moves it.
    uint16_t column = stmt->GetDataColumn;
    SQLLEN offset = stmt->GetDataOffset;
    // With valueMax 20, the text may take bytes 10 to 19, which is 9 bytes and a terminator.
    // "hello" lands in bytes 10 to 14, widens into bytes 0 to 9, and its terminator overwrites
    // bytes 10 and 11, which have been read by then. The reported length is 10.
    SQLLEN half = valueMax / 2;
    char* narrow = static_cast<char*>(value) + half;
    SQLLEN textLength = 0;
    stmt->GetDataColumn = icol;
    stmt->GetDataOffset = 0;
    int code = NarrowValue(stmt, icol, SQL_C_CHAR, narrow, valueMax - half, &textLength);
    uint16_t* out = static_cast<uint16_t*>(value);
    // Counted in UTF-16 units, less one for the terminator. An odd valueMax makes the upper part a
    // byte longer than the lower: of 9 bytes it gets 5, enough for 4 characters, while room is 3.
    // The check of total against room catches that case.
    int64_t room = valueMax / 2 - 1;
    int64_t total = 0;
    if (code == ERR_NONE && textLength != SQL_NULL_DATA) total = Utf8ToWide(narrow, textLength, out, room);
    if (code != ERR_NONE || total > room) {
        stmt->GetDataColumn = column;
        stmt->GetDataOffset = offset;
        return false;
    }
    // From here the value counts as returned. The position moves to its end in units, the measure
    // WideValue uses, so a further SQL_C_WCHAR read of the same column finds nothing left.
    stmt->GetDataColumn = icol;
    if (textLength == SQL_NULL_DATA) {
        out[0] = 0;
        stmt->GetDataOffset = 0;
        if (length != nullptr) *length = SQL_NULL_DATA;
        return true;
    }
    out[total] = 0;
    stmt->GetDataOffset = static_cast<SQLLEN>(total);
    if (length != nullptr) *length = static_cast<SQLLEN>(total * 2);
    return true;
}

// SQL_C_WCHAR: the value in UTF-16, returned piece by piece from the units already returned.
// GetDataOffset counts those units while the column stays the one retrieved.
int WideValue(Statement* stmt, SQLUSMALLINT icol, SQLPOINTER value, SQLLEN valueMax, SQLLEN* length) {
    // Another column, or a position that was reset, starts the value from its first unit. The
    // in-place attempt is made only at the start, because it cannot deliver a later piece, and
    // only with 4 bytes or more, which is one unit and the terminator.
    bool sameColumn = stmt->GetDataColumn == icol;
    SQLLEN done = sameColumn ? stmt->GetDataOffset : 0;
    if (done == 0 && value != nullptr && valueMax >= 4 && WideInPlace(stmt, icol, value, valueMax, length))
        return ERR_NONE;
    char buffer[1024];
    char* text = nullptr;
    SQLLEN textLength = 0;
    // Every piece reads and converts the whole value again, since only the count of units returned
    // is kept between calls. The position is then set to `done`, because WholeText has overwritten
    // it.
    int code = WholeText(stmt, icol, buffer, sizeof buffer, &text, &textLength);
    stmt->GetDataColumn = icol;
    stmt->GetDataOffset = done;
    // A null value reports SQL_NULL_DATA and leaves an empty string when the buffer has room for
    // the terminator. The offset stays as it was, so asking again gives the same answer.
    if (code == ERR_NONE && textLength == SQL_NULL_DATA) {
        if (length != nullptr) *length = SQL_NULL_DATA;
        if (value != nullptr && valueMax >= 2) static_cast<uint16_t*>(value)[0] = 0;
    } else if (code == ERR_NONE && done == 0 && value != nullptr && textLength <= valueMax / 2 - 1) {
        // A value that fits for certain (it has no more units than bytes) goes straight in.
        uint16_t* out = static_cast<uint16_t*>(value);
        // Reached, for example, by an empty text with a buffer of 2 or 3 bytes, which is too small
        // for the in-place attempt but holds the terminator.
        int64_t total = Utf8ToWide(text, textLength, out, textLength);
        out[total] = 0;
        if (length != nullptr) *length = static_cast<SQLLEN>(total * 2);
        stmt->GetDataOffset = static_cast<SQLLEN>(total);
    } else if (code == ERR_NONE) {
        // With no output buffer the conversion only counts the units, which sizes the array below
        // and tells whether anything is left.
        int64_t total = Utf8ToWide(text, textLength, nullptr, 0);
        // A value of 10 units read into 8 bytes has room for 3 units a call. The calls return 3,
        // 3, 3 and 1 units and report 20, 14, 8 and 2 bytes as the length. A fifth call finds done
        // equal to total and ends here.
        if (sameColumn && done > 0 && done >= total) {
            code = ERR_NO_DATA;
        } else {
            // Values of a few hundred characters, which every column holds, convert on the stack.
            uint16_t stackUnits[1024];
            // The stack array serves up to 1023 units; longer values get a block, which is freed
            // below once the piece is copied.
            uint16_t* units = total < 1024 ? stackUnits
                                           : static_cast<uint16_t*>(PlatAlloc(size_t(total + 1) * sizeof(uint16_t)));
            if (units == nullptr) {
                code = ERR_MEMORY;
            } else {
                Utf8ToWide(text, textLength, units, total);
                int64_t remaining = total - done;
                // A null value, or a buffer below 2 bytes, gives -1: nothing is written, not even
                // a terminator, but the length is still reported. That lets a caller ask for the
                // size first, since the offset does not move either. A buffer of 2 bytes gives 0
                // and receives the terminator alone.
                int64_t room = value != nullptr ? valueMax / 2 - 1 : -1;
                int64_t taken = room < 0 ? 0 : (remaining < room ? remaining : room);
                // Whole characters: a high surrogate whose partner does not fit waits for the next piece.
                if (taken > 0 && taken < remaining && units[done + taken - 1] >= 0xD800 &&
                    units[done + taken - 1] <= 0xDBFF)
                    --taken;
                if (room >= 0) {
                    uint16_t* out = static_cast<uint16_t*>(value);
                    if (taken > 0) std::memcpy(out, units + done, size_t(taken) * sizeof(uint16_t));
                    out[taken] = 0;
                }
                // The length is what was left before this call, in bytes and without the
                // terminator, not the size of the piece just copied.
                if (length != nullptr) *length = static_cast<SQLLEN>(remaining * 2);
                stmt->GetDataOffset = static_cast<SQLLEN>(done + taken);
                code = taken < remaining ? ERR_TRUNCATED : ERR_NONE;
                if (units != stackUnits) PlatFree(units);
            }
        }
    }
    // Reached on every path after the read, including a failed one, so WholeText's own block is
    // released here and nowhere else.
    if (text != buffer && text != nullptr) PlatFree(text);
    return code;
}


// The C types an application may name for a result column.
bool IsCType(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_CHAR: case SQL_C_WCHAR: case SQL_C_DEFAULT: case SQL_C_BIT: case SQL_C_TINYINT:
        case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT:
        case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_SBIGINT: case SQL_C_UBIGINT:
        case SQL_C_FLOAT: case SQL_C_DOUBLE: case SQL_C_NUMERIC: case SQL_C_BINARY: case SQL_C_GUID:
        case SQL_C_DATE: case SQL_C_TIME: case SQL_C_TIMESTAMP: case SQL_C_TYPE_DATE: case SQL_C_TYPE_TIME:
        case SQL_C_TYPE_TIMESTAMP:
            return true;
        default:
            // The interval types have consecutive codes, so one range covers them all.
            return cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
    }
}

}  // namespace

// The distance in bytes between two elements of a column-wise array, for result columns and for
// parameters. Types of fixed size ignore valueMax, as applications may bind them with a length of
// 0. Character and binary elements are as wide as the bound buffer: element 3 of SQL_C_CHAR with
// valueMax 20 starts at byte 60, that of SQL_C_LONG at byte 12.
SQLLEN Odbc3ElementSize(SQLSMALLINT cType, SQLLEN valueMax) {
    switch (cType) {
        case SQL_C_BIT: case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: return 1;
        case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: return 2;
        case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_FLOAT: return 4;
        case SQL_C_DOUBLE: case SQL_C_SBIGINT: case SQL_C_UBIGINT: return 8;
        case SQL_C_TYPE_DATE: case SQL_C_TYPE_TIME: case SQL_C_DATE: case SQL_C_TIME: return 6;
        case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: return 16;
        default: return valueMax;
    }
}

// The count belongs to the whole result, so the driver is asked about column 0. On failure *count
// is left untouched, which is why callers set it to 0 beforehand.
int Odbc3ColumnCount(Statement* stmt, SQLSMALLINT* count) {
    const ResultColumnTable* table = Odbc3ShapeColumns(stmt);
    if (table != nullptr) {
        *count = table->Count;
        return ERR_NONE;
    }
    SQLLEN number = 0;
    SQLRETURN rc = DrvColumnAttribute(stmt, 0, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &number);
    if (rc != SQL_SUCCESS) return stmt->ErrorCode;
    *count = static_cast<SQLSMALLINT>(number);
    return ERR_NONE;
}

// Shared by SQLDescribeColW and SQLColAttributeW. The answer is in `text` when *isText is set and
// in *number otherwise. The text is UTF-8 and is widened by the caller; `text` must be a real
// buffer of at least one byte, since it is cleared at once.
int Odbc3ColumnAttribute(Statement* stmt, SQLUSMALLINT icol, SQLUSMALLINT field, char* text, int textMax,
                         SQLLEN* number, bool* isText) {
    *isText = false;
    *number = 0;
    text[0] = '\0';
    // Answered before the column number is checked, because the count does not depend on a column.
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
        SQLSMALLINT count = 0;
        int code = Odbc3ColumnCount(stmt, &count);
        *number = count;
        return code;
    }
    SQLSMALLINT count = 0;
    int code = Odbc3ColumnCount(stmt, &count);
    if (code != ERR_NONE) return code;
    // Columns are numbered from 1, so this turns away column 0 and anything past the last column
    // before the driver is asked.
    if (icol < 1 || icol > count) return ERR3_DESCRIPTOR_INDEX;
    char base[ATTRIBUTE_TEXT_MAX];
    SQLLEN type = 0;
    code = BaseType(stmt, icol, &type);
    if (code != ERR_NONE) return code;
    // Goes through `base`, which has the size BaseAttribute expects, and copies into `text` cut to
    // textMax. Whatever the driver left in *number is cleared, as it means nothing for a text
    // field.
    auto textOf = [&](unsigned baseCode) {
        *isText = true;
        int rc = BaseAttribute(stmt, icol, baseCode, base, number);
        *number = 0;
        std::snprintf(text, size_t(textMax), "%s", base);
        return rc;
    };
    auto numberOf = [&](unsigned baseCode) { return BaseAttribute(stmt, icol, baseCode, base, number); };
    switch (field) {
        // ODBC 3 tells these names apart, but the driver knows one name for a column, so all of
        // them give that one.
        case SQL_COLUMN_NAME:
        case SQL_DESC_NAME:
        case SQL_DESC_LABEL:
        case SQL_DESC_BASE_COLUMN_NAME:
            return textOf(SQL_COLUMN_NAME);
        case SQL_DESC_TABLE_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
            return textOf(SQL_COLUMN_TABLE_NAME);
        // Answered with an empty text, which still counts as text and not as the number 0.
        case SQL_DESC_SCHEMA_NAME:
        case SQL_DESC_CATALOG_NAME:
            *isText = true;
            return ERR_NONE;
        case SQL_DESC_TYPE_NAME:
        case SQL_DESC_LOCAL_TYPE_NAME:
            return textOf(SQL_COLUMN_TYPE_NAME);
        case SQL_DESC_LITERAL_PREFIX:
        case SQL_DESC_LITERAL_SUFFIX: {
            // The type name is fetched into `text` only to find its row in the type table, and the
            // prefix or suffix then overwrites it. The lookup must therefore come before the
            // second print. A type without a row or an affix gives an empty text.
            code = textOf(SQL_COLUMN_TYPE_NAME);
            const TypeInfoRow* row = TypeInfoByName(text);
            const char* affix = row == nullptr ? nullptr : field == SQL_DESC_LITERAL_PREFIX ? row->Prefix : row->Suffix;
            std::snprintf(text, size_t(textMax), "%s", affix != nullptr ? affix : "");
            return code;
        }
        case SQL_DESC_UNNAMED:
            // Worked out from the name, so the text result is turned back into a number: the flag
            // is cleared and the name removed.
            code = textOf(SQL_COLUMN_NAME);
            *isText = false;
            *number = text[0] == '\0' ? SQL_UNNAMED : SQL_NAMED;
            text[0] = '\0';
            return code;
        case SQL_COLUMN_TYPE:  // also SQL_DESC_CONCISE_TYPE
        case SQL_DESC_TYPE:
            *number = Odbc3WideType(static_cast<int16_t>(type));
            return ERR_NONE;
        case SQL_COLUMN_LENGTH:
        case SQL_DESC_OCTET_LENGTH:
            // Text travels as UTF-16: two bytes a character.
            if (IsTextType(type)) {
                // A text column of precision 20 reports 40 bytes. The precision fields below stay
                // in characters and report 20 for the same column.
                code = numberOf(SQL_COLUMN_PRECISION);
                *number *= 2;
                return code;
            }
            return numberOf(SQL_COLUMN_LENGTH);
        case SQL_COLUMN_PRECISION:
        case SQL_DESC_LENGTH:
        case SQL_DESC_PRECISION:
            return numberOf(SQL_COLUMN_PRECISION);
        case SQL_COLUMN_SCALE:
        case SQL_DESC_SCALE:
            return numberOf(SQL_COLUMN_SCALE);
        case SQL_COLUMN_NULLABLE:
        case SQL_DESC_NULLABLE:
            return numberOf(SQL_COLUMN_NULLABLE);
        case SQL_DESC_NUM_PREC_RADIX:
            *number = IsNumericType(type) ? 10 : 0;
            return ERR_NONE;
        case SQL_COLUMN_UNSIGNED:  // also SQL_DESC_UNSIGNED: numbers are signed, other types unsigned
            *number = IsNumericType(type) ? SQL_FALSE : SQL_TRUE;
            return ERR_NONE;
        // These fields have the same codes in ODBC 2 and ODBC 3, so the field goes to the driver
        // as it is.
        case SQL_COLUMN_DISPLAY_SIZE:
        case SQL_COLUMN_MONEY:
        case SQL_COLUMN_UPDATABLE:
        case SQL_COLUMN_AUTO_INCREMENT:
        case SQL_COLUMN_CASE_SENSITIVE:
        case SQL_COLUMN_SEARCHABLE:
            return numberOf(field);
        default:
            return ERR_DESCRIPTOR_TYPE;
    }
}

// Serves both SQLGetData and the transfer of bound columns, which share the piecewise position in
// GetDataColumn and GetDataOffset. The checks of type and buffer length are left to the callers.
SQLRETURN Odbc3GetData(Statement* stmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value, SQLLEN valueMax,
                       SQLLEN* length) {
    stmt->ErrorCode = ERR_NONE;
    // There must be a result, and the cursor must be on a row: before the first fetch or without a
    // result this is a cursor state error.
    if (stmt->ResultKind == RESULT_NONE || stmt->RowNumber < 0) return Stmt3Result(stmt, ERR_CURSOR_STATE);
    if (icol == 0) return Stmt3Result(stmt, ERR3_DESCRIPTOR_INDEX);
    if (cType == SQL_C_DEFAULT) {
        // Text columns are described as the wide types, whose default C type is SQL_C_WCHAR.
        SQLLEN type = 0;
        // When the type cannot be found, the default C type is kept and the read below decides the
        // outcome.
        if (BaseType(stmt, icol, &type) == ERR_NONE && IsTextType(type)) cType = SQL_C_WCHAR;
    }
    int code;
    if (cType == SQL_C_WCHAR) {
        code = WideValue(stmt, icol, value, valueMax, length);
    } else if (cType == SQL_C_CHAR) {
        // Text already returned to its end: ODBC 3 answers SQL_NO_DATA rather than an empty piece.
        bool continuing = stmt->GetDataColumn == icol && stmt->GetDataOffset > 0;
        // `continuing` was taken before this read because the read moves the position. The length
        // goes into a local first, so that *length stays untouched when the answer is SQL_NO_DATA.
        // An empty value read for the first time is not a continuation and still succeeds with
        // length 0.
        SQLLEN remaining = 0;
        code = NarrowValue(stmt, icol, cType, value, valueMax, &remaining);
        if (code == ERR_NONE && continuing && remaining == 0) code = ERR_NO_DATA;
        else if (length != nullptr) *length = remaining;
    } else {
        code = NarrowValue(stmt, icol, cType, value, valueMax, length);
    }
    if (code == ERR_NO_DATA) return SQL_NO_DATA;
    return Stmt3Result(stmt, code);
}

// Copies the current row into element `row`, counted from 0, of every bound column's arrays. The
// result is ERR_NONE, the code of the last warning, such as a truncation, or the code of the first
// column that failed, which ends the transfer.
int Odbc3TransferRow(Statement* stmt, SQLULEN row) {
    const StatementAttributes& a = stmt->Attributes;
    // Read through the pointer for each row, so the application can move all its buffers by
    // changing one number without binding again.
    SQLLEN offset = a.RowBindOffsetPtr != nullptr ? *a.RowBindOffsetPtr : 0;
    int warning = ERR_NONE;
    bool select = stmt->ResultKind == RESULT_SELECT && Odbc3ShapeColumns(stmt) == nullptr;
    for (BoundColumn* b = stmt->BoundColumns; b != nullptr; b = b->Next) {
        // Bound by column, values and lengths are separate arrays with their own steps. Bound by
        // row, both step by the size of the application's row structure: with RowBindType 48, row
        // 2 lies 96 bytes on for the value and the length alike.
        SQLLEN valueStep = a.RowBindType == SQL_BIND_BY_COLUMN ? Odbc3ElementSize(b->CType, b->ValueMax)
                                                               : static_cast<SQLLEN>(a.RowBindType);
        SQLLEN lengthStep = a.RowBindType == SQL_BIND_BY_COLUMN ? SQLLEN(sizeof(SQLLEN))
                                                                : static_cast<SQLLEN>(a.RowBindType);
        char* value = b->Value == nullptr ? nullptr : static_cast<char*>(b->Value) + offset + SQLLEN(row) * valueStep;
        // The offset and the steps are in bytes, hence the detour through char*. A null pointer
        // stays null, so an absent length is not mistaken for an address once the offset is added.
        SQLLEN* length = b->Length == nullptr
                             ? nullptr
                             : reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(b->Length) + offset +
                                                         SQLLEN(row) * lengthStep);
        // A SELECT's text value that fits goes straight into its UTF-16 buffer.
        if (select && b->CType == SQL_C_WCHAR && value != nullptr && b->ValueMax >= 4 &&
            WideInPlace(stmt, b->Column, value, b->ValueMax, length))
            continue;
        // Also the way for text that did not fit in place: that attempt restored the position, so
        // the value is read again from the start and its truncation is reported. A warning does
        // not stop the remaining columns.
        SQLRETURN rc = Odbc3GetData(stmt, b->Column, b->CType, value, b->ValueMax, length);
        if (rc == SQL_SUCCESS_WITH_INFO) warning = stmt->ErrorCode;
        else if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) return stmt->ErrorCode;
    }
    // SQLGetData after the fetch starts each column afresh.
    stmt->GetDataColumn = 0;
    // The next row depends on this as well. With a single bound column the number would match
    // again, and an offset of 5 left from this row would make WideValue skip the first 5 units of
    // the next.
    stmt->GetDataOffset = 0;
    return warning;
}

extern "C" {

// Gathers the description through one Odbc3ColumnAttribute call per item and stops at the first
// failure, so items before it are already stored. Each output pointer may be null.
SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLWCHAR* ColumnName,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                  SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits, SQLSMALLINT* Nullable) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (BufferLength < 0) return Stmt3Result(stmt, ERR3_BUFFER_LENGTH);
    char text[ATTRIBUTE_TEXT_MAX];
    SQLLEN number = 0;
    bool isText = false;
    int code = Odbc3ColumnAttribute(stmt, ColumnNumber, SQL_DESC_CONCISE_TYPE, text, sizeof text, &number, &isText);
    if (code == ERR_NONE && DataType != nullptr) *DataType = static_cast<SQLSMALLINT>(number);
    if (code == ERR_NONE)
        code = Odbc3ColumnAttribute(stmt, ColumnNumber, SQL_COLUMN_PRECISION, text, sizeof text, &number, &isText);
    if (code == ERR_NONE && ColumnSize != nullptr) *ColumnSize = static_cast<SQLULEN>(number);
    if (code == ERR_NONE)
        code = Odbc3ColumnAttribute(stmt, ColumnNumber, SQL_COLUMN_SCALE, text, sizeof text, &number, &isText);
    if (code == ERR_NONE && DecimalDigits != nullptr) *DecimalDigits = static_cast<SQLSMALLINT>(number);
    if (code == ERR_NONE)
        code = Odbc3ColumnAttribute(stmt, ColumnNumber, SQL_COLUMN_NULLABLE, text, sizeof text, &number, &isText);
    if (code == ERR_NONE && Nullable != nullptr) *Nullable = static_cast<SQLSMALLINT>(number);
    if (code == ERR_NONE)
        code = Odbc3ColumnAttribute(stmt, ColumnNumber, SQL_DESC_NAME, text, sizeof text, &number, &isText);
    // The name comes last because it is the one item that can be cut to the caller's buffer; by
    // then the other items have been stored. BufferLength and NameLength count characters here,
    // where SQLColAttributeW counts bytes.
    if (code == ERR_NONE) code = ReturnWideChars(ColumnName, BufferLength, NameLength, text);
    return Stmt3Result(stmt, code);
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLUSMALLINT FieldIdentifier,
                                   SQLPOINTER CharacterAttribute, SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                   SQLLEN* NumericAttribute) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    char text[ATTRIBUTE_TEXT_MAX];
    SQLLEN number = 0;
    bool isText = false;
    int code = Odbc3ColumnAttribute(stmt, ColumnNumber, FieldIdentifier, text, sizeof text, &number, &isText);
    if (code != ERR_NONE) return Stmt3Result(stmt, code);
    // A numeric field leaves the text buffer and StringLength alone.
    if (!isText) {
        if (NumericAttribute != nullptr) *NumericAttribute = number;
        return SQL_SUCCESS;
    }
    // Checked only for text fields, since applications may pass one of the negative SQL_IS_ codes
    // as the length with a numeric field.
    if (BufferLength < 0 && CharacterAttribute != nullptr) return Stmt3Result(stmt, ERR3_BUFFER_LENGTH);
    SQLLEN bytes = 0;
    code = ReturnWideBytes(CharacterAttribute, BufferLength, &bytes, text);
    // Stored before the result is returned, so a cut text also reports its length.
    if (StringLength != nullptr) *StringLength = static_cast<SQLSMALLINT>(bytes);
    return Stmt3Result(stmt, code);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (ColumnNumber == 0) return Stmt3Result(stmt, ERR3_DESCRIPTOR_INDEX);  // no bookmarks
    if (BufferLength < 0) return Stmt3Result(stmt, ERR3_BUFFER_LENGTH);
    // A null TargetValue removes a binding, so its type does not matter and is not checked.
    if (TargetValue != nullptr && !IsCType(TargetType)) return Stmt3Result(stmt, ERR3_C_TYPE);
    return DrvBindCol(stmt, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (BufferLength < 0) return Stmt3Result(stmt, ERR3_BUFFER_LENGTH);
    // Checked here because Odbc3GetData passes types it does not handle itself straight to the
    // reader.
    if (!IsCType(TargetType)) return Stmt3Result(stmt, ERR3_C_TYPE);
    // Values are read from the current row only when the rowset is that one row.
    if (stmt->RowsetSize > 1) return Stmt3Result(stmt, ERR3_NOT_IMPLEMENTED);
    return Odbc3GetData(stmt, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    // The same as SQLFetchScroll with SQL_FETCH_NEXT, so the two can be mixed on one statement and
    // share the rowset size of SQL_ATTR_ROW_ARRAY_SIZE.
    return Odbc3FetchRowset(stmt, SQL_FETCH_NEXT, 0, stmt->Attributes.RowArraySize);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation, SQLLEN FetchOffset) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    return Odbc3FetchRowset(stmt, FetchOrientation, FetchOffset, stmt->Attributes.RowArraySize);
}

// The ODBC 2 form fetches SQL_ROWSET_SIZE rows and reports the row count and the statuses through its
// own arguments.
SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation, SQLLEN FetchOffset,
                                   SQLULEN* RowCountPtr, SQLUSMALLINT* RowStatusArray) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    StatementAttributes& a = stmt->Attributes;
    // The rowset fetch takes its count and status pointers from the attributes, so the arguments
    // are put in their place for one call, null ones included.
    SQLULEN* fetched = a.RowsFetchedPtr;
    SQLUSMALLINT* status = a.RowStatusPtr;
    a.RowsFetchedPtr = RowCountPtr;
    a.RowStatusPtr = RowStatusArray;
    SQLRETURN rc = Odbc3FetchRowset(stmt, static_cast<SQLSMALLINT>(FetchOrientation), FetchOffset,
                                    a.ExtendedRowsetSize);
    // Put back whatever the fetch returned. Otherwise a later SQLFetch would write through this
    // call's arguments, which may no longer exist. A return added between the exchange and this
    // point would have to do the same.
    a.RowsFetchedPtr = fetched;
    a.RowStatusPtr = status;
    return rc;
}

}  // extern "C"

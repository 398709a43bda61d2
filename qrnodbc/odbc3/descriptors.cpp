// The statements' descriptors: SQLGetDescFieldW, SQLSetDescFieldW and SQLGetDescRecW read and set the
// statement attributes and bindings the descriptor fields stand for; the row descriptor's records
// describe the result's columns.
#include <cstring>

#include "odbc3/odbc3.h"

namespace {

// The statement attribute a header field of this descriptor stands for, or null.
void* HeaderField(Descriptor* desc, SQLSMALLINT field, bool* isPointer) {
    // The descriptor keeps no header values of its own: the address returned points into its
    // statement's attributes, so a write through it changes what the statement itself uses from
    // then on.
    StatementAttributes& a = desc->Statement->Attributes;
    bool row = desc->Kind == DESC_APP_ROW || desc->Kind == DESC_IMP_ROW;
    *isPointer = true;
    // Null means that this kind of descriptor has no such header field. SQLGetDescFieldW then goes
    // on to the other fields, while SQLSetDescFieldW refuses the call.
    switch (field) {
        case SQL_DESC_ARRAY_STATUS_PTR:
            // The same field stands for four different arrays: the application descriptors give
            // the operation arrays, the implementation ones the status arrays. The default is the
            // parameter side, DESC_IMP_PARAM.
            switch (desc->Kind) {
                case DESC_APP_ROW: return &a.RowOperationPtr;
                case DESC_IMP_ROW: return &a.RowStatusPtr;
                case DESC_APP_PARAM: return &a.ParamOperationPtr;
                default: return &a.ParamStatusPtr;
            }
        case SQL_DESC_ROWS_PROCESSED_PTR:
            if (desc->Kind == DESC_IMP_ROW) return &a.RowsFetchedPtr;
            if (desc->Kind == DESC_IMP_PARAM) return &a.ParamsProcessedPtr;
            return nullptr;
        case SQL_DESC_BIND_OFFSET_PTR:
            if (desc->Kind == DESC_APP_ROW) return &a.RowBindOffsetPtr;
            if (desc->Kind == DESC_APP_PARAM) return &a.ParamBindOffsetPtr;
            return nullptr;
        case SQL_DESC_ARRAY_SIZE:
            *isPointer = false;
            if (desc->Kind == DESC_APP_ROW) return &a.RowArraySize;
            if (desc->Kind == DESC_APP_PARAM) return &a.ParamsetSize;
            return nullptr;
        case SQL_DESC_BIND_TYPE:
            *isPointer = false;
            if (desc->Kind == DESC_APP_ROW) return &a.RowBindType;
            if (desc->Kind == DESC_APP_PARAM) return &a.ParamBindType;
            return nullptr;
        default:
            (void)row;
            return nullptr;
    }
}

// SQL_DESC_COUNT: the result's columns (IRD), the highest bound column (ARD) or parameter (APD),
// the statement's markers (IPD).
SQLSMALLINT CountOf(Descriptor* desc) {
    Statement* stmt = desc->Statement;
    SQLSMALLINT count = 0;
    switch (desc->Kind) {
        case DESC_IMP_ROW:
            // A failed count reads as no columns, so SQLGetDescRecW then answers SQL_NO_DATA for
            // record 1.
            if (Odbc3ColumnCount(stmt, &count) != ERR_NONE) count = 0;
            return count;
        case DESC_APP_ROW:
            // The highest number counts, not how many are bound: with columns 1 and 5 bound the
            // count is 5. The whole list is walked, so its order does not matter, and an empty
            // list gives 0.
            for (BoundColumn* b = stmt->BoundColumns; b != nullptr; b = b->Next)
                if (static_cast<SQLSMALLINT>(b->Column) > count) count = static_cast<SQLSMALLINT>(b->Column);
            return count;
        case DESC_APP_PARAM:
            for (BoundParam* b = stmt->BoundParams; b != nullptr; b = b->Next)
                if (static_cast<SQLSMALLINT>(b->Number) > count) count = static_cast<SQLSMALLINT>(b->Number);
            return count;
        default: {
            SQLSMALLINT markers = 0;
            // Without a parse tree there is no statement text to count markers in, so DrvNumParams
            // is not called and the count stays 0.
            if (stmt->ParseTree != nullptr && DrvNumParams(stmt, &markers) != SQL_SUCCESS) markers = 0;
            // The count's outcome must not stay behind as the statement's own diagnostic, since
            // the application asked the descriptor.
            stmt->ErrorCode = ERR_NONE;
            return markers;
        }
    }
}

}  // namespace

extern "C" {

// Fields are tried in order: header fields first, then the two answered for each kind of
// descriptor, and last the record fields, which only the row descriptor has. RecNumber matters
// only for the last group.
SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier,
                                   SQLPOINTER Value, SQLINTEGER BufferLength, SQLINTEGER* StringLength) {
    Descriptor* desc = static_cast<Descriptor*>(DescriptorHandle);
    if (desc == nullptr) return SQL_INVALID_HANDLE;
    // Cleared on entry, so the descriptor's pending record tells of its latest call only.
    desc->ErrorCode = ERR_NONE;
    bool isPointer = false;
    if (void* field = HeaderField(desc, FieldIdentifier, &isPointer)) {
        if (isPointer) {
            // The pointer itself is handed back, not what it points to. A null Value is allowed,
            // and the length is still reported.
            if (Value != nullptr) std::memcpy(Value, field, sizeof(SQLPOINTER));
            if (StringLength != nullptr) *StringLength = sizeof(SQLPOINTER);
        } else {
            if (Value != nullptr) std::memcpy(Value, field, sizeof(SQLULEN));
            if (StringLength != nullptr) *StringLength = sizeof(SQLULEN);
        }
        return SQL_SUCCESS;
    }
    switch (FieldIdentifier) {
        case SQL_DESC_COUNT:
            if (Value != nullptr) *static_cast<SQLSMALLINT*>(Value) = CountOf(desc);
            return SQL_SUCCESS;
        case SQL_DESC_ALLOC_TYPE:
            if (Value != nullptr) *static_cast<SQLSMALLINT*>(Value) = SQL_DESC_ALLOC_AUTO;
            return SQL_SUCCESS;
        default:
            break;
    }
    // Records of the application descriptors and of the parameter descriptor are not offered here;
    // their bindings show only through SQL_DESC_COUNT.
    if (desc->Kind != DESC_IMP_ROW) return Odbc3Result(&desc->ErrorCode, ERR3_NOT_IMPLEMENTED);
    // A record of the row descriptor: the column's attribute.
    Statement* stmt = desc->Statement;
    char text[512];
    SQLLEN number = 0;
    bool isText = false;
    // The attribute comes back either in text or in number, and isText tells which one to use.
    int code = Odbc3ColumnAttribute(stmt, static_cast<SQLUSMALLINT>(RecNumber),
                                    static_cast<SQLUSMALLINT>(FieldIdentifier), text, sizeof text, &number, &isText);
    // The failure travels on in code and is posted on the descriptor, the handle the application
    // will ask for diagnostics.
    stmt->ErrorCode = ERR_NONE;
    if (code != ERR_NONE) return Odbc3Result(&desc->ErrorCode, code == ERR_DESCRIPTOR_TYPE ? ERR3_DESC_FIELD : code);
    if (isText) {
        SQLLEN bytes = 0;
        // Lengths are in bytes here. A name that does not fit comes back as ERR_TRUNCATED, which
        // Odbc3Result turns into SQL_SUCCESS_WITH_INFO.
        code = ReturnWideBytes(Value, BufferLength, &bytes, text);
        if (StringLength != nullptr) *StringLength = static_cast<SQLINTEGER>(bytes);
        return Odbc3Result(&desc->ErrorCode, code);
    }
    // The small fields of a record are SQLSMALLINT, the lengths SQLLEN.
    switch (FieldIdentifier) {
        // The width written must match the application's variable: a full SQLLEN stored into a
        // SQLSMALLINT would overwrite the memory after it.
        case SQL_DESC_TYPE: case SQL_DESC_CONCISE_TYPE: case SQL_DESC_SCALE: case SQL_DESC_PRECISION:
        case SQL_DESC_NULLABLE: case SQL_DESC_UNNAMED: case SQL_DESC_SEARCHABLE: case SQL_DESC_UPDATABLE:
        case SQL_DESC_UNSIGNED: case SQL_DESC_FIXED_PREC_SCALE: case SQL_DESC_NUM_PREC_RADIX:
            if (Value != nullptr) *static_cast<SQLSMALLINT*>(Value) = static_cast<SQLSMALLINT>(number);
            break;
        case SQL_DESC_AUTO_UNIQUE_VALUE: case SQL_DESC_CASE_SENSITIVE:
            if (Value != nullptr) *static_cast<SQLINTEGER*>(Value) = static_cast<SQLINTEGER>(number);
            break;
        default:
            if (Value != nullptr) *static_cast<SQLLEN*>(Value) = number;
            break;
    }
    return SQL_SUCCESS;
}

// Only header fields can be set, so the record number and the buffer length go unnamed and unused.
SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT, SQLSMALLINT FieldIdentifier,
                                   SQLPOINTER Value, SQLINTEGER) {
    Descriptor* desc = static_cast<Descriptor*>(DescriptorHandle);
    if (desc == nullptr) return SQL_INVALID_HANDLE;
    desc->ErrorCode = ERR_NONE;
    bool isPointer = false;
    void* field = HeaderField(desc, FieldIdentifier, &isPointer);
    if (field == nullptr || (desc->Kind == DESC_IMP_ROW && FieldIdentifier != SQL_DESC_ARRAY_STATUS_PTR &&
                                 FieldIdentifier != SQL_DESC_ROWS_PROCESSED_PTR))
        return Odbc3Result(&desc->ErrorCode, ERR3_NOT_IMPLEMENTED);
    if (isPointer) {
        // Stores the address held in Value, so the application's array must stay valid for as long
        // as the statement uses it.
        std::memcpy(field, &Value, sizeof Value);
    } else {
        // An integer field travels inside the pointer argument: an array size of 10 arrives as a
        // Value whose address is 10, which must not be dereferenced.
        SQLULEN number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(Value));
        // A rowset or parameter set of no rows is refused before the copy, so the old size stays
        // in force. Zero is allowed for the bind type, where it means binding by column.
        if (number == 0 && FieldIdentifier == SQL_DESC_ARRAY_SIZE)
            return Odbc3Result(&desc->ErrorCode, ERR3_ATTRIBUTE_VALUE);
        std::memcpy(field, &number, sizeof number);
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLWCHAR* Name,
                                 SQLSMALLINT BufferLength, SQLSMALLINT* StringLength, SQLSMALLINT* Type,
                                 SQLSMALLINT* SubType, SQLLEN* Length, SQLSMALLINT* Precision, SQLSMALLINT* Scale,
                                 SQLSMALLINT* Nullable) {
    Descriptor* desc = static_cast<Descriptor*>(DescriptorHandle);
    if (desc == nullptr) return SQL_INVALID_HANDLE;
    desc->ErrorCode = ERR_NONE;
    if (desc->Kind != DESC_IMP_ROW) return Odbc3Result(&desc->ErrorCode, ERR3_NOT_IMPLEMENTED);
    Statement* stmt = desc->Statement;
    // Past the last column is the end of the records, not an error: with three columns, record 4
    // gives SQL_NO_DATA, which ends an application's loop.
    if (RecNumber > CountOf(desc)) return SQL_NO_DATA;
    char text[512];
    SQLLEN number = 0;
    bool isText = false;
    SQLUSMALLINT column = static_cast<SQLUSMALLINT>(RecNumber);
    // Pairs each numeric field with the output that takes it. Small and Long differ in width, so
    // an entry uses one of them; both are null when the caller does not want the value.
    struct Item {
        SQLUSMALLINT Field;
        SQLSMALLINT* Small;
        SQLLEN* Long;
    } items[] = {{SQL_DESC_TYPE, Type, nullptr},       {SQL_DESC_OCTET_LENGTH, nullptr, Length},
                 {SQL_DESC_PRECISION, Precision, nullptr}, {SQL_DESC_SCALE, Scale, nullptr},
                 {SQL_DESC_NULLABLE, Nullable, nullptr}};
    int code = ERR_NONE;
    // Stops at the first failure. Outputs of earlier entries are then already written, and those
    // of later ones are untouched.
    for (const Item& item : items) {
        code = Odbc3ColumnAttribute(stmt, column, item.Field, text, sizeof text, &number, &isText);
        if (code != ERR_NONE) break;
        if (item.Small != nullptr) *item.Small = static_cast<SQLSMALLINT>(number);
        if (item.Long != nullptr) *item.Long = number;
    }
    if (SubType != nullptr) *SubType = 0;
    // The name is asked for last because each call in the loop is handed the same text buffer and
    // could overwrite it.
    if (code == ERR_NONE) code = Odbc3ColumnAttribute(stmt, column, SQL_DESC_NAME, text, sizeof text, &number, &isText);
    stmt->ErrorCode = ERR_NONE;
    // BufferLength and StringLength count characters here, where SQLGetDescFieldW counts bytes.
    if (code == ERR_NONE) code = ReturnWideChars(Name, BufferLength, StringLength, text);
    return Odbc3Result(&desc->ErrorCode, code);
}

}  // extern "C"

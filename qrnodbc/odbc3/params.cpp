// Parameters of the ODBC 3 library: bindings as the driver keeps them, with UTF-16, binary and 64-bit
// integer values handed to the engine as UTF-8 text (binary as its bytes) and doubles for the length
// of an execution.
#include <cstring>

#include "convert/wide.h"
#include "odbc3/odbc3.h"
#include "platform/platform.h"
#include "sql/tree.h"

// The application's view of one binding that an execution sees through a stand-in.
struct ParamSwap {
    BoundParam* Binding;
    int16_t CType;
    void* Value;
    SQLLEN* Length;
    SQLLEN StandInLength;
    double Number;
    char* Text;
};

namespace {

bool NeedsStandIn(int16_t cType) {
    return cType == SQL_C_WCHAR || cType == SQL_C_BINARY || cType == SQL_C_SBIGINT || cType == SQL_C_UBIGINT;
}

bool AtExecution(const BoundParam* binding) {
    if (binding->Length == nullptr) return false;
    SQLLEN length = *binding->Length;
    return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// Units of a UTF-16 value of `length` bytes (SQL_NTS up to its NUL).
int64_t WideUnits(const void* value, SQLLEN length) {
    if (length == SQL_NTS) return WideInputLength(static_cast<const uint16_t*>(value), -3);
    return length < 0 ? 0 : length / 2;
}

// Gives one binding its stand-in: the engine reads UTF-8 text or a double in its place.
int MakeStandIn(ParamSwap* swap) {
    BoundParam* b = swap->Binding;
    SQLLEN length = b->Length != nullptr ? *b->Length : SQL_NTS;
    swap->StandInLength = length;
    if (length == SQL_NULL_DATA || b->Value == nullptr) {
        swap->StandInLength = SQL_NULL_DATA;
    } else if (b->CType == SQL_C_WCHAR) {
        const uint16_t* units = static_cast<const uint16_t*>(b->Value);
        int64_t count = WideUnits(b->Value, length);
        int64_t bytes = WideToUtf8(units, count, nullptr, 0);
        swap->Text = static_cast<char*>(PlatAlloc(size_t(bytes) + 1));
        if (swap->Text == nullptr) return ERR_MEMORY;
        WideToUtf8(units, count, swap->Text, bytes + 1);
        swap->StandInLength = static_cast<SQLLEN>(bytes);
    } else if (b->CType == SQL_C_BINARY) {
        // The bytes as they are, into a text column; a binary value has a length, never a NUL.
        if (length < 0) return ERR3_BUFFER_LENGTH;
        swap->Text = static_cast<char*>(PlatAlloc(size_t(length) + 1));
        if (swap->Text == nullptr) return ERR_MEMORY;
        std::memcpy(swap->Text, b->Value, size_t(length));
        swap->Text[length] = '\0';
    } else if (b->CType == SQL_C_SBIGINT) {
        SQLBIGINT v;
        std::memcpy(&v, b->Value, sizeof v);
        swap->Number = static_cast<double>(v);
        swap->StandInLength = sizeof(double);
    } else {
        SQLUBIGINT v;
        std::memcpy(&v, b->Value, sizeof v);
        swap->Number = static_cast<double>(v);
        swap->StandInLength = sizeof(double);
    }
    b->CType = b->CType == SQL_C_WCHAR || b->CType == SQL_C_BINARY ? SQL_C_CHAR : SQL_C_DOUBLE;
    b->Value = swap->Text != nullptr ? static_cast<void*>(swap->Text) : static_cast<void*>(&swap->Number);
    b->Length = &swap->StandInLength;
    return ERR_NONE;
}

}  // namespace

ParamSwap* Odbc3NarrowParams(Statement* stmt, int* code) {
    *code = ERR_NONE;
    int count = 0;
    for (BoundParam* b = stmt->BoundParams; b != nullptr; b = b->Next)
        if (NeedsStandIn(b->CType) && !AtExecution(b)) ++count;
    if (count == 0) return nullptr;
    // One block: the records, then the end marker (a null binding).
    ParamSwap* swaps = static_cast<ParamSwap*>(PlatAlloc(sizeof(ParamSwap) * size_t(count + 1)));
    if (swaps == nullptr) {
        *code = ERR_MEMORY;
        return nullptr;
    }
    int n = 0;
    for (BoundParam* b = stmt->BoundParams; b != nullptr; b = b->Next) {
        if (!NeedsStandIn(b->CType) || AtExecution(b)) continue;
        ParamSwap* swap = &swaps[n++];
        swap->Binding = b;
        swap->CType = b->CType;
        swap->Value = b->Value;
        swap->Length = b->Length;
        int rc = MakeStandIn(swap);
        if (rc != ERR_NONE) {
            *code = rc;
            Odbc3RestoreParams(stmt, swaps);
            return nullptr;
        }
    }
    return swaps;
}

void Odbc3RestoreParams(Statement*, ParamSwap* swaps) {
    if (swaps == nullptr) return;
    for (ParamSwap* swap = swaps; swap->Binding != nullptr; ++swap) {
        swap->Binding->CType = swap->CType;
        swap->Binding->Value = swap->Value;
        swap->Binding->Length = swap->Length;
        if (swap->Text != nullptr) PlatFree(swap->Text);
    }
    PlatFree(swaps);
}

extern "C" {

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber, SQLSMALLINT InputOutputType,
                                   SQLSMALLINT ValueType, SQLSMALLINT ParameterType, SQLULEN ColumnSize,
                                   SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValuePtr, SQLLEN BufferLength,
                                   SQLLEN* StrLen_or_IndPtr) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (ParameterNumber < 1) return Stmt3Result(stmt, ERR3_DESCRIPTOR_INDEX);
    // The wide SQL types take the C type of their narrow forms when the application leaves it to the driver.
    SQLSMALLINT sqlType = ParameterType;
    if (sqlType == SQL_WCHAR) sqlType = SQL_CHAR;
    if (sqlType == SQL_WVARCHAR) sqlType = SQL_VARCHAR;
    if (sqlType == SQL_WLONGVARCHAR) sqlType = SQL_LONGVARCHAR;
    return DrvBindParameter(stmt, ParameterNumber, InputOutputType, ValueType, sqlType, ColumnSize, DecimalDigits,
                            ParameterValuePtr, BufferLength, StrLen_or_IndPtr);
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCount) {
    return DrvNumParams(StatementHandle, ParameterCount);
}

// Text markers are described with the wide type, as text columns are.
SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber, SQLSMALLINT* DataType,
                                   SQLULEN* ParameterSize, SQLSMALLINT* DecimalDigits, SQLSMALLINT* Nullable) {
    SQLSMALLINT type = 0;
    SQLRETURN rc = DrvDescribeParam(StatementHandle, ParameterNumber, &type, ParameterSize, DecimalDigits, Nullable);
    if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && DataType != nullptr)
        *DataType = type == SQL_VARCHAR ? SQL_WVARCHAR : type;
    return rc;
}

// Without an execution waiting for data, ODBC 3 calls it a sequence error.
SQLRETURN SQL_API SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* Value) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (stmt->NeedData == 0) return Stmt3Result(stmt, ERR3_SEQUENCE);
    return DrvParamData(stmt, Value);
}

// A UTF-16 piece is handed on as UTF-8; a piece should end on a whole character.
SQLRETURN SQL_API SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER Data, SQLLEN StrLen_or_Ind) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (stmt->NeedData == 0 || stmt->CurrentParam == -1) return Stmt3Result(stmt, ERR3_SEQUENCE);
    BoundParam* binding = nullptr;
    if (stmt->NeedData != 0 && stmt->CurrentParam != -1 && stmt->ParseTree != nullptr) {
        uint16_t number = TreeNode(stmt->ParseTree, stmt->CurrentParam)->Parameter.ParamNumber;
        for (BoundParam* b = stmt->BoundParams; b != nullptr; b = b->Next)
            if (b->Number == number) binding = b;
    }
    if (binding == nullptr || binding->CType != SQL_C_WCHAR || Data == nullptr || StrLen_or_Ind == SQL_NULL_DATA)
        return DrvPutData(stmt, Data, StrLen_or_Ind);
    const uint16_t* units = static_cast<const uint16_t*>(Data);
    int64_t count = WideUnits(Data, StrLen_or_Ind);
    int64_t bytes = WideToUtf8(units, count, nullptr, 0);
    char* text = static_cast<char*>(PlatAlloc(size_t(bytes) + 1));
    if (text == nullptr) return Stmt3Result(stmt, ERR_MEMORY);
    WideToUtf8(units, count, text, bytes + 1);
    binding->CType = SQL_C_CHAR;
    SQLRETURN rc = DrvPutData(stmt, text, static_cast<SQLLEN>(bytes));
    binding->CType = SQL_C_WCHAR;
    PlatFree(text);
    return rc;
}

}  // extern "C"

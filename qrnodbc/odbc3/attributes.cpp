// Connection and statement attributes of the ODBC 3 library: every attribute is kept on its handle,
// whether or not the driver acts on it; a value the driver cannot honour is refused (HYC00) or, where
// ODBC lets a driver substitute, replaced by the nearest one it can (01S02).
#include "odbc3/odbc3.h"

namespace {

// ODBC passes an integer attribute in the pointer argument itself, so the address is converted and
// never dereferenced. A null pointer is therefore the valid number 0, for example
// SQL_AUTOCOMMIT_OFF, and must not be rejected as a missing argument.
SQLULEN NumberOf(SQLPOINTER value) { return static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value)); }

// T decides both how many bytes are written to the application's variable and the length reported,
// so callers name it explicitly instead of letting the value's type choose. On a 64-bit build
// SQLUINTEGER writes 4 bytes and SQLULEN 8; too wide a type would overrun the caller's variable.
template <typename T>
void Put(SQLPOINTER out, T value, SQLINTEGER* length) {
    // The two outputs are independent: with a null buffer the size is still reported, and with a
    // null length the value is still written.
    if (out != nullptr) *static_cast<T*>(out) = value;
    if (length != nullptr) *length = sizeof(T);
}

// Returns an error code, not a SQLRETURN; SetConnectAttr3 passes it to Conn3Result. Each value is
// checked before its field is assigned, so a refused call leaves the earlier setting in place.
int SetConnectAttribute(Connection* dbc, SQLINTEGER attribute, SQLPOINTER value) {
    SQLULEN number = NumberOf(value);
    switch (attribute) {
        case SQL_ATTR_AUTOCOMMIT:
            // Manual commit holds a transaction open from the first change to SQLEndTran; turning
            // autocommit back on commits it.
            if (number != SQL_AUTOCOMMIT_ON && number != SQL_AUTOCOMMIT_OFF) return ERR3_ATTRIBUTE_VALUE;
            // Without a database there is no table layer to switch, and the mode is only noted on
            // the connection.
            if (dbc->Database != nullptr) {
                // Cursors are closed before the switch that commits, and only in this direction;
                // going to manual commit leaves them open. If the switch then fails, they stay
                // closed.
                if (number == SQL_AUTOCOMMIT_ON) Odbc3CloseCursors(dbc);
                // The flag is inverted: true asks for manual commit, so SQL_AUTOCOMMIT_OFF passes
                // true. A failure returns before the assignment below, which keeps Autocommit at
                // the old mode.
                if (TblSetManualCommit(dbc->Database, number == SQL_AUTOCOMMIT_OFF) != TBL_OK) return ERR_ISAM;
            }
            dbc->Autocommit = static_cast<SQLUINTEGER>(number);
            return ERR_NONE;
        case SQL_ATTR_ACCESS_MODE:
            if (number != SQL_MODE_READ_WRITE && number != SQL_MODE_READ_ONLY) return ERR3_ATTRIBUTE_VALUE;
            dbc->AccessMode = static_cast<SQLUINTEGER>(number);
            return ERR_NONE;
        // Both timeouts take any number, cut to 32 bits by the cast, and are only stored here.
        case SQL_ATTR_LOGIN_TIMEOUT:
            dbc->LoginTimeout = static_cast<SQLUINTEGER>(number);
            return ERR_NONE;
        case SQL_ATTR_CONNECTION_TIMEOUT:
            dbc->ConnectionTimeout = static_cast<SQLUINTEGER>(number);
            return ERR_NONE;
        case SQL_ATTR_TXN_ISOLATION:
            // A transaction holds the tables it writes and others read what was committed: serializable.
            if (number != SQL_TXN_SERIALIZABLE) return ERR3_NOT_IMPLEMENTED;
            dbc->TxnIsolation = static_cast<SQLUINTEGER>(number);
            return ERR_NONE;
        case SQL_ATTR_QUIET_MODE:
            return ERR_NONE;  // the driver shows no dialog but the one SQLDriverConnect asks for
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_METADATA_ID:
            // Only 0, the "off" value of both attributes, is accepted, which agrees with the
            // constants GetConnectAttribute answers. The int cast gives the conditional a plain
            // int type whichever enumeration each code comes from.
            return number == 0 ? int(ERR_NONE) : ERR3_NOT_IMPLEMENTED;
        case SQL_ATTR_CONNECTION_DEAD:
        case SQL_ATTR_AUTO_IPD:
            return ERR3_ATTRIBUTE;  // read-only
        // These are attributes ODBC defines but the driver does not offer, so they get a different
        // code from the unknown numbers in the default case.
        case SQL_ATTR_CURRENT_CATALOG:
        case SQL_ATTR_PACKET_SIZE:
        case SQL_ATTR_ODBC_CURSORS:
        case SQL_ATTR_TRACE:
        case SQL_ATTR_TRACEFILE:
        case SQL_ATTR_TRANSLATE_LIB:
        case SQL_ATTR_TRANSLATE_OPTION:
            return ERR3_NOT_IMPLEMENTED;
        default:
            return ERR3_ATTRIBUTE;
    }
}

// Unlike the setter, this returns a finished SQLRETURN. Fixed-size answers go through Put and
// leave by the common SQL_SUCCESS; the catalog text and unknown attributes return through
// Conn3Result. bufferLength matters only for the catalog.
SQLRETURN GetConnectAttribute(Connection* dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                              SQLINTEGER* length) {
    switch (attribute) {
        case SQL_ATTR_AUTOCOMMIT: Put<SQLUINTEGER>(value, dbc->Autocommit, length); break;
        case SQL_ATTR_ACCESS_MODE: Put<SQLUINTEGER>(value, dbc->AccessMode, length); break;
        case SQL_ATTR_LOGIN_TIMEOUT: Put<SQLUINTEGER>(value, dbc->LoginTimeout, length); break;
        case SQL_ATTR_CONNECTION_TIMEOUT: Put<SQLUINTEGER>(value, dbc->ConnectionTimeout, length); break;
        case SQL_ATTR_TXN_ISOLATION: Put<SQLUINTEGER>(value, dbc->TxnIsolation, length); break;
        case SQL_ATTR_CONNECTION_DEAD: Put<SQLUINTEGER>(value, SQL_CD_FALSE, length); break;
        case SQL_ATTR_AUTO_IPD: Put<SQLUINTEGER>(value, SQL_FALSE, length); break;
        case SQL_ATTR_ASYNC_ENABLE: Put<SQLULEN>(value, SQL_ASYNC_ENABLE_OFF, length); break;
        case SQL_ATTR_METADATA_ID: Put<SQLULEN>(value, SQL_FALSE, length); break;
        // The setter accepts a window handle without storing it, so the answer is null whatever
        // was set.
        case SQL_ATTR_QUIET_MODE: Put<SQLHWND>(value, nullptr, length); break;
        case SQL_ATTR_CURRENT_CATALOG: {
            // The length is collected in a local because the helper reports an SQLLEN while the
            // application's variable is an SQLINTEGER. It is copied out before the code is turned
            // into a result, so the caller gets it whatever the code is.
            SQLLEN bytes = 0;
            int code = ReturnWideBytes(value, bufferLength, &bytes, "");
            if (length != nullptr) *length = static_cast<SQLINTEGER>(bytes);
            return Conn3Result(dbc, code);
        }
        default: return Conn3Result(dbc, ERR3_ATTRIBUTE);
    }
    return SQL_SUCCESS;
}

// The statement attributes that hold a pointer or a number the driver keeps as given.
bool StoredField(Statement* stmt, SQLINTEGER attribute, void*** pointer, SQLULEN** number) {
    // Setter and getter share this one mapping, so a stored value reads back exactly as given. On
    // true exactly one output is non-null, which tells the caller whether to treat the field as a
    // pointer or a number; on false both are null. The outputs point into the statement itself and
    // are valid only as long as it is.
    StatementAttributes& a = stmt->Attributes;
    *pointer = nullptr;
    *number = nullptr;
    switch (attribute) {
        // The casts let differently typed pointer members be handled as one void* slot. Only the
        // address is kept: nothing is read or written through it here, and null is stored like any
        // other value.
        case SQL_ATTR_ROWS_FETCHED_PTR: *pointer = reinterpret_cast<void**>(&a.RowsFetchedPtr); return true;
        case SQL_ATTR_ROW_STATUS_PTR: *pointer = reinterpret_cast<void**>(&a.RowStatusPtr); return true;
        case SQL_ATTR_ROW_OPERATION_PTR: *pointer = reinterpret_cast<void**>(&a.RowOperationPtr); return true;
        case SQL_ATTR_ROW_BIND_OFFSET_PTR: *pointer = reinterpret_cast<void**>(&a.RowBindOffsetPtr); return true;
        case SQL_ATTR_PARAM_BIND_OFFSET_PTR: *pointer = reinterpret_cast<void**>(&a.ParamBindOffsetPtr); return true;
        case SQL_ATTR_PARAMS_PROCESSED_PTR: *pointer = reinterpret_cast<void**>(&a.ParamsProcessedPtr); return true;
        case SQL_ATTR_PARAM_STATUS_PTR: *pointer = reinterpret_cast<void**>(&a.ParamStatusPtr); return true;
        case SQL_ATTR_PARAM_OPERATION_PTR: *pointer = reinterpret_cast<void**>(&a.ParamOperationPtr); return true;
        // Numbers in this group are not range-checked. For the bind types ODBC defines 0 as
        // column-wise and other values as the length of a row, so there is no fixed list to test
        // against.
        case SQL_ATTR_ROW_BIND_TYPE: *number = &a.RowBindType; return true;
        case SQL_ATTR_PARAM_BIND_TYPE: *number = &a.ParamBindType; return true;
        case SQL_ATTR_QUERY_TIMEOUT: *number = &a.QueryTimeout; return true;
        case SQL_ATTR_NOSCAN: *number = &a.Noscan; return true;
        default: return false;
    }
}

// Guards the attributes that shape the cursor: they may not change while a result is open.
bool ResultOpen(const Statement* stmt) { return stmt->ResultKind != RESULT_NONE; }

// Plain stored fields are dealt with first; the switch holds the attributes that need a check or a
// substitution. ERR3_VALUE_CHANGED is not a refusal: it says that the call took effect with
// another value than the one asked for.
int SetStmtAttribute(Statement* stmt, SQLINTEGER attribute, SQLPOINTER value) {
    StatementAttributes& a = stmt->Attributes;
    SQLULEN number = NumberOf(value);
    void** pointer;
    SQLULEN* field;
    if (StoredField(stmt, attribute, &pointer, &field)) {
        if (pointer != nullptr) *pointer = value;
        if (field != nullptr) *field = number;
        return ERR_NONE;
    }
    switch (attribute) {
        // CursorType is the single state behind three attributes: type, scrollability and
        // sensitivity. Setting one changes what the others answer: SQL_SCROLLABLE stores
        // SQL_CURSOR_STATIC, after which the sensitivity reads SQL_INSENSITIVE.
        case SQL_ATTR_CURSOR_TYPE:
            // This test comes before the value is looked at, so with a result open even setting
            // the current value again fails.
            if (ResultOpen(stmt)) return ERR_CURSOR_STATE;
            if (number == SQL_CURSOR_FORWARD_ONLY || number == SQL_CURSOR_STATIC) {
                a.CursorType = number;
                return ERR_NONE;
            }
            // Keyset-driven and dynamic cursors are served by the static one.
            a.CursorType = SQL_CURSOR_STATIC;
            // The static type is already stored at this point. After a request for
            // SQL_CURSOR_DYNAMIC, reading the attribute gives SQL_CURSOR_STATIC.
            return ERR3_VALUE_CHANGED;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            if (ResultOpen(stmt)) return ERR_CURSOR_STATE;
            if (number == SQL_NONSCROLLABLE) a.CursorType = SQL_CURSOR_FORWARD_ONLY;
            else if (number == SQL_SCROLLABLE) a.CursorType = SQL_CURSOR_STATIC;
            else return ERR3_ATTRIBUTE_VALUE;
            return ERR_NONE;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            if (ResultOpen(stmt)) return ERR_CURSOR_STATE;
            // "Unspecified" makes no demand, so the cursor type stays as it is; a static cursor
            // goes on answering SQL_INSENSITIVE.
            if (number == SQL_UNSPECIFIED) return ERR_NONE;
            if (number == SQL_INSENSITIVE) {
                a.CursorType = SQL_CURSOR_STATIC;
                return ERR_NONE;
            }
            return ERR3_NOT_IMPLEMENTED;
        case SQL_ATTR_CONCURRENCY:
            if (ResultOpen(stmt)) return ERR_CURSOR_STATE;
            // The field is assigned whatever was asked for; the number only decides whether the
            // caller is told of a substitution.
            a.Concurrency = SQL_CONCUR_READ_ONLY;
            return number == SQL_CONCUR_READ_ONLY ? int(ERR_NONE) : ERR3_VALUE_CHANGED;
        // Kept apart from SQL_ROWSET_SIZE below, because ODBC uses this size for SQLFetch and
        // SQLFetchScroll and the other for SQLExtendedFetch. Zero is refused since a rowset has at
        // least one row; no upper limit is checked.
        case SQL_ATTR_ROW_ARRAY_SIZE:
            if (number == 0) return ERR3_ATTRIBUTE_VALUE;
            a.RowArraySize = number;
            return ERR_NONE;
        case SQL_ROWSET_SIZE:
            if (number == 0) return ERR3_ATTRIBUTE_VALUE;
            a.ExtendedRowsetSize = number;
            return ERR_NONE;
        case SQL_ATTR_PARAMSET_SIZE:
            if (number == 0) return ERR3_ATTRIBUTE_VALUE;
            a.ParamsetSize = number;
            return ERR_NONE;
        // Nothing is stored for these three. Asking for 100 rows at most returns
        // ERR3_VALUE_CHANGED, and the attribute still reads 0.
        case SQL_ATTR_MAX_ROWS:
        case SQL_ATTR_MAX_LENGTH:
        case SQL_ATTR_KEYSET_SIZE:
            // No limit is applied: any other value is replaced by 0.
            return number == 0 ? int(ERR_NONE) : ERR3_VALUE_CHANGED;
        case SQL_ATTR_RETRIEVE_DATA:
            return number == SQL_RD_ON ? int(ERR_NONE) : ERR3_NOT_IMPLEMENTED;
        case SQL_ATTR_USE_BOOKMARKS:
            return number == SQL_UB_OFF ? int(ERR_NONE) : ERR3_NOT_IMPLEMENTED;
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
            return number == 0 ? int(ERR_NONE) : ERR3_NOT_IMPLEMENTED;
        case SQL_ATTR_APP_ROW_DESC:
        case SQL_ATTR_APP_PARAM_DESC: {
            // Only the statement's own descriptor can be set: there are no others.
            int kind = attribute == SQL_ATTR_APP_ROW_DESC ? DESC_APP_ROW : DESC_APP_PARAM;
            // In ODBC a null handle means going back to the statement's own descriptor, which is
            // the one in use anyway, so neither accepted value needs storing. The comparison is by
            // address: another statement's descriptor is refused too.
            if (value == nullptr || value == &stmt->Descriptors[kind]) return ERR_NONE;
            return ERR3_NOT_IMPLEMENTED;
        }
        case SQL_ATTR_IMP_ROW_DESC:
        case SQL_ATTR_IMP_PARAM_DESC:
        case SQL_ATTR_ROW_NUMBER:
            return ERR3_ATTRIBUTE_VALUE;  // read-only
        case SQL_ATTR_SIMULATE_CURSOR:
        case SQL_ATTR_FETCH_BOOKMARK_PTR:
            return ERR3_NOT_IMPLEMENTED;
        default:
            return ERR3_ATTRIBUTE;
    }
}

// There is no buffer length parameter because every answer has a fixed size given by its Put type.
SQLRETURN GetStmtAttribute(Statement* stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* length) {
    const StatementAttributes& a = stmt->Attributes;
    void** pointer;
    SQLULEN* field;
    if (StoredField(stmt, attribute, &pointer, &field)) {
        // The application receives the stored address itself, not what it points to, so its buffer
        // must have room for a pointer.
        if (pointer != nullptr) Put<SQLPOINTER>(value, *pointer, length);
        if (field != nullptr) Put<SQLULEN>(value, *field, length);
        return SQL_SUCCESS;
    }
    switch (attribute) {
        // Descriptor handles are addresses of elements inside the statement, so they must not be
        // used after it is gone. The setter compares against the same addresses, so an application
        // descriptor read here can be set again.
        case SQL_ATTR_APP_ROW_DESC: Put<SQLPOINTER>(value, &stmt->Descriptors[DESC_APP_ROW], length); break;
        case SQL_ATTR_APP_PARAM_DESC: Put<SQLPOINTER>(value, &stmt->Descriptors[DESC_APP_PARAM], length); break;
        case SQL_ATTR_IMP_ROW_DESC: Put<SQLPOINTER>(value, &stmt->Descriptors[DESC_IMP_ROW], length); break;
        case SQL_ATTR_IMP_PARAM_DESC: Put<SQLPOINTER>(value, &stmt->Descriptors[DESC_IMP_PARAM], length); break;
        case SQL_ATTR_CURSOR_TYPE: Put<SQLULEN>(value, a.CursorType, length); break;
        case SQL_ATTR_CONCURRENCY: Put<SQLULEN>(value, a.Concurrency, length); break;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            // Derived from CursorType, as is the sensitivity below, so the three answers cannot
            // disagree.
            Put<SQLULEN>(value, a.CursorType == SQL_CURSOR_STATIC ? SQL_SCROLLABLE : SQL_NONSCROLLABLE, length);
            break;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            Put<SQLULEN>(value, a.CursorType == SQL_CURSOR_STATIC ? SQL_INSENSITIVE : SQL_UNSPECIFIED, length);
            break;
        case SQL_ATTR_ROW_ARRAY_SIZE: Put<SQLULEN>(value, a.RowArraySize, length); break;
        case SQL_ROWSET_SIZE: Put<SQLULEN>(value, a.ExtendedRowsetSize, length); break;
        case SQL_ATTR_PARAMSET_SIZE: Put<SQLULEN>(value, a.ParamsetSize, length); break;
        // Constants, since the setter stores nothing for any of these.
        case SQL_ATTR_MAX_ROWS:
        case SQL_ATTR_MAX_LENGTH:
        case SQL_ATTR_KEYSET_SIZE:
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
        case SQL_ATTR_SIMULATE_CURSOR:
            Put<SQLULEN>(value, 0, length);
            break;
        case SQL_ATTR_USE_BOOKMARKS: Put<SQLULEN>(value, SQL_UB_OFF, length); break;
        case SQL_ATTR_RETRIEVE_DATA: Put<SQLULEN>(value, SQL_RD_ON, length); break;
        // RowNumber counts from 0 and is used only while a result is open: 0 answers 1, and 4
        // answers 5. A negative value means no current row.
        case SQL_ATTR_ROW_NUMBER:
            // The number of the current row from 1; 0 when there is none.
            Put<SQLULEN>(value, stmt->ResultKind == RESULT_NONE || stmt->RowNumber < 0
                                    ? 0 : static_cast<SQLULEN>(stmt->RowNumber) + 1, length);
            break;
        default: return Stmt3Result(stmt, ERR3_ATTRIBUTE);
    }
    return SQL_SUCCESS;
}

// The calls themselves; the ANSI and W entry points below share them, never calling each other's
// exported names, which in a process holding the driver manager could resolve to the manager's.
SQLRETURN SetConnectAttr3(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value) {
    // Without a handle there is nowhere to keep an error, so SQL_INVALID_HANDLE is returned at
    // once. Otherwise the previous call's code is cleared first, so that it cannot be taken for
    // this call's outcome.
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    return Conn3Result(dbc, SetConnectAttribute(dbc, Attribute, Value));
}

SQLRETURN GetConnectAttr3(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,
                          SQLINTEGER* StringLength) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    // Returned as it is: GetConnectAttribute already yields a SQLRETURN, and passing that to
    // Conn3Result would treat it as an error code.
    return GetConnectAttribute(dbc, Attribute, Value, BufferLength, StringLength);
}

SQLRETURN SetStmtAttr3(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    // The setter yields an error code, so it needs this conversion; GetStmtAttr3 below returns its
    // result directly.
    return Stmt3Result(stmt, SetStmtAttribute(stmt, Attribute, Value));
}

SQLRETURN GetStmtAttr3(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER* StringLength) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    return GetStmtAttribute(stmt, Attribute, Value, StringLength);
}

}  // namespace

extern "C" {

// The unnamed last argument is the length of a string value. It is ignored because no attribute
// the setter accepts is text, which is also why the W and ANSI forms can share one implementation.
SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER) {
    return SetConnectAttr3(ConnectionHandle, Attribute, Value);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER) {
    return SetConnectAttr3(ConnectionHandle, Attribute, Value);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                     SQLINTEGER BufferLength, SQLINTEGER* StringLength) {
    return GetConnectAttr3(ConnectionHandle, Attribute, Value, BufferLength, StringLength);
}

// The ANSI form differs only for the text attribute (the current catalog), which is always empty.
SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER BufferLength, SQLINTEGER* StringLength) {
    // Answered here because the shared path would write the text as wide characters. A null handle
    // is let through to that path, which returns SQL_INVALID_HANDLE.
    if (Attribute == SQL_ATTR_CURRENT_CATALOG && ConnectionHandle != nullptr) {
        // Repeats the clearing done in GetConnectAttr3, which this branch bypasses.
        static_cast<Connection*>(ConnectionHandle)->ErrorCode = ERR_NONE;
        // The terminator needs one byte, so a zero or negative buffer length writes nothing, and
        // the call still succeeds. The reported length does not count the terminator.
        if (Value != nullptr && BufferLength > 0) static_cast<char*>(Value)[0] = '\0';
        if (StringLength != nullptr) *StringLength = 0;
        return SQL_SUCCESS;
    }
    return GetConnectAttr3(ConnectionHandle, Attribute, Value, BufferLength, StringLength);
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER) {
    return SetStmtAttr3(StatementHandle, Attribute, Value);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER) {
    return SetStmtAttr3(StatementHandle, Attribute, Value);
}

// The unnamed argument is the buffer length, unused because no statement attribute answered here
// is text; the ANSI form below is identical for the same reason.
SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER,
                                  SQLINTEGER* StringLength) {
    return GetStmtAttr3(StatementHandle, Attribute, Value, StringLength);
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER,
                                 SQLINTEGER* StringLength) {
    return GetStmtAttr3(StatementHandle, Attribute, Value, StringLength);
}

}  // extern "C"

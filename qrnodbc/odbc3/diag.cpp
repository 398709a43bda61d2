// Diagnostics of the ODBC 3 library: SQLGetDiagRecW, SQLGetDiagFieldW and SQLErrorW read the one
// pending record of a handle with the SQLSTATE of the application's ODBC version.
#include <cstdio>
#include <cstring>

#include "convert/wide.h"
#include "odbc3/odbc3.h"
#include "platform/platform.h"

namespace {

// Put before the messages of ODBC3_STATES only; a message from the string table is passed on
// without it.
const char* const MESSAGE_PREFIX = "[Korvane, Inc.][Korvane Quorin Driver]";

// Odbc3State and Odbc3Message use these fields without testing for null, so an entry of
// ODBC3_STATES must fill all three, with states of five characters.
struct StatePair {
    const char* Odbc3;
    const char* Odbc2;  // null: the driver's string table has it
    const char* Message;  // null: the driver's string table has it
};

// By error code 0..25: the ODBC 3 state (the ODBC 2 state and the message are the string table's).
const char* const BASE_STATES[] = {
    "00000", "HY001", "01004", "HYC00", "34000", "3C000", "08002", "24000", "07009", "07006", "HYC00", "22003",
    "22018", "42000", "HY000", "HY000", "42000", "HY000", "HY000", "08001", "07002", "HY091", "HY092", "HY096",
    "22018", "01000",
};

// Indexed by code minus ERR3_SEQUENCE, so the order must be that of the ERR3 codes, with one entry
// for each code below ERR3_LAST. The code ERR3_SEQUENCE + 2, for instance, gives HY024. An entry
// put in the middle without its code would shift the states of all that follow.
const StatePair ODBC3_STATES[] = {
    {"HY010", "S1010", "Function sequence error"},
    {"HY090", "S1090", "Invalid string or buffer length"},
    {"HY024", "S1009", "Invalid attribute value"},
    {"HY092", "S1092", "Invalid attribute/option identifier"},
    {"HYC00", "S1C00", "Optional feature not implemented"},
    {"HY106", "S1106", "Fetch type out of range"},
    {"HY003", "S1003", "Program type out of range"},
    {"07009", "S1002", "Invalid descriptor index"},
    {"42S02", "S0002", "Base table or view not found"},
    {"42S22", "S0022", "Column not found"},
    {"01S02", "01S02", "Option value changed"},
    {"HY009", "S1009", "Invalid use of null pointer"},
    {"HY017", "S1017", "Invalid use of an automatically allocated descriptor handle"},
    {"HY012", "S1012", "Invalid transaction operation code"},
    {"HY091", "S1091", "Invalid descriptor field identifier"},
    {"01S06", "01S06", "Attempt to fetch before the result set returned the first rowset"},
    {"25000", "25000", "Invalid transaction state"},
    {"HYT00", "S1T00", "Timeout expired"},
    {"HY000", "S1000", "General error"},
};

const int BASE_COUNT = int(sizeof BASE_STATES / sizeof BASE_STATES[0]);

// The range is half open: ERR3_LAST itself has no entry. Null sends the callers on to BASE_STATES
// or the string table.
const StatePair* Odbc3Pair(int code) {
    if (code < ERR3_SEQUENCE || code >= ERR3_LAST) return nullptr;
    return &ODBC3_STATES[code - ERR3_SEQUENCE];
}

// The pending code of a handle, or null for a null handle or an unknown type.
int16_t* ErrorFieldOf(SQLSMALLINT handleType, SQLHANDLE handle, int32_t* version) {
    // Tested before the casts below, which read through the handle. The caller's version then
    // keeps the value it was given.
    if (handle == nullptr) return nullptr;
    // The handle must really be of the type named, as the casts rely on it. The result points into
    // the handle's own structure, which lets SQLErrorW clear the record through it.
    switch (handleType) {
        case SQL_HANDLE_ENV: {
            Environment* env = static_cast<Environment*>(handle);
            *version = Odbc3Version(env);
            return &env->ErrorCode;
        }
        case SQL_HANDLE_DBC: {
            Connection* dbc = static_cast<Connection*>(handle);
            *version = Odbc3Version(dbc->Environment);
            return &dbc->ErrorCode;
        }
        case SQL_HANDLE_STMT: {
            Statement* stmt = static_cast<Statement*>(handle);
            *version = Odbc3Version(stmt->Connection->Environment);
            return &stmt->ErrorCode;
        }
        // The ODBC version is kept on the environment alone, so a descriptor reaches it through
        // its statement and that statement's connection.
        case SQL_HANDLE_DESC: {
            Descriptor* desc = static_cast<Descriptor*>(handle);
            *version = Odbc3Version(desc->Statement->Connection->Environment);
            return &desc->ErrorCode;
        }
        default:
            return nullptr;
    }
}

// The detail of a statement's pending record; empty for other handles.
const char* DetailOf(SQLSMALLINT handleType, SQLHANDLE handle) {
    // Points into the statement rather than to a copy, so it must be used before the detail is
    // written again.
    return handleType == SQL_HANDLE_STMT && handle != nullptr ? static_cast<Statement*>(handle)->ErrorDetail : "";
}

// Decides between SQL_SUCCESS_WITH_INFO and SQL_ERROR in Odbc3Result and in SQL_DIAG_RETURNCODE. A
// new code that should not fail a call has to be added here.
bool IsWarning(int code) {
    return code == ERR_TRUNCATED || code == ERR_PACK_OWED || code == ERR3_VALUE_CHANGED || code == ERR3_BEFORE_START;
}

}  // namespace

// Stores the code even when it is ERR_NONE, so reporting a success also clears what was pending.
SQLRETURN Odbc3Result(int16_t* errorField, int code) {
    *errorField = static_cast<int16_t>(code);
    if (code == ERR_NONE) return SQL_SUCCESS;
    return IsWarning(code) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

int32_t Odbc3Version(const Environment* env) {
    // Until a version is set, or without an environment, the states are those of ODBC 3.
    if (env == nullptr || env->OdbcVersion == 0) return SQL_OV_ODBC3;
    return env->OdbcVersion;
}

// The state buffer needs six bytes: five characters and the terminator. A code in neither table
// gets HY000 in both versions.
void Odbc3State(int code, int32_t version, char* state) {
    const StatePair* pair = Odbc3Pair(code);
    const char* text = "HY000";
    if (pair != nullptr) {
        // Only SQL_OV_ODBC2 itself picks the old states; another version value gets the ODBC 3
        // ones. ERR3_TIMEOUT, for example, gives S1T00 or HYT00.
        text = version == SQL_OV_ODBC2 ? pair->Odbc2 : pair->Odbc3;
    } else if (code >= 0 && code < BASE_COUNT) {
        if (version == SQL_OV_ODBC2) {
            char loaded[256];
            // A string table entry begins with its ODBC 2 state. If it cannot be loaded or is
            // shorter than five characters, the ODBC 3 state below stands in.
            if (PlatLoadString(code, loaded, sizeof loaded) >= 5) {
                std::memcpy(state, loaded, 5);
                state[5] = '\0';
                return;
            }
        }
        text = BASE_STATES[code];
    }
    std::memcpy(state, text, 5);
    state[5] = '\0';
}

void Odbc3Message(int code, const char* detail, char* message, int messageMax) {
    const StatePair* pair = Odbc3Pair(code);
    if (pair != nullptr) {
        // Only these two codes show the detail, so text that an earlier failure left on the
        // statement does not appear under another error. A lock timeout reads "Timeout expired:
        // table T is held by another connection".
        bool detailed = (code == ERR3_TIMEOUT || code == ERR3_DAMAGED) && detail != nullptr && detail[0] != '\0';
        std::snprintf(message, size_t(messageMax), "%s%s%s%s", MESSAGE_PREFIX, pair->Message, detailed ? ": " : "",
                      detailed ? detail : "");
        return;
    }
    char loaded[256];
    int n = PlatLoadString(code, loaded, sizeof loaded);
    // The text starts after the five characters of the state and one separator: from "S1001 Text",
    // 10 characters long, it takes "Text". An entry of six characters or fewer has no text and
    // gives an empty message.
    std::snprintf(message, size_t(messageMax), "%s", n > 6 ? loaded + 6 : "");
}

namespace {

// The one record of a handle: SQLSTATE, native code and message, with the message cut to whole characters.
SQLRETURN DiagRecord(int code, const char* detail, int32_t version, SQLWCHAR* state, SQLINTEGER* native,
                     SQLWCHAR* message, SQLSMALLINT messageMax, SQLSMALLINT* messageLength) {
    char stateText[6];
    Odbc3State(code, version, stateText);
    // The caller's state buffer must hold six characters, as the size is fixed here and not passed
    // in.
    if (state != nullptr) ReturnWideString(reinterpret_cast<uint16_t*>(state), 6, nullptr, stateText);
    if (native != nullptr) *native = code;
    char text[512];
    Odbc3Message(code, detail, text, sizeof text);
    int cut = ReturnWideChars(message, messageMax, messageLength, text);
    // Only a cut message changes the result; the state and the native code have been returned in
    // full by then.
    return cut == ERR_TRUNCATED ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

const char* OriginOf(const char* state, bool subclass) {
    // States of ODBC's own classes (IM, HY, and the ODBC subclasses 01S, 07S, 42S, ...) come from ODBC 3.
    if (std::strncmp(state, "IM", 2) == 0 || std::strncmp(state, "HY", 2) == 0) return "ODBC 3.0";
    // An S as third character marks an ODBC subclass within a standard class: 42S02 has the class
    // origin ISO 9075 and the subclass origin ODBC 3.0, while 22003 has ISO 9075 for both.
    if (subclass && state[2] == 'S') return "ODBC 3.0";
    return "ISO 9075";
}

}  // namespace

extern "C" {

// Reading leaves the record pending, so it can be read again, for instance with a larger buffer.
// SQLErrorW differs in this.
SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLWCHAR* Sqlstate,
                                 SQLINTEGER* NativeError, SQLWCHAR* MessageText, SQLSMALLINT BufferLength,
                                 SQLSMALLINT* TextLength) {
    int32_t version = SQL_OV_ODBC3;
    int16_t* pending = ErrorFieldOf(HandleType, Handle, &version);
    if (pending == nullptr) return SQL_INVALID_HANDLE;
    // Bad arguments are refused before the look at the pending code, and nothing is posted for
    // them: that would replace the very record being read.
    if (RecNumber < 1 || BufferLength < 0) return SQL_ERROR;
    // A handle holds one record at most, so an application that counts up from 1 stops at record
    // 2.
    if (*pending == ERR_NONE || RecNumber > 1) return SQL_NO_DATA;
    return DiagRecord(*pending, DetailOf(HandleType, Handle), version, Sqlstate, NativeError, MessageText, BufferLength,
                      TextLength);
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                   SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                   SQLSMALLINT* StringLength) {
    int32_t version = SQL_OV_ODBC3;
    int16_t* pending = ErrorFieldOf(HandleType, Handle, &version);
    if (pending == nullptr) return SQL_INVALID_HANDLE;
    int code = *pending;
    SQLLEN length = 0;
    // Returns a text field, with lengths in bytes, where SQLGetDiagRecW counts characters.
    // StringLength is narrowed from the SQLLEN that ReturnWideBytes fills.
    auto text = [&](const char* value) {
        int cut = ReturnWideBytes(DiagInfo, BufferLength, &length, value);
        if (StringLength != nullptr) *StringLength = static_cast<SQLSMALLINT>(length);
        return cut == ERR_TRUNCATED ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    };
    // Header fields.
    switch (DiagIdentifier) {
        // Header fields are answered whatever RecNumber is, and also when nothing is pending; the
        // count is then 0.
        case SQL_DIAG_NUMBER:
            if (DiagInfo != nullptr) *static_cast<SQLINTEGER*>(DiagInfo) = code == ERR_NONE ? 0 : 1;
            return SQL_SUCCESS;
        case SQL_DIAG_RETURNCODE:
            if (DiagInfo != nullptr)
                *static_cast<SQLRETURN*>(DiagInfo) =
                    code == ERR_NONE ? SQL_SUCCESS : IsWarning(code) ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
            return SQL_SUCCESS;
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_CURSOR_ROW_COUNT:
            // Must come before the cast to Statement below, as other handles have no row count.
            if (HandleType != SQL_HANDLE_STMT) return SQL_ERROR;
            if (DiagInfo != nullptr)
                *static_cast<SQLLEN*>(DiagInfo) =
                    DiagIdentifier == SQL_DIAG_ROW_COUNT ? static_cast<Statement*>(Handle)->RowCount : -1;
            return SQL_SUCCESS;
        case SQL_DIAG_DYNAMIC_FUNCTION:
            if (HandleType != SQL_HANDLE_STMT) return SQL_ERROR;
            return text("");
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            if (HandleType != SQL_HANDLE_STMT) return SQL_ERROR;
            if (DiagInfo != nullptr) *static_cast<SQLINTEGER*>(DiagInfo) = SQL_DIAG_UNKNOWN_STATEMENT;
            return SQL_SUCCESS;
        default:
            break;
    }
    // Record fields: record 1 only.
    if (RecNumber < 1) return SQL_ERROR;
    if (code == ERR_NONE || RecNumber > 1) return SQL_NO_DATA;
    char state[6];
    // Made once for the state and for both origin fields, which are worked out from its
    // characters.
    Odbc3State(code, version, state);
    switch (DiagIdentifier) {
        case SQL_DIAG_SQLSTATE: return text(state);
        case SQL_DIAG_NATIVE:
            if (DiagInfo != nullptr) *static_cast<SQLINTEGER*>(DiagInfo) = code;
            return SQL_SUCCESS;
        case SQL_DIAG_MESSAGE_TEXT: {
            char message[512];
            Odbc3Message(code, DetailOf(HandleType, Handle), message, sizeof message);
            return text(message);
        }
        case SQL_DIAG_CLASS_ORIGIN: return text(OriginOf(state, false));
        case SQL_DIAG_SUBCLASS_ORIGIN: return text(OriginOf(state, true));
        case SQL_DIAG_CONNECTION_NAME: return text("");
        case SQL_DIAG_SERVER_NAME: return text("");
        // The record does not keep which column or row it came from, so both are reported as
        // unknown. Their widths differ: SQLINTEGER for the column, SQLLEN for the row.
        case SQL_DIAG_COLUMN_NUMBER:
            if (DiagInfo != nullptr) *static_cast<SQLINTEGER*>(DiagInfo) = SQL_COLUMN_NUMBER_UNKNOWN;
            return SQL_SUCCESS;
        case SQL_DIAG_ROW_NUMBER:
            if (DiagInfo != nullptr) *static_cast<SQLLEN*>(DiagInfo) = SQL_ROW_NUMBER_UNKNOWN;
            return SQL_SUCCESS;
        default:
            return SQL_ERROR;
    }
}

// The ODBC 2 form: the innermost handle's record, which the call then clears.
SQLRETURN SQL_API SQLErrorW(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLWCHAR* Sqlstate, SQLINTEGER* NativeError,
                            SQLWCHAR* MessageText, SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
    int32_t version = SQL_OV_ODBC3;
    // Only the innermost handle given is looked at: with a statement passed, an error pending on
    // its connection is not reported.
    int16_t* pending = hstmt != nullptr   ? ErrorFieldOf(SQL_HANDLE_STMT, hstmt, &version)
                       : hdbc != nullptr  ? ErrorFieldOf(SQL_HANDLE_DBC, hdbc, &version)
                                          : ErrorFieldOf(SQL_HANDLE_ENV, henv, &version);
    if (pending == nullptr) return SQL_INVALID_HANDLE;
    int code = *pending;
    // The outputs are filled even without a record, so the application does not read leftovers of
    // an earlier call.
    if (code == ERR_NONE) {
        if (Sqlstate != nullptr) ReturnWideString(reinterpret_cast<uint16_t*>(Sqlstate), 6, nullptr, "00000");
        if (NativeError != nullptr) *NativeError = 0;
        ReturnWideChars(MessageText, BufferLength, TextLength, "");
        return SQL_NO_DATA;
    }
    *pending = ERR_NONE;
    // Works from the copy in code, since the pending field is already cleared. The next call gives
    // SQL_NO_DATA, even if this message was cut.
    return DiagRecord(code, hstmt != nullptr ? DetailOf(SQL_HANDLE_STMT, hstmt) : "", version, Sqlstate, NativeError,
                      MessageText, BufferLength, TextLength);
}

}  // extern "C"

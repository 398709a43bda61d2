// SQLGetInfo, SQLGetTypeInfo and the four option calls: the driver's fixed capabilities and behaviour.
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "info/getinfo.h"
#include "info/options.h"
#include "table/table.h"

namespace {

// The string answer of an information type that reads the connection or the table layer.
const char* InfoText(const Connection* dbc, const InfoAnswer& answer) {
    // Answers that depend on a connection come from the handle or the table layer at call time, so
    // they can change between calls. The default branch covers fixed answers, where a null Text
    // becomes the empty string, so the caller receives a string even for an answer without text.
    switch (answer.Source) {
        case INFO_DATA_SOURCE_NAME:
            // A single blank marks a connection made without a data source name.
            return std::strcmp(dbc->DataSourceName, " ") == 0 ? "" : dbc->DataSourceName;
        // Before SQLConnect and after a disconnect there is no database to ask, so the answer is
        // the empty string and the information call still succeeds.
        case INFO_DATABASE_NAME: return dbc->Database != nullptr ? TblDatabaseName(dbc->Database) : "";
        case INFO_USER_NAME: return dbc->Database != nullptr ? TblUserName(dbc->Database) : "";
        case INFO_DRIVER_NAME: return TblDriverFileName();
        case INFO_DBMS_NAME: return TblDbmsName();
        case INFO_DBMS_VERSION: return TblDbmsVersion();
        default: return answer.Text != nullptr ? answer.Text : "";
    }
}

// Three answers are asked of the table layer; the others carry their number in the answer record.
// The result is 32 bits wide whatever the type, and GetInfo narrows it for INFO_SMALL.
uint32_t InfoNumber(const InfoAnswer& answer) {
    switch (answer.Source) {
        case INFO_IDENTIFIER_CASE: return TblNamesCaseSensitive() ? SQL_IC_SENSITIVE : SQL_IC_MIXED;
        case INFO_MAX_COLUMN_NAME: return static_cast<uint32_t>(TblMaxColumnNameLength());
        case INFO_MAX_TABLE_NAME: return static_cast<uint32_t>(TblMaxTableNameLength());
        default: return answer.Number;
    }
}

// InfoAnswerOf classifies the type once. Form then decides how the answer is written, while
// Source, used in InfoText and InfoNumber, decides where its value comes from. A new information
// type needs both to agree.
SQLRETURN GetInfo(Connection* dbc, SQLUSMALLINT infoType, SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                  SQLSMALLINT* pcbInfoValue) {
    dbc->ErrorCode = ERR_NONE;
    InfoAnswer answer = InfoAnswerOf(infoType);
    switch (answer.Form) {
        case INFO_TEXT:
            return ConnResult(dbc, ReturnString(static_cast<char*>(rgbInfoValue), cbInfoValueMax, pcbInfoValue,
                                                InfoText(dbc, answer)));
        // Numeric answers have a fixed size, so cbInfoValueMax plays no part here: two bytes are
        // written, and the length reported is 2. The copy goes through memcpy because the caller's
        // buffer need not be aligned. Either output pointer may be null and is then skipped.
        case INFO_SMALL: {
            SQLUSMALLINT value = static_cast<SQLUSMALLINT>(InfoNumber(answer));
            if (rgbInfoValue != nullptr) std::memcpy(rgbInfoValue, &value, sizeof value);
            if (pcbInfoValue != nullptr) *pcbInfoValue = sizeof value;
            return SQL_SUCCESS;
        }
        // The same as the small form but four bytes wide. Choosing the wrong form for a type would
        // overwrite the caller's variable or leave half of it unset.
        case INFO_INTEGER: {
            SQLUINTEGER value = InfoNumber(answer);
            if (rgbInfoValue != nullptr) std::memcpy(rgbInfoValue, &value, sizeof value);
            if (pcbInfoValue != nullptr) *pcbInfoValue = sizeof value;
            return SQL_SUCCESS;
        }
        // A type the driver knows but has no answer for gets a different error from an unknown
        // type, which falls to the default branch.
        case INFO_NOT_SUPPORTED:
            return ConnResult(dbc, ERR_NOT_SUPPORTED);
        default:
            return ConnResult(dbc, ERR_INFO_TYPE);
    }
}

// A set call: the value is compared as 32 bits; nothing is remembered.
int SetOption(int call, SQLUSMALLINT option, SQLULEN vParam) {
    OptionRule rule = OptionRuleOf(call, option);
    // Where SQLULEN has 64 bits the upper half is dropped before the comparison: 0x100000005 is
    // compared as 5.
    uint32_t value = static_cast<uint32_t>(vParam);
    switch (rule.Rule) {
        case OPTION_OUT_OF_RANGE: return ERR_OPTION_TYPE;
        // Success here means only that the value is tolerated. Nothing is stored, so the driver
        // behaves as before.
        case OPTION_ANY: return ERR_NONE;
        // The single value accepted is the one that matches what the driver does anyway; a request
        // for another is refused, so the application learns that it has no effect.
        case OPTION_ONLY: return value == rule.Number ? ERR_NONE : ERR_NOT_CAPABLE;
        default: return ERR_NOT_CAPABLE;
    }
}

// A get call: a 32-bit number or the empty string at pvParam.
int GetOption(int call, SQLUSMALLINT option, SQLPOINTER pvParam) {
    OptionRule rule = OptionRuleOf(call, option);
    switch (rule.Rule) {
        case OPTION_OUT_OF_RANGE: return ERR_OPTION_TYPE;
        case OPTION_NUMBER: {
            // Four bytes are written whatever the option, so the caller's variable must be at
            // least that large.
            SQLUINTEGER value = rule.Number;
            if (pvParam != nullptr) std::memcpy(pvParam, &value, sizeof value);
            return ERR_NONE;
        }
        case OPTION_TEXT:
            if (pvParam != nullptr) static_cast<char*>(pvParam)[0] = '\0';
            return ERR_NONE;
        default:
            return ERR_NOT_CAPABLE;
    }
}

SQLRETURN GetTypeInfo(Statement* stmt, SQLSMALLINT fSqlType) {
    stmt->ErrorCode = ERR_NONE;
    // This check comes first because a refused call must leave the statement as it was. If the
    // tree were released earlier, a call made while a SELECT is open would destroy the result
    // being read.
    int code = BeginResultSet(stmt);
    if (code != ERR_NONE) return StmtResult(stmt, code);
    // A handle holds either SQL text or a result of its own, never both.
    if (stmt->ParseTree != nullptr) ReleaseParseTree(stmt);
    // From here on the statement counts as holding a result, so PrepareText and ExecutePrepared
    // refuse it until it is closed. No rows are built at this point; only the filter and the
    // position are kept.
    stmt->ResultKind = RESULT_TYPE_INFO;
    stmt->CatalogMode = 0;
    stmt->TypeFilter = fSqlType;  // not validated: an unknown type simply has no row
    stmt->RowNumber = ROW_BEFORE_FIRST;
    stmt->RowCount = -1;
    stmt->GetDataColumn = 0;
    stmt->GetDataOffset = 0;
    return SQL_SUCCESS;
}

}  // namespace

SQLRETURN DrvGetInfo(SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue,
                             SQLSMALLINT cbInfoValueMax, SQLSMALLINT* pcbInfoValue) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    return GetInfo(static_cast<Connection*>(hdbc), fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
}

SQLRETURN DrvGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT fSqlType) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return GetTypeInfo(static_cast<Statement*>(hstmt), fSqlType);
}

SQLRETURN DrvSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption, SQLULEN vParam) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    Connection* dbc = static_cast<Connection*>(hdbc);
    dbc->ErrorCode = ERR_NONE;
    return ConnResult(dbc, SetOption(OPTION_SET_CONNECT, fOption, vParam));
}

SQLRETURN DrvGetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption, SQLPOINTER pvParam) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    Connection* dbc = static_cast<Connection*>(hdbc);
    dbc->ErrorCode = ERR_NONE;
    return ConnResult(dbc, GetOption(OPTION_GET_CONNECT, fOption, pvParam));
}

SQLRETURN DrvSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption, SQLULEN vParam) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    Statement* stmt = static_cast<Statement*>(hstmt);
    stmt->ErrorCode = ERR_NONE;
    return StmtResult(stmt, SetOption(OPTION_SET_STMT, fOption, vParam));
}

SQLRETURN DrvGetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption, SQLPOINTER pvParam) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    Statement* stmt = static_cast<Statement*>(hstmt);
    stmt->ErrorCode = ERR_NONE;
    return StmtResult(stmt, GetOption(OPTION_GET_STMT, fOption, pvParam));
}


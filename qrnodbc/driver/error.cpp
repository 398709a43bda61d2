// SQLError: reports and clears the pending error of one handle with its SQLSTATE and message.
#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

SQLRETURN DrvError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* szSqlState,
                                      SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                                      SQLSMALLINT* pcbErrorMsg) {
    int16_t* pending;
    if (hstmt != nullptr)
        pending = &static_cast<Statement*>(hstmt)->ErrorCode;
    else if (hdbc != nullptr)
        pending = &static_cast<Connection*>(hdbc)->ErrorCode;
    else if (henv != nullptr)
        pending = &static_cast<Environment*>(henv)->ErrorCode;
    else
        return SQL_INVALID_HANDLE;

    int code = *pending;
    *pending = ERR_NONE;
    if (pfNativeError != nullptr) *pfNativeError = code;

    // The string is "SSSSS message": the SQLSTATE, one blank, the text.
    char text[256];
    int n = PlatLoadString(code, text, sizeof text);
    if (n < 5) {
        std::strcpy(text, "S0000 ");
        n = 6;
    }
    if (szSqlState != nullptr) {
        std::memcpy(szSqlState, text, 5);
        szSqlState[5] = '\0';
    }
    // The pack warning tells the room the pack needs.
    if (code == ERR_PACK_OWED && hstmt != nullptr)
        snprintf(text + n, sizeof text - static_cast<size_t>(n), ": %lld bytes",
                 static_cast<long long>(static_cast<Statement*>(hstmt)->PackOwedBytes));
    const char* message = n > 6 ? text + 6 : "";
    int returned = ReturnString(reinterpret_cast<char*>(szErrorMsg), cbErrorMsgMax, pcbErrorMsg, message);

    if (code == ERR_NONE) return SQL_NO_DATA_FOUND;
    return returned == ERR_TRUNCATED ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

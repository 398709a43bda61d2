// Storing an error code on a handle and answering the matching ODBC return code.
#ifndef QRN_DRIVER_DIAG_H
#define QRN_DRIVER_DIAG_H

#include "convert/errors.h"
#include "driver/handles.h"

// 0 -> SQL_SUCCESS; the warnings (truncated, pack owed) -> SQL_SUCCESS_WITH_INFO; any other code
// -> SQL_ERROR.
// The code is left in the handle's ErrorCode for SQLError.
inline SQLRETURN ReturnCodeFor(int16_t* errorField, int code) {
    *errorField = static_cast<int16_t>(code);
    if (code == ERR_NONE) return SQL_SUCCESS;
    if (code == ERR_TRUNCATED || code == ERR_PACK_OWED) return SQL_SUCCESS_WITH_INFO;
    return SQL_ERROR;
}

inline SQLRETURN EnvResult(Environment* env, int code) { return ReturnCodeFor(&env->ErrorCode, code); }
inline SQLRETURN ConnResult(Connection* dbc, int code) { return ReturnCodeFor(&dbc->ErrorCode, code); }
inline SQLRETURN StmtResult(Statement* stmt, int code) { return ReturnCodeFor(&stmt->ErrorCode, code); }

#endif

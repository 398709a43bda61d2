// SQLGetFunctions: which ODBC functions the driver supports. The driver manager asks at connect
// time and dispatches by the answer, so this must work before anything else can be reached.
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"

namespace {

bool Supported(unsigned function) {
    if (function >= 1 && function <= 21) return true;  // SQLAllocConnect .. SQLSetCursorName
    if (function == 23) return true;                   // SQLTransact
    if (function >= 40 && function <= 54) return true; // SQLColumns .. SQLTables
    // SQLDescribeParam, SQLExtendedFetch (without it the driver manager refuses SQLFetchScroll),
    // SQLMoreResults, SQLNumParams (clients ask for it before every parameterised execute),
    // SQLBindParameter.
    return function == 58 || function == 59 || function == 61 || function == 63 || function == 72;
}

}  // namespace

SQLRETURN DrvGetFunctions(SQLHDBC hdbc, SQLUSMALLINT fFunction, SQLUSMALLINT* pfExists) {
    Connection* dbc = static_cast<Connection*>(hdbc);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    if (pfExists == nullptr) return SQL_SUCCESS;
    if (fFunction == SQL_API_ALL_FUNCTIONS) {
        pfExists[0] = SQL_FALSE;
        for (unsigned f = 1; f < 100; ++f) pfExists[f] = Supported(f) ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    }
    *pfExists = Supported(fFunction) ? SQL_TRUE : SQL_FALSE;
    return SQL_SUCCESS;
}

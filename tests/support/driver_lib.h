// Test helper: the built driver loaded with dlopen, as a driver manager loads it, with its exports bound by name.
#ifndef QRN_TESTS_DRIVER_LIB_H
#define QRN_TESTS_DRIVER_LIB_H

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace qrntest {

// The driver's own entry points, for calls the driver manager would answer or refuse itself.
struct DriverLib {
    void* Handle = nullptr;
    decltype(&::SQLAllocEnv) AllocEnv = nullptr;
    decltype(&::SQLAllocConnect) AllocConnect = nullptr;
    decltype(&::SQLAllocStmt) AllocStmt = nullptr;
    decltype(&::SQLFreeEnv) FreeEnv = nullptr;
    decltype(&::SQLFreeConnect) FreeConnect = nullptr;
    decltype(&::SQLFreeStmt) FreeStmt = nullptr;
    decltype(&::SQLConnect) Connect = nullptr;
    decltype(&::SQLDriverConnect) DriverConnect = nullptr;
    decltype(&::SQLBrowseConnect) BrowseConnect = nullptr;
    decltype(&::SQLDisconnect) Disconnect = nullptr;
    decltype(&::SQLError) Error = nullptr;
    decltype(&::SQLPrepare) Prepare = nullptr;
    decltype(&::SQLExecute) Execute = nullptr;
    decltype(&::SQLExecDirect) ExecDirect = nullptr;
    decltype(&::SQLNumResultCols) NumResultCols = nullptr;
    decltype(&::SQLDescribeCol) DescribeCol = nullptr;
    decltype(&::SQLColAttributes) ColAttributes = nullptr;
    decltype(&::SQLBindCol) BindCol = nullptr;
    decltype(&::SQLFetch) Fetch = nullptr;
    decltype(&::SQLExtendedFetch) ExtendedFetch = nullptr;
    decltype(&::SQLGetData) GetData = nullptr;
    decltype(&::SQLSetPos) SetPos = nullptr;
    decltype(&::SQLTables) Tables = nullptr;
    decltype(&::SQLSpecialColumns) SpecialColumns = nullptr;
    decltype(&::SQLPrimaryKeys) PrimaryKeys = nullptr;
    decltype(&::SQLGetTypeInfo) GetTypeInfo = nullptr;
    decltype(&::SQLGetInfo) GetInfo = nullptr;
    decltype(&::SQLGetFunctions) GetFunctions = nullptr;
    decltype(&::SQLSetConnectOption) SetConnectOption = nullptr;
    decltype(&::SQLGetConnectOption) GetConnectOption = nullptr;
    decltype(&::SQLSetStmtOption) SetStmtOption = nullptr;
    decltype(&::SQLGetStmtOption) GetStmtOption = nullptr;
    int (*DllMain)(void*, unsigned long, void*) = nullptr;
    void (*LoadByOrdinal)() = nullptr;

    // Opens DriverLibraryPath() (RTLD_NOW | RTLD_LOCAL) and binds every entry point above. On
    // failure *error names the library error or the missing export and the library is closed.
    bool Load(std::string* error);
    // Closes the library if it is open.
    void Unload();
};

// The driver loaded on first use and never unloaded, as a driver manager keeps it (unloading would
// also drop what the installer library cached of the profile). Null when it cannot be loaded, with
// the reason in *error.
const DriverLib* KeptDriverLib(std::string* error);

}  // namespace qrntest

#endif

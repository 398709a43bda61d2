// The built driver loaded with dlopen and its exports bound by name.
#include "driver_lib.h"

#include <dlfcn.h>

#include "odbc_env.h"

namespace qrntest {

namespace {

// Opens the built driver and resolves its entry points into typed pointers, so tests can call it
// with no driver manager in between. Load opens the library and runs Bind for one export after
// another, stopping at the first that is missing and closing the library again. KeptDriverLib
// wraps one process-wide instance that is loaded on the first call; later calls report that same
// outcome.
template <typename F>
bool Bind(void* handle, F* f, const char* name, std::string* error) {
    *f = reinterpret_cast<F>(dlsym(handle, name));
    if (*f == nullptr) *error = std::string("missing export ") + name;
    return *f != nullptr;
}

}  // namespace

bool DriverLib::Load(std::string* error) {
    // RTLD_NOW makes unresolved functions fail here instead of at a later call. RTLD_LOCAL keeps
    // the driver's SQL names out of symbol lookup for other libraries, since the driver manager
    // exports the same names.
    Handle = dlopen(DriverLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
        // Reading dlerror clears it, so the text is fetched once and kept.
        const char* why = dlerror();
        *error = why != nullptr ? why : "dlopen failed";
        return false;
    }
    bool ok = Bind(Handle, &AllocEnv, "SQLAllocEnv", error) && Bind(Handle, &AllocConnect, "SQLAllocConnect", error) &&
              Bind(Handle, &AllocStmt, "SQLAllocStmt", error) && Bind(Handle, &FreeEnv, "SQLFreeEnv", error) &&
              Bind(Handle, &FreeConnect, "SQLFreeConnect", error) && Bind(Handle, &FreeStmt, "SQLFreeStmt", error) &&
              Bind(Handle, &Connect, "SQLConnect", error) && Bind(Handle, &DriverConnect, "SQLDriverConnect", error) &&
              Bind(Handle, &BrowseConnect, "SQLBrowseConnect", error) &&
              Bind(Handle, &Disconnect, "SQLDisconnect", error) && Bind(Handle, &Error, "SQLError", error) &&
              Bind(Handle, &Prepare, "SQLPrepare", error) && Bind(Handle, &Execute, "SQLExecute", error) &&
              Bind(Handle, &ExecDirect, "SQLExecDirect", error) &&
              Bind(Handle, &NumResultCols, "SQLNumResultCols", error) &&
              Bind(Handle, &DescribeCol, "SQLDescribeCol", error) &&
              Bind(Handle, &ColAttributes, "SQLColAttributes", error) && Bind(Handle, &BindCol, "SQLBindCol", error) &&
              Bind(Handle, &Fetch, "SQLFetch", error) && Bind(Handle, &ExtendedFetch, "SQLExtendedFetch", error) &&
              Bind(Handle, &GetData, "SQLGetData", error) &&
              Bind(Handle, &SetPos, "SQLSetPos", error) && Bind(Handle, &Tables, "SQLTables", error) &&
              Bind(Handle, &SpecialColumns, "SQLSpecialColumns", error) &&
              Bind(Handle, &PrimaryKeys, "SQLPrimaryKeys", error) &&
              Bind(Handle, &GetTypeInfo, "SQLGetTypeInfo", error) && Bind(Handle, &GetInfo, "SQLGetInfo", error) &&
              Bind(Handle, &GetFunctions, "SQLGetFunctions", error) &&
              Bind(Handle, &SetConnectOption, "SQLSetConnectOption", error) &&
              Bind(Handle, &GetConnectOption, "SQLGetConnectOption", error) &&
              Bind(Handle, &SetStmtOption, "SQLSetStmtOption", error) &&
              Bind(Handle, &GetStmtOption, "SQLGetStmtOption", error) && Bind(Handle, &DllMain, "DllMain", error) &&
              Bind(Handle, &LoadByOrdinal, "LoadByOrdinal", error);
    if (!ok) Unload();
    return ok;
}

// Only Handle is reset. The bound pointers keep their old values and must not be called after
// this.
void DriverLib::Unload() {
    if (Handle != nullptr) dlclose(Handle);
    Handle = nullptr;
}

const DriverLib* KeptDriverLib(std::string* error) {
    static DriverLib kept;
    static std::string why;
    // The statics initialise in order, so kept and why exist before Load uses them. A failed load
    // is not retried.
    static bool ok = kept.Load(&why);
    if (!ok) *error = why;
    return ok ? &kept : nullptr;
}

}  // namespace qrntest

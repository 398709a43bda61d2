// Both DLLs as a loader sees them: the driver's ordinal export table, its string resources and
// SQLError texts loaded from them, and the plug-in's three exports and module name.
#include "wintest.h"

#include <set>

namespace {

struct Export {
  int Ordinal;
  const char* Name;
};

// The list runs in ascending ordinals and leaves out 22, 57 and 71. DriverExportTable compares the
// whole set with the DLL's export directory, so adding or removing an export there needs the
// matching edit here.
const Export DRIVER_EXPORTS[] = {
    {1, "SQLAllocConnect"}, {2, "SQLAllocEnv"}, {3, "SQLAllocStmt"}, {4, "SQLBindCol"},
    {5, "SQLCancel"}, {6, "SQLColAttributes"}, {7, "SQLConnect"}, {8, "SQLDescribeCol"},
    {9, "SQLDisconnect"}, {10, "SQLError"}, {11, "SQLExecDirect"}, {12, "SQLExecute"},
    {13, "SQLFetch"}, {14, "SQLFreeConnect"}, {15, "SQLFreeEnv"}, {16, "SQLFreeStmt"},
    {17, "SQLGetCursorName"}, {18, "SQLNumResultCols"}, {19, "SQLPrepare"}, {20, "SQLRowCount"},
    {21, "SQLSetCursorName"}, {23, "SQLTransact"}, {40, "SQLColumns"}, {41, "SQLDriverConnect"},
    {42, "SQLGetConnectOption"}, {43, "SQLGetData"}, {44, "SQLGetFunctions"}, {45, "SQLGetInfo"},
    {46, "SQLGetStmtOption"}, {47, "SQLGetTypeInfo"}, {48, "SQLParamData"}, {49, "SQLPutData"},
    {50, "SQLSetConnectOption"}, {51, "SQLSetStmtOption"}, {52, "SQLSpecialColumns"},
    {53, "SQLStatistics"}, {54, "SQLTables"}, {55, "SQLBrowseConnect"},
    {56, "SQLColumnPrivileges"}, {58, "SQLDescribeParam"}, {59, "SQLExtendedFetch"},
    {60, "SQLForeignKeys"}, {61, "SQLMoreResults"}, {62, "SQLNativeSql"}, {63, "SQLNumParams"},
    {64, "SQLParamOptions"}, {65, "SQLPrimaryKeys"}, {66, "SQLProcedureColumns"},
    {67, "SQLProcedures"}, {68, "SQLSetPos"}, {69, "SQLSetScrollOptions"},
    {70, "SQLTablePrivileges"}, {72, "SQLBindParameter"}, {199, "LoadByOrdinal"},
    {202, "DllMain"}, {333, "dlgDirectory"}, {334, "dlgSetup"}, {335, "ConfigDSN"},
};

// The string table as the source lists it; the DLL's resources must hold exactly these.
struct StringEntry {
  int Id;
  const char* Text;
};
// Turns each QRN_STRING entry of the included list into one brace initializer with its trailing
// comma, so the list expands directly into the array's elements.
#define QRN_STRING(id, text) {id, text},
const StringEntry STRINGS[] = {
#include "string_table.inc"
};
#undef QRN_STRING

// What the module's export directory holds, read straight from the loaded image.
struct ExportDirectory {
  std::string ModuleName;
  std::set<int> Ordinals;            // ordinals with a function behind them
  std::vector<std::string> Names;    // exported names, in the directory's order
};

// Walks the PE headers of a module the loader has mapped: the addresses stored in them are offsets
// from the module's base, so each is added to base before use. The names are copied into the
// result, which therefore stays valid after the module is freed.
ExportDirectory ReadExportDirectory(HMODULE module) {
  ExportDirectory result;
  const BYTE* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // A zero address means the module has no export directory, and the result stays empty. Going on
  // would read the DOS header at base as if it were the directory.
  if (entry.VirtualAddress == 0) return result;
  const IMAGE_EXPORT_DIRECTORY* dir =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  result.ModuleName = reinterpret_cast<const char*>(base + dir->Name);
  const DWORD* functions = reinterpret_cast<const DWORD*>(base + dir->AddressOfFunctions);
  // The function table is indexed by ordinal minus Base, and unused ordinals inside the range are
  // zero entries. With Base 1, ordinal 23 sits at index 22, while index 21 holds 0 for the unused
  // 22. NumberOfFunctions counts such gaps too, so only non-zero entries are taken.
  for (DWORD i = 0; i < dir->NumberOfFunctions; ++i) {
    if (functions[i] != 0) result.Ordinals.insert(int(dir->Base + i));
  }
  const DWORD* names = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
  for (DWORD i = 0; i < dir->NumberOfNames; ++i) {
    result.Names.push_back(reinterpret_cast<const char*>(base + names[i]));
  }
  return result;
}

// Checks the table in both directions: each listed function must be found by ordinal and by name,
// and then the directory must hold no ordinal or name beyond the listed ones.
void DriverExportTable(HMODULE module) {
  std::set<int> listed;
  for (const Export& e : DRIVER_EXPORTS) {
    // MAKEINTRESOURCEA packs the ordinal into the pointer's low word, which makes GetProcAddress
    // look up a number instead of a string.
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(e.Ordinal));
    FARPROC byName = GetProcAddress(module, e.Name);
    CHECK(byOrdinal != nullptr, "ordinal %d (%s) not exported", e.Ordinal, e.Name);
    // Comparing the addresses catches two functions with swapped ordinals, which would both still
    // be found.
    CHECK(byOrdinal == byName, "ordinal %d is not the function %s", e.Ordinal, e.Name);
    listed.insert(e.Ordinal);
  }
  for (int ordinal : {22, 57, 71}) {
    CHECK(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) == nullptr, "ordinal %d is exported",
          ordinal);
  }
  for (const char* name : {"SQLSetParam", "SQLDataSources", "SQLDrivers"}) {
    CHECK(GetProcAddress(module, name) == nullptr, "%s is exported", name);
  }

  ExportDirectory dir = ReadExportDirectory(module);
  CHECK(dir.ModuleName == "QRNODBC.DLL", "export directory names the module '%s'",
        dir.ModuleName.c_str());
  // The sets are compared by content but the message prints only their sizes, so a failure showing
  // equal counts means that different ordinals are present.
  CHECK(dir.Ordinals == listed, "the directory has %u ordinals, the table %u",
        unsigned(dir.Ordinals.size()), unsigned(listed.size()));
  CHECK(dir.Names.size() == listed.size(), "the directory exports %u names",
        unsigned(dir.Names.size()));
  for (const std::string& name : dir.Names) {
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    if (name.rfind("SQL", 0) == 0 || name == "LoadByOrdinal" || name == "DllMain") continue;
    CHECK(name == "dlgDirectory" || name == "dlgSetup" || name == "ConfigDSN",
          "unexpected export %s", name.c_str());
    CHECK(name.find('@') == std::string::npos, "decorated export %s", name.c_str());
  }
}

void StringResources(HMODULE module) {
  for (const StringEntry& s : STRINGS) {
    char text[256] = {0};
    // LoadStringA returns the length without the terminator, or 0 when the id has no string; a
    // missing string then shows as '' in the message.
    int length = LoadStringA(module, UINT(s.Id), text, sizeof text);
    CHECK(length == int(std::strlen(s.Text)) && std::strcmp(text, s.Text) == 0,
          "string %d is '%s', the table says '%s'", s.Id, text, s.Text);
  }
  // No diagnostic string past the table's last one.
  int next = 0;
  // Finds the id after the highest one below 1000; larger ids are left out of the search. Ids 1,
  // 2, 40 and 1000 would give 41.
  for (const StringEntry& s : STRINGS)
    if (s.Id < 1000 && s.Id >= next) next = s.Id + 1;
  char text[256] = {0};
  CHECK(LoadStringA(module, UINT(next), text, sizeof text) == 0, "string %d exists: '%s'", next, text);
}

// SQLError hands out a pending error once, so the failing SQLGetInfo call has to be repeated
// before the truncation case can read the error again.
void SqlErrorFromResources(const wintest::Driver& d) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  CHECK(d.SQLAllocEnv(&env) == SQL_SUCCESS && d.SQLAllocConnect(env, &dbc) == SQL_SUCCESS,
        "allocating handles");
  CHECK(d.SQLError(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr) ==
            SQL_INVALID_HANDLE,
        "SQLError without handles");

  // An info type the driver does not know: error 23 with its resource text.
  SQLSMALLINT got = 0;
  char info[64];
  CHECK(d.SQLGetInfo(dbc, 9999, info, sizeof info, &got) == SQL_ERROR, "SQLGetInfo(9999)");
  SQLCHAR state[6] = {0};
  SQLCHAR message[256] = {0};
  // Starting at -1 makes the check below fail if the driver leaves native or length unwritten.
  SQLINTEGER native = -1;
  SQLSMALLINT length = -1;
  SQLRETURN rc = d.SQLError(env, dbc, nullptr, state, &native, message, sizeof message, &length);
  const char* expected = "[Korvane, Inc.][Korvane Quorin Driver]Info type out of range";
  CHECK(rc == SQL_SUCCESS && native == 23 && std::strcmp((char*)state, "S1096") == 0 &&
            std::strcmp((char*)message, expected) == 0 && length == SQLSMALLINT(std::strlen(expected)),
        "SQLError gave %d, native %ld, '%s' '%s' (%d)", rc, long(native), state, message, length);

  // Reported once; then nothing pending.
  rc = d.SQLError(env, dbc, nullptr, state, &native, message, sizeof message, &length);
  // The buffers still hold the first call's results, so this also shows that the driver overwrites
  // them when no error is left.
  CHECK(rc == SQL_NO_DATA_FOUND && native == 0 && std::strcmp((char*)state, "00000") == 0 &&
            message[0] == 0 && length == 0,
        "second SQLError gave %d, native %ld, '%s' '%s' (%d)", rc, long(native), state, message,
        length);

  // A short buffer: cut, full length reported, success with info.
  d.SQLGetInfo(dbc, 9999, info, sizeof info, &got);
  // Ten bytes leave room for nine characters and the terminator, while length must still give the
  // size of the whole message.
  rc = d.SQLError(env, dbc, nullptr, state, &native, message, 10, &length);
  CHECK(rc == SQL_SUCCESS_WITH_INFO && std::strcmp((char*)message, "[Korvane,") == 0 &&
            length == SQLSMALLINT(std::strlen(expected)),
        "truncated SQLError gave %d, '%s' (%d)", rc, message, length);

  d.SQLFreeConnect(dbc);
  d.SQLFreeEnv(env);
}

void PluginExports(const char* path) {
  // The flag makes the loader look for the plug-in's own dependencies in the plug-in's directory
  // rather than in the test program's.
  HMODULE module = LoadLibraryExA(wintest::WinPath(path).c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!CHECK(module != nullptr, "loading %s: error %lu", path, GetLastError())) return;
  ExportDirectory dir = ReadExportDirectory(module);
  CHECK(dir.ModuleName == "ZtVkr302Table.dll", "plug-in module name '%s'", dir.ModuleName.c_str());
  // Listed alphabetically because the directory keeps its names sorted for the loader's lookup,
  // and the vector comparison below depends on order.
  std::vector<std::string> expected = {"DllLoadFactory", "DllRegisterServer", "DllUnregisterServer"};
  CHECK(dir.Names == expected && dir.Ordinals.size() == 3, "plug-in exports %u names, %u ordinals",
        unsigned(dir.Names.size()), unsigned(dir.Ordinals.size()));
  FreeLibrary(module);
}

}  // namespace

int main() {
  wintest::Start("exports");
  wintest::Driver driver;
  bool loaded = wintest::LoadDriver(QRN_DRIVER_FILE, &driver);
  if (CHECK(loaded, "loading %s: error %lu", QRN_DRIVER_FILE, GetLastError())) {
    DriverExportTable(driver.Module);
    StringResources(driver.Module);
    SqlErrorFromResources(driver);
  }
  // Runs even when the driver failed to load, since the plug-in is loaded separately.
  PluginExports(VKR_PLUGIN_FILE);
  return wintest::Finish("exports");
}

// Shared helpers of the Windows test programs: checks with a result line, paths, temporary
// directories and the driver's entry points looked up in the loaded DLL.
#pragma once

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wintest {

struct Counts {
  int Passed = 0;
  int Failed = 0;
};

inline Counts& Totals() {
  static Counts counts;
  return counts;
}

inline bool Record(bool ok, const char* file, int line, const char* format, ...) {
  if (ok) {
    ++Totals().Passed;
    return true;
  }
  ++Totals().Failed;
  std::printf("%s:%d: FAILED: ", file, line);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  return false;
}

// Plain output without the console's line-end translation, unbuffered so it interleaves with
// the dialog thread's messages.
inline void Start(const char* name) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("== %s\n", name);
}

inline int Finish(const char* name) {
  std::printf("%s: %d passed, %d failed\n", name, Totals().Passed, Totals().Failed);
  return Totals().Failed == 0 ? 0 : 1;
}

// A build-tree path as the build system knows it ("/work/..."), as Windows names it ("Z:\work\...").
inline std::string WinPath(const char* unixPath) {
  std::string path = unixPath;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

inline bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names of the files in a directory, in the order the search returns them.
inline std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0) {
      names.push_back(data.cFileName);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

// A new empty directory under the system's temporary directory; removed with its files.
class TempDir {
 public:
  TempDir() {
    char base[MAX_PATH];
    char name[MAX_PATH];
    if (GetTempPathA(sizeof base, base) && GetTempFileNameA(base, "QRW", 0, name)) {
      DeleteFileA(name);
      if (CreateDirectoryA(name, nullptr)) Path = name;
    }
  }
  ~TempDir() {
    if (Path.empty()) return;
    for (const std::string& file : Files()) DeleteFileA((Path + "\\" + file).c_str());
    RemoveDirectoryA(Path.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::vector<std::string> Files() const { return FileNames(Path); }

  std::string Path;
};

// The driver's entry points as a driver manager reaches them: looked up by name in the DLL.
#define WINTEST_DRIVER_CALLS(X)                                                                   \
  X(SQLAllocEnv) X(SQLAllocConnect) X(SQLAllocStmt) X(SQLFreeEnv) X(SQLFreeConnect)             \
  X(SQLFreeStmt) X(SQLDriverConnect) X(SQLConnect) X(SQLDisconnect) X(SQLError) X(SQLExecDirect) \
  X(SQLFetch) X(SQLGetData) X(SQLBindCol) X(SQLNumResultCols) X(SQLTables) X(SQLColumns)        \
  X(SQLGetInfo) X(SQLRowCount) X(SQLExtendedFetch)

struct Driver {
  HMODULE Module = nullptr;
#define WINTEST_FIELD(name) decltype(&::name) name = nullptr;
  WINTEST_DRIVER_CALLS(WINTEST_FIELD)
#undef WINTEST_FIELD
  BOOL(WINAPI* ConfigDSN)(HWND, WORD, LPCSTR, LPCSTR) = nullptr;
};

inline bool LoadDriver(const char* unixPath, Driver* driver) {
  driver->Module = LoadLibraryA(WinPath(unixPath).c_str());
  if (!driver->Module) return false;
  bool complete = true;
#define WINTEST_LOOKUP(name)                                                                  \
  driver->name = reinterpret_cast<decltype(driver->name)>(                                  \
      reinterpret_cast<void*>(GetProcAddress(driver->Module, #name)));                      \
  complete = complete && driver->name != nullptr;
  WINTEST_DRIVER_CALLS(WINTEST_LOOKUP)
  WINTEST_LOOKUP(ConfigDSN)
#undef WINTEST_LOOKUP
  return complete;
}

// The pending diagnostic of a handle as "SQLSTATE message".
inline std::string Diagnostic(const Driver& driver, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLCHAR state[6] = {0};
  SQLCHAR message[256] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  driver.SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// One connection of the DLL to a directory, made without a prompt.
struct Connection {
  const Driver* D = nullptr;
  SQLHENV Env = nullptr;
  SQLHDBC Dbc = nullptr;

  // The connect's return code; *completed (if given) receives the completed connection string.
  SQLRETURN Connect(const Driver& driver, const std::string& dir, std::string* completed = nullptr) {
    D = &driver;
    if (D->SQLAllocEnv(&Env) != SQL_SUCCESS || D->SQLAllocConnect(Env, &Dbc) != SQL_SUCCESS) return SQL_ERROR;
    std::string in = "DBQ=" + dir;
    SQLCHAR out[512] = {0};
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = D->SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out, &outLength,
                                       SQL_DRIVER_NOPROMPT);
    if (completed) *completed = reinterpret_cast<char*>(out);
    return rc;
  }

  // Disconnects and frees both handles; the disconnect's return code (SQL_SUCCESS when not connected).
  SQLRETURN Disconnect() {
    if (!Dbc) return SQL_SUCCESS;
    SQLRETURN rc = D->SQLDisconnect(Dbc);
    D->SQLFreeConnect(Dbc);
    D->SQLFreeEnv(Env);
    Dbc = nullptr;
    return rc;
  }
};

// The data-source profile as the installer reads it back.
inline std::string Profile(const char* section, const char* key, const char* defaultValue = "") {
  char value[256] = {0};
  SQLGetPrivateProfileString(section, key, defaultValue, value, sizeof value, "ODBC.INI");
  return value;
}

// The driver description a data source is listed under, "" when it is not listed. The installer
// keeps the list apart from the profile strings, so it is read from the registry in both hives.
inline std::string ListedDriver(const char* dsn) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key;
    if (RegOpenKeyExA(root, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      continue;
    }
    char data[256] = {0};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, dsn, nullptr, &type, (BYTE*)data, &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && type == REG_SZ) return data;
  }
  return "";
}

// Removes every trace of a data source, so each case starts from nothing.
inline void ForgetDsn(const char* dsn) {
  SQLRemoveDSNFromIni(dsn);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteKeyA(root, (std::string("Software\\ODBC\\ODBC.INI\\") + dsn).c_str());
  }
}

}  // namespace wintest

#define CHECK(cond, ...) wintest::Record((cond), __FILE__, __LINE__, __VA_ARGS__)

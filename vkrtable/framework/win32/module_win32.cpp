// Windows side of module handling: module instances and loading plug-ins with LoadLibraryA.
//
// A registered library name is a bare file name ("Name.dll") and is loaded under that name. When
// VORNIK20_PLUGIN_DIR is set and not empty the file is taken from that directory; otherwise the
// system's library search applies. A module instance is the module handle.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/afxdll.h"
#include "framework/loader.h"

HINSTANCE AfxFindModuleInstance(const void* address) {
  if (address == nullptr) return nullptr;
  HMODULE module = nullptr;
  DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module)) return nullptr;
  return module;
}

bool FwMapLibraryName(const char* registeredName, char* fileName, size_t fileNameSize) {
  if (registeredName == nullptr || *registeredName == 0 || fileName == nullptr) return false;
  if (std::strpbrk(registeredName, "/\\:") != nullptr) return false;
  const char* directory = std::getenv("VORNIK20_PLUGIN_DIR");
  int written;
  if (directory != nullptr && *directory != 0) {
    written = std::snprintf(fileName, fileNameSize, "%s\\%s", directory, registeredName);
  } else {
    written = std::snprintf(fileName, fileNameSize, "%s", registeredName);
  }
  return written > 0 && static_cast<size_t>(written) < fileNameSize;
}

bool FwLoadLibrary(const char* registeredName, FwLibrary* library) {
  char fileName[FW_FILE_NAME_MAX];
  if (library == nullptr || !FwMapLibraryName(registeredName, fileName, sizeof fileName)) {
    return false;
  }
  HMODULE module = LoadLibraryA(fileName);
  if (module == nullptr) return false;
  library->Handle = module;
  library->Instance = module;
  return true;
}

FwProc FwFindExport(const FwLibrary* library, const char* name) {
  if (library == nullptr || library->Handle == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<FwProc>(GetProcAddress(static_cast<HMODULE>(library->Handle), name));
}

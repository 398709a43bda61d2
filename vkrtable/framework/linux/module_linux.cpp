// Linux side of module handling: module instances and loading plug-ins with the dynamic loader.
//
// A registered library name such as "Name.dll" maps to the shared object "libName.so" (a trailing
// ".dll" in any case is dropped, "lib" put in front and ".so" behind). The file is looked for in
// the directory named by VORNIK20_PLUGIN_DIR; when that is unset or empty the dynamic loader's own
// search applies. A module instance is the base address at which the module is mapped.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/afxdll.h"
#include "framework/loader.h"

namespace {

bool EndsWithDll(const char* name, size_t length) {
  if (length < 4) return false;
  const char* tail = name + length - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' &&
         (tail[3] | 0x20) == 'l';
}

}  // namespace

HINSTANCE AfxFindModuleInstance(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

bool FwMapLibraryName(const char* registeredName, char* fileName, size_t fileNameSize) {
  if (registeredName == nullptr || *registeredName == 0) return false;
  if (std::strpbrk(registeredName, "/\\") != nullptr) return false;
  size_t length = std::strlen(registeredName);
  if (EndsWithDll(registeredName, length)) length -= 4;
  if (length == 0) return false;

  const char* directory = std::getenv("VORNIK20_PLUGIN_DIR");
  int written;
  if (directory != nullptr && *directory != 0) {
    written = std::snprintf(fileName, fileNameSize, "%s/lib%.*s.so", directory,
                            static_cast<int>(length), registeredName);
  } else {
    written = std::snprintf(fileName, fileNameSize, "lib%.*s.so", static_cast<int>(length),
                            registeredName);
  }
  return written > 0 && static_cast<size_t>(written) < fileNameSize;
}

bool FwLoadLibrary(const char* registeredName, FwLibrary* library) {
  char fileName[FW_FILE_NAME_MAX];
  if (library == nullptr || !FwMapLibraryName(registeredName, fileName, sizeof fileName)) {
    return false;
  }
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    dlclose(handle);
    return false;
  }
  library->Handle = handle;
  library->Instance = AfxFindModuleInstance(map->l_ld);
  return true;
}

FwProc FwFindExport(const FwLibrary* library, const char* name) {
  if (library == nullptr || library->Handle == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<FwProc>(dlsym(library->Handle, name));
}

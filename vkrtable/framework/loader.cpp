// The plug-in loader's platform-independent part: registry look-up and the factory call.
#include "framework/loader.h"

#include "framework/registry.h"

bool FwFindTableType(const char* typeName, char* fileName, size_t fileNameSize) {
  CRegistry registry(HKEY_LOCAL_MACHINE);
  // Passing zero keeps the look-up from creating the key, so with no table types registered it
  // simply fails.
  if (!registry.MoveTo(FW_ATTRIBUTE_TABLES_KEY, 0)) return false;
  return registry.ReadValue(typeName, fileName, fileNameSize) != 0;
}

EAttributeTableFactory* FwLoadTableFactory(const char* typeName, FwLibrary* library) {
  char fileName[FW_FILE_NAME_MAX];
  if (!FwFindTableType(typeName, fileName, sizeof fileName)) return nullptr;
  FwLibrary loaded = {nullptr, nullptr};
  if (!FwLoadLibrary(fileName, &loaded)) return nullptr;
  // The library is handed over before the export is looked up, so a caller can receive a loaded
  // library together with a null factory.
  if (library != nullptr) *library = loaded;
  FwLoadFactoryProc loadFactory =
      reinterpret_cast<FwLoadFactoryProc>(FwFindExport(&loaded, "DllLoadFactory"));
  return loadFactory != nullptr ? loadFactory() : nullptr;
}

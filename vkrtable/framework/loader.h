// The framework's plug-in loader: finds the library registered for a table type and loads it.
#pragma once

#include "framework/etable.h"
#include "framework/fwdefs.h"

// Under HKEY_LOCAL_MACHINE: one string value per attribute-table type, the type name mapped to the
// file name of the library that implements it.
#define FW_ATTRIBUTE_TABLES_KEY "Software\\Korvane\\Zentara 2\\Attribute Tables"

enum { FW_FILE_NAME_MAX = 1024 };

struct FwLibrary {
  void* Handle;        // the platform's handle of the loaded library
  HINSTANCE Instance;  // the module instance, as the library's own entry point receives it
};

typedef void (FW_STDCALL* FwProc)();
typedef HRESULT (FW_STDCALL* FwServerProc)();  // DllRegisterServer, DllUnregisterServer
typedef EAttributeTableFactory* (FW_STDCALL* FwLoadFactoryProc)();  // DllLoadFactory

// The file the platform loads for a registered library name; false when the name is not a bare
// file name or the result does not fit.
FW_API bool FwMapLibraryName(const char* registeredName, char* fileName, size_t fileNameSize);

// Loads the library registered as `registeredName`. Libraries stay loaded for the life of the
// process, as extension libraries stay linked into the module state.
FW_API bool FwLoadLibrary(const char* registeredName, FwLibrary* library);

// The export `name` of a loaded library, or null.
FW_API FwProc FwFindExport(const FwLibrary* library, const char* name);

// Reads the library file name registered for attribute-table type `typeName`.
FW_API bool FwFindTableType(const char* typeName, char* fileName, size_t fileNameSize);

// Loads the library registered for `typeName` and asks it for its factory; null when the type is
// not registered, the library cannot be loaded or has no DllLoadFactory, or the factory is null.
// `library` (optional) receives the loaded library.
FW_API EAttributeTableFactory* FwLoadTableFactory(const char* typeName, FwLibrary* library);

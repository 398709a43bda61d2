// Extension-library support: module initialisation, the library list and the library entry point.
#pragma once

#include "framework/afxobject.h"

struct AfxExtensionModule {
  BOOL Initialized;
  HINSTANCE ModuleInstance;
};

class CDynLinkLibrary;

// The process's module state: the extension libraries that joined the host's class and resource
// search, newest first.
struct AfxModuleState {
  CDynLinkLibrary* LibraryList;
};

FW_API AfxModuleState* AfxGetModuleState();

// Records the module instance of an extension library. Fails (FALSE) for a null instance or a
// module that was initialised already.
FW_API BOOL AfxInitExtensionModule(AfxExtensionModule& module, HINSTANCE instance);

// One extension library in the module state's list; it leaves the list when destroyed.
class FW_API CDynLinkLibrary : public CObject {
 public:
  explicit CDynLinkLibrary(AfxExtensionModule& module);
  ~CDynLinkLibrary() override;

  HINSTANCE ModuleInstance;
  CDynLinkLibrary* Next;
};

// The instance of the loaded module that holds `address`, or null.
FW_API HINSTANCE AfxFindModuleInstance(const void* address);

// Defines the library's entry point: `onAttach(instance)` runs once when the library is loaded
// into a process; detaching does nothing.
#ifdef _WIN32
#define FW_EXTENSION_LIBRARY_ENTRY(onAttach)                                             \
  extern "C" BOOL __stdcall DllMain(HINSTANCE instance, unsigned long reason, void*) {    \
    if (reason == 1 /* process attach */) onAttach(instance);                             \
    return 1;                                                                             \
  }
#else
#define FW_EXTENSION_LIBRARY_ENTRY(onAttach)                                             \
  __attribute__((constructor)) static void AfxLibraryAttach() {                           \
    static const char moduleMarker = 0;                                                   \
    onAttach(AfxFindModuleInstance(&moduleMarker));                                       \
  }
#endif

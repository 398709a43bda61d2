// Extension-library support: the process module state and its list of libraries.
#include "framework/afxdll.h"

namespace {
AFX_MODULE_STATE ModuleState = {nullptr};
}

AFX_MODULE_STATE* AfxGetModuleState() { return &ModuleState; }

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, HINSTANCE instance) {
  if (instance == nullptr || module.Initialized) return 0;
  module.ModuleInstance = instance;
  module.Initialized = 1;
  return 1;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& module)
    : ModuleInstance(module.ModuleInstance), Next(ModuleState.LibraryList) {
  ModuleState.LibraryList = this;
}

CDynLinkLibrary::~CDynLinkLibrary() {
  for (CDynLinkLibrary** link = &ModuleState.LibraryList; *link != nullptr; link = &(*link)->Next) {
    if (*link == this) {
      *link = Next;
      break;
    }
  }
}

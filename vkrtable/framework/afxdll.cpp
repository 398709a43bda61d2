// Extension-library support: the process module state and its list of libraries.
#include "framework/afxdll.h"

namespace {
// Libraries join in two steps: AfxInitExtensionModule fills the module record once, then a
// CDynLinkLibrary built from that record puts itself at the head of this list, and its destructor
// takes it out again.
AfxModuleState ProcessModuleState = {nullptr};
}

AfxModuleState* AfxGetModuleState() { return &ProcessModuleState; }

BOOL AfxInitExtensionModule(AfxExtensionModule& module, HINSTANCE instance) {
  if (instance == nullptr || module.Initialized) return 0;
  module.ModuleInstance = instance;
  module.Initialized = 1;
  return 1;
}

CDynLinkLibrary::CDynLinkLibrary(AfxExtensionModule& module)
    : ModuleInstance(module.ModuleInstance), Next(ProcessModuleState.LibraryList) {
  ProcessModuleState.LibraryList = this;
}

CDynLinkLibrary::~CDynLinkLibrary() {
  // Walks the links rather than the nodes, so removing the head needs no special case.
  for (CDynLinkLibrary** link = &ProcessModuleState.LibraryList; *link != nullptr;
       link = &(*link)->Next) {
    if (*link == this) {
      *link = Next;
      break;
    }
  }
}

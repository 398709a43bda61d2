// Library entry: joins the plug-in to the host as an extension library when it is loaded.
#include "framework/afxdll.h"

namespace {

AfxExtensionModule VkrExtensionModule = {0, nullptr};  // the module instance

void VkrAttachLibrary(HINSTANCE instance) {
  if (AfxInitExtensionModule(VkrExtensionModule, instance)) {
    new CDynLinkLibrary(VkrExtensionModule);  // the module state keeps it for the process's life
  }
}

}  // namespace

FW_EXTENSION_LIBRARY_ENTRY(VkrAttachLibrary)

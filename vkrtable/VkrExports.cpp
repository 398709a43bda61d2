// The plug-in's three exports: registration of the table type and the factory hand-out.
#include "Vkr30TableFactory.h"
#include "framework/registry.h"

namespace {
const char VKR_REGISTRY_KEY[] = "Software\\Korvane\\Zentara 2\\Attribute Tables";
const char VKR_TYPE_NAME[] = "Vkr30Table";
const char VKR_LIBRARY_NAME[] = "ZtVkr302Table.dll";
}  // namespace

extern "C" {

FW_PLUGIN_EXPORT HRESULT FW_STDCALL DllRegisterServer() {
  CRegistry registry(HKEY_LOCAL_MACHINE);
  registry.MoveTo(VKR_REGISTRY_KEY, 1);
  registry.WriteValue(VKR_TYPE_NAME, VKR_LIBRARY_NAME);
  return 0;
}

FW_PLUGIN_EXPORT HRESULT FW_STDCALL DllUnregisterServer() {
  CRegistry registry(HKEY_LOCAL_MACHINE);
  if (registry.MoveTo(VKR_REGISTRY_KEY, 0)) registry.DeleteValue(VKR_TYPE_NAME);
  return 0;
}

// The framework owns the factory and destroys it through its virtual destructor.
FW_PLUGIN_EXPORT EAttributeTableFactory* FW_STDCALL DllLoadFactory() {
  return new Vkr30TableFactory();
}

}  // extern "C"

// The plug-in as the framework meets it on Windows: registered in the real registry, loaded by
// its registered name, its factory and table slots answering, unregistered again.
#include "wintest.h"

#include "framework/afxdll.h"
#include "framework/etable.h"
#include "framework/loader.h"
#include "framework/registry.h"

namespace {

const char KEY[] = "Software\\Korvane\\Zentara 2\\Attribute Tables";

// The values of the attribute-table key, read with the system's own calls; "<no key>" when absent.
std::string KeyValues() {
  // The result is one string of "name=value;" pairs in enumeration order, so a single comparison
  // shows a wrong value, an extra one and an absent one alike. A key that exists without values
  // gives an empty string, which differs from "<no key>".
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  std::string values;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // Both lengths go in as the buffer size and come back as the size used, so they are set afresh
    // for each value. Otherwise a short name would make the next longer one fail and end the loop
    // early.
    DWORD nameLength = sizeof name;
    BYTE data[512];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    values += std::string(name) + "=" + (type == REG_SZ ? (char*)data : "<not a string>") + ";";
  }
  RegCloseKey(key);
  return values;
}

// An absent export gives -1, so callers that compare with 0 fail as well.
HRESULT CallServer(const FwLibrary& plugin, const char* name) {
  FwServerProc proc = reinterpret_cast<FwServerProc>(FwFindExport(&plugin, name));
  if (!CHECK(proc != nullptr, "missing export %s", name)) return -1;
  return proc();
}

// The key is deleted at the start and at the end, so neither an earlier run nor this test affects
// what comes after.
void RegistrationInTheRegistry(const FwLibrary& plugin) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, KEY);
  CHECK(CallServer(plugin, "DllUnregisterServer") == 0 && KeyValues() == "<no key>",
        "unregister without the key changed something: %s", KeyValues().c_str());

  CHECK(CallServer(plugin, "DllRegisterServer") == 0, "register");
  CHECK(CallServer(plugin, "DllRegisterServer") == 0, "register again");
  CHECK(KeyValues() == "Vkr30Table=ZtVkr302Table.dll;", "after registering: %s", KeyValues().c_str());

  // Unregistering removes only the plug-in's value.
  HKEY key;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, KEY, 0, KEY_WRITE, &key);
  // The size counts the terminating NUL: 9 characters of "Other.dll" and one more. KeyValues
  // relies on that NUL when it reads the data as a C string.
  RegSetValueExA(key, "OtherTable", 0, REG_SZ, (const BYTE*)"Other.dll", 10);
  RegCloseKey(key);
  CHECK(CallServer(plugin, "DllUnregisterServer") == 0, "unregister");
  CHECK(KeyValues() == "OtherTable=Other.dll;", "after unregistering: %s", KeyValues().c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, KEY);
}

void FactoryAndSlots(const FwLibrary& plugin) {
  CHECK(CallServer(plugin, "DllRegisterServer") == 0, "register");
  FwLibrary loaded = {nullptr, nullptr};
  EAttributeTableFactory* factory = FwLoadTableFactory("Vkr30Table", &loaded);
  if (!CHECK(factory != nullptr, "no factory for the registered type")) return;
  // The module is already loaded by main, so resolving the registered name must give the same
  // instance.
  CHECK(loaded.Instance == plugin.Instance, "the registered name loaded another module");
  // By now the plug-in has been loaded twice, by main and through the registry, but must have
  // entered the list once.
  int extensionEntries = 0;
  for (CDynLinkLibrary* entry = AfxGetModuleState()->LibraryList; entry; entry = entry->Next) {
    if (entry->ModuleInstance == plugin.Instance) ++extensionEntries;
  }
  CHECK(extensionEntries == 1, "the plug-in joined the module state %d times", extensionEntries);

  // An empty fourth or fifth text is refused, while the call after these two shows that an empty
  // first one is accepted.
  CHECK(factory->CreateTable("roads", nullptr, nullptr, "", "dbf") == nullptr, "empty text 4 accepted");
  CHECK(factory->CreateTable("roads", nullptr, nullptr, "d:\\maps", "") == nullptr, "empty text 5 accepted");
  EAttributeTable* table = factory->CreateTable("", nullptr, nullptr, "d:\\maps", "dbf");
  if (CHECK(table != nullptr, "no table")) {
    // The calls go through the framework's base class, so they test that the plug-in's overrides
    // sit where the framework looks for them.
    ETable* base = table;
    EDBValue number;
    number.SetNumber(7);
    CHECK(base->CountMatchingRecords("NAME", &number) == 0, "slot 23");
    CHECK(base->GetFieldValue(0, "NAME").IsEmpty(), "slot 24");
    CHECK(!base->SetFieldValue(0, "NAME", &number), "slot 25");
    table->Refresh();
    table->Flush();
    CHECK(table->IsReadOnly() && table->IsFieldReadOnly("NAME"), "slots 41 and 42");
    CHECK(table->GetStorageKind() == -10, "slot 43 gave %d", table->GetStorageKind());
    CHECK(base->GetRuntimeClass() == &ETable::TableClass, "slot 0 is not the framework's");
    delete base;
  }
  delete static_cast<CObject*>(factory);
  CHECK(CallServer(plugin, "DllUnregisterServer") == 0, "unregister");
  // The module is still loaded at this point, so a null result shows that the registry entry
  // decides and not the loaded DLL.
  CHECK(FwLoadTableFactory("Vkr30Table", nullptr) == nullptr, "factory after unregistering");
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, KEY);
}

}  // namespace

int main() {
  wintest::Start("plugin");
  FwLibrary plugin = {nullptr, nullptr};
  // Found by name, as the framework finds it from the registry.
  if (CHECK(FwLoadLibrary("ZtVkr302Table.dll", &plugin), "loading ZtVkr302Table.dll: error %lu",
            GetLastError())) {
    RegistrationInTheRegistry(plugin);
    FactoryAndSlots(plugin);
  }
  return wintest::Finish("plugin");
}

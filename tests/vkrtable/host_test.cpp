// The plug-in driven the way the host framework drives it: register, load by the registered name,
// create tables, call them through the framework's classes, destroy them, unregister.
#include <gtest/gtest.h>

#include <string>

#include "Vkr30Table.h"
#include "framework/afxalloc.h"
#include "framework/afxdll.h"
#include "framework/loader.h"
#include "host_environment.h"

namespace {

using ValueList = std::vector<std::pair<std::string, std::string>>;

// Loads the plug-in before each test and reaches it only through its exported functions, found by
// name. CallServer runs the register and unregister exports, whose effect is read back from the
// store, while LoadFactory yields the factory from which tests create tables. Factories and tables
// belong to the test, which deletes them. The allocation limit is shared by the whole process, so
// TearDown lifts it.
class PluginHost : public HostEnvironment {
 protected:
  void SetUp() override {
    HostEnvironment::SetUp();
    // The base SetUp has to run first, because it sets the plug-in directory variable.
    ASSERT_TRUE(FwLoadLibrary("ZtVkr302Table.dll", &Plugin));
  }

  void TearDown() override {
    // -1 means no limit; without this, a test that stops early under a limit would starve the ones
    // after it.
    AfxSetAllocationLimit(-1);
    HostEnvironment::TearDown();
  }

  // ASSERT macros can't be used in a function that returns a value, so a missing export is
  // recorded with ADD_FAILURE and answered with -1, which differs from the 0 the tests expect.
  HRESULT CallServer(const char* exportName) {
    FwServerProc proc = reinterpret_cast<FwServerProc>(FwFindExport(&Plugin, exportName));
    if (proc == nullptr) {
      ADD_FAILURE() << "missing export " << exportName;
      return -1;
    }
    return proc();
  }

  // Null means either that the export is missing or that the factory could not be made; otherwise
  // the caller owns the result.
  EAttributeTableFactory* LoadFactory() {
    FwLoadFactoryProc proc =
        reinterpret_cast<FwLoadFactoryProc>(FwFindExport(&Plugin, "DllLoadFactory"));
    return proc != nullptr ? proc() : nullptr;
  }

  FwLibrary Plugin = {nullptr, nullptr};
};

// The texts a created table keeps. The plug-in exports no class information, so the host-side
// dynamic-type check cannot see Vkr30Table and is switched off for this look inside.
struct KeptTexts {
  std::string Spare;
  std::string Arg1;
  std::string Arg4;
};

// The static_cast is unchecked, so pass only tables made by the plug-in's factory. The texts are
// copied and stay valid after the table is deleted.
__attribute__((no_sanitize("vptr"))) KeptTexts TextsOf(const EAttributeTable* table) {
  const Vkr30Table* vkr = static_cast<const Vkr30Table*>(table);
  return {vkr->SpareText.GetString(), vkr->Arg1Text.GetString(), vkr->Arg4Text.GetString()};
}

// Counts how often one module appears in the framework's library list, where a second
// initialisation would show up as a second entry.
int CountModuleEntries(HINSTANCE instance) {
  int count = 0;
  for (CDynLinkLibrary* entry = AfxGetModuleState()->LibraryList; entry != nullptr;
       entry = entry->Next) {
    if (entry->ModuleInstance == instance) ++count;
  }
  return count;
}

TEST_F(PluginHost, RegisterWritesOneValueAndTheFrameworkLoadsTheTypeByIt) {
  EXPECT_EQ(CallServer("DllRegisterServer"), 0);
  // Registering again must replace the value, so the store still holds a single line.
  EXPECT_EQ(CallServer("DllRegisterServer"), 0);
  EXPECT_EQ(ReadStore(), "[" VKR_KEY "]\nVkr30Table=ZtVkr302Table.dll\n");
  EXPECT_EQ(Values(VKR_KEY), (ValueList{{"Vkr30Table", "ZtVkr302Table.dll"}}));

  FwLibrary loaded = {nullptr, nullptr};
  CObject* factory = FwLoadTableFactory("Vkr30Table", &loaded);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetRuntimeClass(), &CObject::ObjectClass);
  // The same module, initialised once as an extension library however often it is loaded.
  ASSERT_NE(Plugin.Instance, nullptr);
  EXPECT_EQ(loaded.Instance, Plugin.Instance);
  EXPECT_EQ(CountModuleEntries(Plugin.Instance), 1);
  delete factory;
}

TEST_F(PluginHost, UnregisterRemovesOnlyItsValue) {
  EXPECT_EQ(CallServer("DllRegisterServer"), 0);
  {
    // The block ends this CRegistry's life before the plug-in works on the same store.
    CRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.MoveTo(VKR_KEY, 0));
    ASSERT_TRUE(registry.WriteValue("OtherTable", "Other.dll"));
  }
  EXPECT_EQ(CallServer("DllUnregisterServer"), 0);
  EXPECT_EQ(Values(VKR_KEY), (ValueList{{"OtherTable", "Other.dll"}}));
  // The lookup goes by the registry value, so it fails even though the library itself is still
  // loaded.
  EXPECT_EQ(FwLoadTableFactory("Vkr30Table", nullptr), nullptr);
}

TEST_F(PluginHost, UnregisterWithoutTheKeyChangesNothing) {
  EXPECT_EQ(CallServer("DllUnregisterServer"), 0);
  EXPECT_EQ(ReadStore(), "<absent>");

  // Here the parent key exists but the plug-in's own does not; unregistering must not create it,
  // which the byte comparison would show.
  const std::string parentOnly = "[Software\\Korvane\\Zentara 2]\nHome=/opt/zentara\n";
  WriteStore(parentOnly);
  EXPECT_EQ(CallServer("DllUnregisterServer"), 0);
  EXPECT_EQ(ReadStore(), parentOnly);
}

TEST_F(PluginHost, CreateTableKeepsTextsOneAndFourAndRefusesEmptyFourOrFive) {
  struct Case {
    const char* Text1;
    const char* Text4;
    const char* Text5;
    bool Created;
    const char* Arg1;
  };
  // Text 1 may be empty or null and is kept as "" in both cases, while texts 4 and 5 each prevent
  // creation when empty or null.
  const Case cases[] = {
      {"roads", "d:\\maps", "dbf", true, "roads"},
      {"", "d:\\maps", "dbf", true, ""},
      {nullptr, "d:\\maps", "dbf", true, ""},
      {"roads", "", "dbf", false, nullptr},
      {"roads", "d:\\maps", "", false, nullptr},
      {"roads", nullptr, "dbf", false, nullptr},
      {"roads", "d:\\maps", nullptr, false, nullptr},
  };
  EAttributeTableFactory* factory = LoadFactory();
  ASSERT_NE(factory, nullptr);
  // Arguments two and three are real pointers here and null in the tests below; tables are created
  // either way.
  int unused2 = 2;
  int unused3 = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text1 ? c.Text1 : "(null)") + "|" + (c.Text4 ? c.Text4 : "(null)") +
                 "|" + (c.Text5 ? c.Text5 : "(null)"));
    EAttributeTable* table = factory->CreateTable(c.Text1, &unused2, &unused3, c.Text4, c.Text5);
    if (!c.Created) {
      EXPECT_EQ(table, nullptr);
      continue;
    }
    ASSERT_NE(table, nullptr);
    KeptTexts texts = TextsOf(table);
    EXPECT_EQ(texts.Arg1, c.Arg1);
    EXPECT_EQ(texts.Arg4, c.Text4);
    EXPECT_EQ(texts.Spare, "");
    delete table;
  }
  delete factory;
}

TEST_F(PluginHost, TableAnswersEveryPluginSlotAndKeepsTheFrameworkOnes) {
  EAttributeTableFactory* factory = LoadFactory();
  ASSERT_NE(factory, nullptr);
  EAttributeTable* table = factory->CreateTable("roads", nullptr, nullptr, "d:\\maps", "dbf");
  ASSERT_NE(table, nullptr);
  // Calls through the framework's base type use its slot order, so a mismatch with the plug-in's
  // class would land in the wrong function.
  ETable* base = table;

  EDBValue number;
  number.SetNumber(7);
  EXPECT_EQ(base->CountMatchingRecords("NAME", &number), 0);
  EDBValue value = base->GetFieldValue(0, "NAME");
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_FALSE(base->SetFieldValue(0, "NAME", &number));
  table->Refresh();
  table->Flush();
  EXPECT_TRUE(table->IsReadOnly());
  EXPECT_TRUE(table->IsFieldReadOnly("NAME"));
  EXPECT_EQ(table->GetStorageKind(), -10);

  // Slots the plug-in leaves to the framework answer as the framework does.
  EXPECT_EQ(base->GetRuntimeClass(), &ETable::TableClass);
  EXPECT_TRUE(base->IsKindOf(&CObject::ObjectClass));
  EXPECT_FALSE(base->CanEdit());
  base->SetCodePage(1252);
  EXPECT_EQ(base->GetCodePage(), 1252);
  table->SetCacheSize(64);
  EXPECT_EQ(table->GetCacheSize(), 64);

  delete base;  // through the framework's virtual destructor
  // The factory is likewise deleted through its framework base class, so this relies on CObject's
  // virtual destructor.
  CObject* factoryObject = factory;
  delete factoryObject;
}

TEST_F(PluginHost, MemoryShortageGivesNullAndLeaksNothing) {
  // With no allocation allowed, the export has to return null and not let a failure escape to the
  // host.
  AfxSetAllocationLimit(0);
  EXPECT_EQ(LoadFactory(), nullptr);
  AfxSetAllocationLimit(-1);

  EAttributeTableFactory* factory = LoadFactory();
  ASSERT_NE(factory, nullptr);
  // A table takes three blocks: the object, then text 1, then text 4.
  for (int limit = 0; limit < 3; ++limit) {
    // Limits 0, 1 and 2 fail at the object, text 1 and text 4 in turn, so the later passes must
    // also release what was already allocated.
    AfxSetAllocationLimit(limit);
    EXPECT_EQ(factory->CreateTable("roads", nullptr, nullptr, "d:\\maps", "dbf"), nullptr)
        << "limit " << limit;
  }
  // Exactly three blocks suffice although the factory is alive, so blocks taken before the limit
  // was set don't count against it.
  AfxSetAllocationLimit(3);
  EAttributeTable* table = factory->CreateTable("roads", nullptr, nullptr, "d:\\maps", "dbf");
  EXPECT_NE(table, nullptr);
  delete table;
  delete factory;
}

}  // namespace

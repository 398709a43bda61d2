// The framework stand-in's file-backed registry and its plug-in loader.
#include <gtest/gtest.h>

#include <string>

#include "framework/loader.h"
#include "host_environment.h"

namespace {

// Drives the registry through CRegistry and then compares the store file byte for byte, so return
// values and file format are both checked. The loader tests that follow use the same registry to
// record which library serves a type, then look at name mapping and at the ways a factory lookup
// fails. Each test starts from the fresh, absent store that the base fixture's SetUp prepares.
class FrameworkRegistry : public HostEnvironment {};

TEST_F(FrameworkRegistry, MoveToOpensExistingKeysAndCreatesOnlyWhenAsked) {
  CRegistry registry(HKEY_LOCAL_MACHINE);
  // With 0 as second argument MoveTo only opens, so this failure must not leave a store file
  // behind.
  EXPECT_FALSE(registry.MoveTo("Software\\Maker\\Tables", 0));
  EXPECT_FALSE(registry.WriteValue("Name", "Data"));  // no key open
  EXPECT_EQ(ReadStore(), "<absent>");

  EXPECT_TRUE(registry.MoveTo("Software\\Maker\\Tables", 1));
  EXPECT_TRUE(registry.MoveTo("SOFTWARE\\maker\\tables", 0));  // case-insensitive
  EXPECT_TRUE(registry.MoveTo("Software\\Maker", 0));          // the parent of a key exists
  EXPECT_FALSE(registry.MoveTo("Software\\Mak", 0));
  EXPECT_FALSE(registry.MoveTo("Software\\Maker\\Tables\\Sub", 0));
  // Only the key asked for with 1 has a section, in the spelling that created it; the other moves
  // wrote nothing.
  EXPECT_EQ(ReadStore(), "[Software\\Maker\\Tables]\n");

  // A root other than HKEY_LOCAL_MACHINE is refused even when creation is asked for.
  CRegistry otherRoot(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001)));
  EXPECT_FALSE(otherRoot.MoveTo("Software\\Maker\\Tables", 1));
}

TEST_F(FrameworkRegistry, ValuesAreSetReplacedReadAndDeletedPerKey) {
  WriteStore("[A]\nx=1\n[B]\nx=2\n");
  CRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.MoveTo("a", 0));
  EXPECT_TRUE(registry.WriteValue("X", "one=1"));  // replaces x of A, data may hold '='
  EXPECT_TRUE(registry.WriteValue("y", ""));
  char data[16];
  ASSERT_TRUE(registry.ReadValue("x", data, sizeof data));
  EXPECT_STREQ(data, "one=1");
  // "one=1" has five characters and needs six bytes with its terminator, so a size of 5 is one
  // short.
  EXPECT_FALSE(registry.ReadValue("x", data, 5));  // does not fit
  // The replaced entry stays in place but takes the new spelling X, and empty data is still stored
  // as a line.
  EXPECT_EQ(ReadStore(), "[A]\nX=one=1\ny=\n[B]\nx=2\n");

  EXPECT_TRUE(registry.DeleteValue("x"));
  // Deleting a value that isn't there counts as success.
  EXPECT_TRUE(registry.DeleteValue("absent"));
  EXPECT_EQ(Values("A"), (std::vector<std::pair<std::string, std::string>>{{"y", ""}}));
  EXPECT_EQ(Values("B"), (std::vector<std::pair<std::string, std::string>>{{"x", "2"}}));
}

TEST_F(FrameworkRegistry, RefusesWhatTheStoreCannotHoldAndLeavesItUntouched) {
  const std::string store = "[K]\nv=1\n";
  WriteStore(store);
  CRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.MoveTo("K", 0));
  // Each refused text would change how the file parses: a newline splits the entry, '=' in a name
  // moves the split between name and data, and a leading '[' looks like a section header.
  EXPECT_FALSE(registry.WriteValue("v", "two\nlines"));
  EXPECT_FALSE(registry.WriteValue("a=b", "1"));
  EXPECT_FALSE(registry.WriteValue("[K2]", "1"));
  // This many characters plus a terminator would not fit a buffer of FW_REG_DATA_MAX bytes, such
  // as the one Values reads into.
  EXPECT_FALSE(registry.WriteValue("v", std::string(FW_REG_DATA_MAX, 'd').c_str()));
  EXPECT_FALSE(registry.MoveTo("K]\n[L", 1));
  EXPECT_EQ(ReadStore(), store);

  // A line longer than any the store writes: the file is not ours to rewrite.
  const std::string damaged = "[K]\nv=" + std::string(2 * FW_REG_DATA_MAX + 1024, 'x') + "\n";
  WriteStore(damaged);
  // The key still opens in the damaged file; the refusal comes at the write.
  ASSERT_TRUE(registry.MoveTo("K", 0));
  EXPECT_FALSE(registry.WriteValue("w", "1"));
  EXPECT_EQ(ReadStore(), damaged);
}

TEST_F(FrameworkRegistry, NoStoreMeansNoRegistry) {
  unsetenv("VORNIK20_REGISTRY_FILE");
  CRegistry registry(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.MoveTo("K", 1));
}

class FrameworkLoader : public HostEnvironment {
 protected:
  // An ASSERT failing in here only leaves this helper, and the calling test runs on.
  void Register(const char* typeName, const char* fileName) {
    CRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.MoveTo(FW_ATTRIBUTE_TABLES_KEY, 1));
    ASSERT_TRUE(registry.WriteValue(typeName, fileName));
  }
};

TEST_F(FrameworkLoader, MapsRegisteredNamesToSharedObjects) {
  struct Case {
    const char* Registered;
    const char* Mapped;  // below the plug-in directory; null: refused
  };
  const Case cases[] = {
      {"ZtVkr302Table.dll", "libZtVkr302Table.so"},
      {"Other.DLL", "libOther.so"},
      {"plain", "libplain.so"},
      {"", nullptr},
      {".dll", nullptr},
      {"../evil.dll", nullptr},
      {"sub\\evil.dll", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Registered);
    char fileName[FW_FILE_NAME_MAX];
    bool mapped = FwMapLibraryName(c.Registered, fileName, sizeof fileName);
    ASSERT_EQ(mapped, c.Mapped != nullptr);
    if (mapped) {
      EXPECT_EQ(std::string(fileName), std::string(VKR_PLUGIN_DIR "/") + c.Mapped);
    }
  }
  // A buffer that is too small gives false, not a shortened name.
  char small[8];
  EXPECT_FALSE(FwMapLibraryName("ZtVkr302Table.dll", small, sizeof small));

  // Without the directory variable the mapped name has no path in front.
  unsetenv("VORNIK20_PLUGIN_DIR");
  char fileName[FW_FILE_NAME_MAX];
  ASSERT_TRUE(FwMapLibraryName("ZtVkr302Table.dll", fileName, sizeof fileName));
  EXPECT_STREQ(fileName, "libZtVkr302Table.so");
}

TEST_F(FrameworkLoader, FactoryIsNullForTypesThatCannotBeLoaded) {
  // The lookup fails at a later stage each time: no registry value, then no library file, then no
  // factory export.
  EXPECT_EQ(FwLoadTableFactory("Unregistered", nullptr), nullptr);
  Register("Missing", "NoSuchLibrary.dll");
  EXPECT_EQ(FwLoadTableFactory("Missing", nullptr), nullptr);
  Register("NoFactory", "vornik20.dll");  // loads, but has no DllLoadFactory
  EXPECT_EQ(FwLoadTableFactory("NoFactory", nullptr), nullptr);
}

}  // namespace

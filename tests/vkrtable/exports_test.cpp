// The built plug-in exports exactly its three functions and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Runs nm on the built plug-in and compares the set of names it defines with the three expected
// ones, so a missing export and an extra one both fail.
TEST(PluginExports, DynamicSymbolTableHoldsExactlyTheThreeExports) {
  std::string command = std::string("nm -D --defined-only '") + VKR_PLUGIN_FILE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[256];
    char kind[16];
    char name[768];
    // A symbol line has three fields; shorter lines, such as blanks, are skipped.
    if (std::sscanf(line, "%255s %15s %767s", address, kind, name) != 3) continue;
    std::string symbol = name;
    symbol = symbol.substr(0, symbol.find('@'));  // drop a version suffix
    names.insert(symbol);
  }
  // A failed nm run is reported here, before the names are compared.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"DllLoadFactory", "DllRegisterServer",
                                          "DllUnregisterServer"}));
}

}  // namespace

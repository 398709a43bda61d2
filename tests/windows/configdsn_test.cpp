// ConfigDSN without a window against the system's ODBC installer: add, replace, refused
// attribute lists, remove, and what the profile reads back afterwards.
#include "wintest.h"

namespace {

const char DRIVER_DESCRIPTION[] = "Quorin Test Driver";

// A null window makes the request run without a dialog. The list is passed as a bare pointer, so
// the callee finds its end only by the empty string that closes it.
BOOL Config(const wintest::Driver& d, WORD request, const std::string& attributes) {
  return d.ConfigDSN(nullptr, request, DRIVER_DESCRIPTION, attributes.c_str());
}

// "a\0b\0" from {"a", "b"}: each string NUL-ended, the list ended by an empty string.
std::string Attributes(std::initializer_list<std::string> items) {
  // NULs count as ordinary characters in a std::string, so they can be appended. {"DSN=gone"}
  // becomes 10 characters, 8 of text and two NULs. An empty list becomes one NUL, and the
  // terminator behind c_str() makes it a double one.
  std::string list;
  for (const std::string& item : items) list += item + '\0';
  return list + '\0';
}

void AddAndReplace(const wintest::Driver& d) {
  // An entry left by an interrupted run could decide the checks below, so the name is forgotten
  // both before and after.
  wintest::ForgetDsn("roads");
  CHECK(Config(d, ODBC_ADD_DSN, Attributes({"DSN=roads", "DBQ=c:\\maps", "PWD=secret", "UID=ann"})),
        "add roads");
  CHECK(wintest::ListedDriver("roads") == DRIVER_DESCRIPTION, "roads listed under '%s'",
        wintest::ListedDriver("roads").c_str());
  CHECK(wintest::Profile("roads", "DBQ") == "c:\\maps", "DBQ '%s'", wintest::Profile("roads", "DBQ").c_str());
  CHECK(wintest::Profile("roads", "UID") == "ann", "UID '%s'", wintest::Profile("roads", "UID").c_str());
  // The default comes back only for an absent key, so PWD must not be in the profile at all.
  CHECK(wintest::Profile("roads", "PWD", "<none>") == "<none>", "a password was written");

  // An existing entry is replaced without a question when there is no window.
  SQLWritePrivateProfileString("roads", "DRIVER", "QRNODBC.DLL", "ODBC.INI");
  CHECK(Config(d, ODBC_ADD_DSN, Attributes({"DSN=roads", "DBQ=d:\\other"})), "add over roads");
  CHECK(wintest::Profile("roads", "DBQ") == "d:\\other", "DBQ after replacing '%s'",
        wintest::Profile("roads", "DBQ").c_str());
  CHECK(wintest::ListedDriver("roads") == DRIVER_DESCRIPTION, "roads no longer listed");

  // Change without a window keeps the name and takes the new directory.
  CHECK(Config(d, ODBC_CONFIG_DSN, Attributes({"DSN=roads", "DBQ=e:\\third"})), "change roads");
  CHECK(wintest::Profile("roads", "DBQ") == "e:\\third", "DBQ after change '%s'",
        wintest::Profile("roads", "DBQ").c_str());
  wintest::ForgetDsn("roads");
}

void RefusedLists(const wintest::Driver& d) {
  struct Case {
    WORD Request;
    std::string Attributes;
    const char* Why;
  };
  // In the first list the bad item stands between two good ones, so the whole list must be refused
  // and not just that item skipped. The next two fail on length, with 200 and 40 characters after
  // the equals sign.
  const Case cases[] = {
      {ODBC_ADD_DSN, Attributes({"DSN=fresh", "=x", "DBQ=c:\\maps"}), "an empty key"},
      {ODBC_ADD_DSN, Attributes({"DSN=fresh", "DBQ=" + std::string(200, 'd')}), "a directory too long"},
      {ODBC_ADD_DSN, Attributes({"DSN=" + std::string(40, 'n')}), "a name too long"},
      {ODBC_REMOVE_DSN, Attributes({}), "removing without a name"},
  };
  for (const Case& c : cases) {
    wintest::ForgetDsn("fresh");
    CHECK(!Config(d, c.Request, c.Attributes), "accepted %s", c.Why);
    // The list of data sources and the entry's own section are checked separately, since a failed
    // add could leave either one behind.
    CHECK(wintest::ListedDriver("fresh").empty() && wintest::Profile("fresh", "DBQ", "<none>") == "<none>",
          "%s wrote an entry", c.Why);
  }
  // The last case left "fresh" absent, so anything listed here would come from this call.
  CHECK(Config(d, 7, Attributes({"DSN=fresh"})) && wintest::ListedDriver("fresh").empty(),
        "an unknown request is not a no-op success");
}

void Remove(const wintest::Driver& d) {
  wintest::ForgetDsn("gone");
  CHECK(Config(d, ODBC_ADD_DSN, Attributes({"DSN=gone", "DBQ=c:\\maps"})), "add gone");
  CHECK(Config(d, ODBC_REMOVE_DSN, Attributes({"DSN=gone"})), "remove gone");
  CHECK(wintest::ListedDriver("gone").empty(), "gone still listed");
  wintest::ForgetDsn("gone");
}

}  // namespace

int main() {
  wintest::Start("configdsn");
  wintest::Driver driver;
  if (CHECK(wintest::LoadDriver(QRN_DRIVER_FILE, &driver), "loading the driver")) {
    AddAndReplace(driver);
    RefusedLists(driver);
    Remove(driver);
  }
  return wintest::Finish("configdsn");
}

// Text as characters through the driver DLL, on the code pages it runs with: LIKE matches whole
// characters of a double-byte ANSI code page, and a value the OEM code page cannot hold is refused
// with the table's files unchanged, where a value it holds is stored.
#include "wintest.h"

#include <set>

namespace {

using wintest::Driver;

struct Session : wintest::Connection {
  bool Open(const Driver& driver, const std::string& dir) { return Connect(driver, dir) == SQL_SUCCESS; }

  // "ok", or the SQLSTATE and message of the failure.
  std::string Exec(const std::string& sql) const {
    SQLHSTMT stmt = nullptr;
    D->SQLAllocStmt(Dbc, &stmt);
    SQLRETURN rc = D->SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    std::string result = rc == SQL_SUCCESS ? "ok" : wintest::Diagnostic(*D, nullptr, nullptr, stmt);
    D->SQLFreeStmt(stmt, SQL_DROP);
    return result;
  }

  // The first column of every row, without its padding.
  std::set<std::string> Column(const std::string& sql) const {
    std::set<std::string> values;
    SQLHSTMT stmt = nullptr;
    D->SQLAllocStmt(Dbc, &stmt);
    if (CHECK(D->SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS) == SQL_SUCCESS, "%s", sql.c_str())) {
      while (D->SQLFetch(stmt) == SQL_SUCCESS) {
        char value[256] = {0};
        SQLLEN length = 0;
        D->SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
        std::string text = value;
        text.erase(text.find_last_not_of(' ') + 1);
        values.insert(text);
      }
    }
    D->SQLFreeStmt(stmt, SQL_DROP);
    return values;
  }
};

std::string Join(const std::set<std::string>& values) {
  std::string all;
  for (const std::string& v : values) all += (all.empty() ? "" : ", ") + v;
  return "{" + all + "}";
}

struct LikeCase {
  const char* Pattern;
  std::set<std::string> Expected;
};

void CheckLike(const Session& s, const char* table, const LikeCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::set<std::string> found =
        s.Column(std::string("SELECT NAME FROM ") + table + " WHERE NAME LIKE '" + cases[i].Pattern + "'");
    CHECK(found == cases[i].Expected, "LIKE '%s' found %s, expected %s", cases[i].Pattern, Join(found).c_str(),
          Join(cases[i].Expected).c_str());
  }
}

// Code page 932: characters of two bytes whose second byte is an ASCII letter or "\".
void DoubleByteCodePage(const Session& s) {
  const char* const names[] = {
      "\x83\x41",              // ア: 83 41, the second byte is "A"
      "\x95\x5C\x8E\xA6",      // 表示: 95 5C, the second byte is "\"
      "AB", "\\x", "\x83\x41x",  // アx
      "\x82\xA0\x82\xA2",      // あい
  };
  s.Exec("CREATE TABLE NAMES (NAME CHAR(12))");
  for (const char* name : names)
    CHECK(s.Exec(std::string("INSERT INTO NAMES (NAME) VALUES ('") + name + "')") == "ok", "insert");
  const LikeCase cases[] = {
      {"%A%", {"AB"}},                                   // not inside ア
      {"%\\%", {"\\x"}},                                 // not inside 表
      {"_x%", {"\x83\x41x", "\\x"}},                      // _ takes ア whole
      {"__ %", {"\x83\x41", "\x83\x41x", "AB", "\\x", "\x95\x5C\x8E\xA6", "\x82\xA0\x82\xA2"}},  // at most two
      {"_ %", {"\x83\x41"}},
      {"%\xA2%", {}},                                    // the trail byte of い alone
      {"_\x82\xA2%", {"\x82\xA0\x82\xA2"}},               // _い%
  };
  CheckLike(s, "NAMES", cases, sizeof cases / sizeof cases[0]);
  // One code page for the files and for memory: a double-byte value goes in as it is.
  CHECK(s.Column("SELECT NAME FROM NAMES WHERE NAME = '\x95\x5C\x8E\xA6'") ==
            std::set<std::string>{"\x95\x5C\x8E\xA6"}, "the value stored and found again");
}

// Code page 1252 over OEM code page 437: Ø (D8) has no place in 437, É (C9) has one.
void SingleByteCodePage(const Session& s, const std::string& dir) {
  CHECK(s.Exec("CREATE TABLE PLACES (NAME CHAR(12), CODE CHAR(4))") == "ok", "create");
  CHECK(s.Exec("INSERT INTO PLACES (NAME) VALUES ('\xC9vora')") == "ok", "a character 437 holds is stored");
  CHECK(s.Exec("INSERT INTO PLACES (NAME) VALUES ('Oslo')") == "ok", "insert");
  std::string dbf = dir + "\\PLACES.DBF";
  std::string before = wintest::ReadFileBytes(dbf);
  const char* const refused[] = {
      "INSERT INTO PLACES (NAME) VALUES ('\xD8re')",
      "UPDATE PLACES SET NAME = '\xD8re' WHERE NAME = 'Oslo'",
      "UPDATE PLACES SET NAME = 'x\xD8' ",
      "UPDATE PLACES SET CODE = 'k', NAME = '\xD8' WHERE NAME = 'Oslo'",  // the first value is not stored either
      "INSERT INTO PLACES (CODE, NAME) VALUES ('k', '\xD8re')",
  };
  for (const char* sql : refused) {
    std::string result = s.Exec(sql);
    CHECK(result.rfind("22005 ", 0) == 0 && result.find("Character not in the OEM code page") != std::string::npos,
          "%s: %s", sql, result.c_str());
    CHECK(wintest::ReadFileBytes(dbf) == before, "%s left the table's bytes unchanged", sql);
  }
  CHECK(s.Column("SELECT NAME FROM PLACES") == (std::set<std::string>{"\xC9vora", "Oslo"}), "the rows as before");
  // Fits once cut to the width: what is not stored cannot be lost.
  CHECK(s.Exec("INSERT INTO PLACES (NAME) VALUES ('abcdefghijkl\xD8')") == "ok", "the character past the width");
  const LikeCase cases[] = {
      {"_vora%", {"\xC9vora"}},
      {"%s_o%", {"Oslo"}},
  };
  CheckLike(s, "PLACES", cases, sizeof cases / sizeof cases[0]);
}

}  // namespace

int main() {
  wintest::Start("text");
  Driver driver;
  if (!CHECK(wintest::LoadDriver(QRN_DRIVER_FILE, &driver), "load %s", QRN_DRIVER_FILE)) return wintest::Finish("text");
  std::printf("ANSI code page %u, OEM code page %u\n", GetACP(), GetOEMCP());
  wintest::TempDir dir;
  Session s;
  if (CHECK(!dir.Path.empty() && s.Open(driver, dir.Path), "connect")) {
    if (GetACP() == 932 && GetOEMCP() == 932)
      DoubleByteCodePage(s);
    else if (CHECK(GetACP() == 1252 && GetOEMCP() == 437, "a code page pair this test knows"))
      SingleByteCodePage(s, dir.Path);
    s.Disconnect();
  }
  return wintest::Finish("text");
}

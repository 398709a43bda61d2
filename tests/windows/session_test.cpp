// A full session through the driver DLL on a real directory: connect, create, insert, select and
// fetch, catalog, sharing between two connections, drop; text above 127 converted at the files;
// the shared session's table files compared with the reference files the Linux build writes.
#include "wintest.h"

#include <algorithm>
#include <cctype>

#include "golden_compare.h"
#include "session_script.h"

namespace {

using wintest::Driver;

struct Session : wintest::Connection {
  bool Open(const Driver& driver, const std::string& dir) {
    std::string completed;
    SQLRETURN rc = Connect(driver, dir, &completed);
    return CHECK(rc == SQL_SUCCESS && completed.find("DBQ=" + dir) != std::string::npos, "connect gave %d, '%s'", rc,
                 completed.c_str());
  }

  void Close() {
    if (!Dbc) return;
    CHECK(Disconnect() == SQL_SUCCESS, "disconnect");
  }

  SQLHSTMT Statement() const {
    SQLHSTMT stmt = nullptr;
    D->SQLAllocStmt(Dbc, &stmt);
    return stmt;
  }

  // Runs one statement on a statement of its own; the SQLSTATE and message on failure.
  std::string Exec(const char* sql) const {
    SQLHSTMT stmt = Statement();
    SQLRETURN rc = D->SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
    std::string result = rc == SQL_SUCCESS ? "ok" : wintest::Diagnostic(*D, nullptr, nullptr, stmt);
    D->SQLFreeStmt(stmt, SQL_DROP);
    return result;
  }
};

// Text columns come back blank-padded to their width, as stored.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Every row of an open result set, each column read with SQLGetData as text without its padding,
// "|"-joined.
std::vector<std::string> Rows(const Driver& d, SQLHSTMT stmt) {
  std::vector<std::string> rows;
  SQLSMALLINT columns = 0;
  d.SQLNumResultCols(stmt, &columns);
  SQLRETURN rc;
  while ((rc = d.SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    std::string row;
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
      char value[256] = {0};
      SQLLEN length = 0;
      d.SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &length);
      if (c > 1) row += "|";
      row += length == SQL_NULL_DATA ? "<null>" : TrimRight(value);
    }
    rows.push_back(row);
  }
  CHECK(rc == SQL_NO_DATA_FOUND, "fetch ended with %d: %s", rc,
        wintest::Diagnostic(d, nullptr, nullptr, stmt).c_str());
  return rows;
}

std::vector<std::string> Query(const Session& s, const char* sql) {
  SQLHSTMT stmt = s.Statement();
  SQLRETURN rc = s.D->SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
  std::vector<std::string> rows;
  if (CHECK(rc == SQL_SUCCESS, "%s: %s", sql, wintest::Diagnostic(*s.D, nullptr, nullptr, stmt).c_str())) {
    rows = Rows(*s.D, stmt);
  }
  s.D->SQLFreeStmt(stmt, SQL_DROP);
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + ";";
  return text;
}

// Text in the ANSI code page as the engines store it on disk.
std::string ToOem(const std::string& ansi) {
  std::string oem = ansi;
  CharToOemBuffA(ansi.c_str(), &oem[0], DWORD(oem.size()));
  return oem;
}

void CreateInsertSelectDrop(const Driver& d, const wintest::TempDir& dir) {
  Session s;
  if (!s.Open(d, dir.Path)) return;
  CHECK(s.Exec("CREATE TABLE ROADS (NAME CHAR(20), LANES DOUBLE)") == "ok", "create");
  for (const char* file : {"ROADS.DBF", "ROADS.QRN", "ROADS.QRX"}) {
    CHECK(wintest::FileExists(dir.Path + "\\" + file), "%s not created", file);
  }
  const std::string cafe = "Caf\xE9";  // e-acute in the ANSI code page
  const char* inserts[] = {"INSERT INTO ROADS (NAME, LANES) VALUES ('Main', 2)",
                           "INSERT INTO ROADS (NAME, LANES) VALUES ('Bypass', 4)",
                           "INSERT INTO ROADS (NAME, LANES) VALUES ('Lane', 1)"};
  for (const char* sql : inserts) CHECK(s.Exec(sql) == "ok", "%s", sql);
  std::string insertCafe = "INSERT INTO ROADS (NAME, LANES) VALUES ('" + cafe + "', 3)";
  CHECK(s.Exec(insertCafe.c_str()) == "ok", "insert with a character above 127");

  // Bound column and GetData, WHERE and ORDER BY.
  SQLHSTMT stmt = s.Statement();
  SQLRETURN rc = d.SQLExecDirect(stmt, (SQLCHAR*)"SELECT NAME, LANES FROM ROADS WHERE LANES > 1 ORDER BY NAME",
                                 SQL_NTS);
  CHECK(rc == SQL_SUCCESS, "select: %s", wintest::Diagnostic(d, nullptr, nullptr, stmt).c_str());
  char name[32] = {0};
  SQLLEN nameLength = 0;
  d.SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength);
  std::vector<std::string> names;
  while (d.SQLFetch(stmt) == SQL_SUCCESS) {
    double lanes = 0;
    SQLLEN lanesLength = 0;
    d.SQLGetData(stmt, 2, SQL_C_DOUBLE, &lanes, sizeof lanes, &lanesLength);
    names.push_back(TrimRight(name) + "=" + std::to_string(int(lanes)));
  }
  d.SQLFreeStmt(stmt, SQL_DROP);
  std::string fetched;
  for (const std::string& n : names) fetched += n + ";";
  CHECK(fetched == "Bypass=4;" + cafe + "=3;Main=2;", "fetched '%s'", fetched.c_str());

  // The same rows through SQLExtendedFetch, one at a time with their count and status.
  stmt = s.Statement();
  CHECK(d.SQLExecDirect(stmt, (SQLCHAR*)"SELECT NAME FROM ROADS WHERE LANES > 1 ORDER BY NAME", SQL_NTS) ==
            SQL_SUCCESS, "select for SQLExtendedFetch");
  d.SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength);
  fetched.clear();
  SQLULEN count = 99;
  SQLUSMALLINT status[1] = {77};
  while ((rc = d.SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status)) == SQL_SUCCESS) {
    CHECK(count == 1 && status[0] == SQL_ROW_SUCCESS, "row count %d, status %d", int(count), int(status[0]));
    fetched += TrimRight(name) + ";";
    count = 99;
  }
  CHECK(rc == SQL_NO_DATA_FOUND && count == 0, "SQLExtendedFetch ended with %d, count %d", rc, int(count));
  CHECK(d.SQLExtendedFetch(stmt, SQL_FETCH_FIRST, 0, &count, status) == SQL_ERROR &&
            wintest::Diagnostic(d, nullptr, nullptr, stmt).substr(0, 5) == "S1C00",
        "SQL_FETCH_FIRST was not refused");
  d.SQLFreeStmt(stmt, SQL_DROP);
  CHECK(fetched == "Bypass;" + cafe + ";Main;", "SQLExtendedFetch fetched '%s'", fetched.c_str());

  // On disk the text is in the OEM code page.
  std::string dbf = wintest::ReadFileBytes(dir.Path + "\\ROADS.DBF");
  CHECK(dbf.find(ToOem(cafe)) != std::string::npos, "the DBF does not hold the OEM form of the name");
  if (ToOem(cafe) != cafe) {
    CHECK(dbf.find(cafe) == std::string::npos, "the DBF holds the ANSI form of the name");
  }

  // Catalog: the table and its columns.
  stmt = s.Statement();
  CHECK(d.SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0) == SQL_SUCCESS, "SQLTables");
  std::string tables = Joined(Rows(d, stmt));
  d.SQLFreeStmt(stmt, SQL_DROP);
  CHECK(tables.find("|ROADS|TABLE") != std::string::npos, "SQLTables gave '%s'", tables.c_str());
  stmt = s.Statement();
  CHECK(d.SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0) == SQL_SUCCESS,
        "SQLColumns");
  std::vector<std::string> columns;
  for (const std::string& row : Rows(d, stmt)) {
    // TABLE_QUALIFIER|TABLE_OWNER|TABLE_NAME|COLUMN_NAME|...
    size_t start = 0;
    for (int i = 0; i < 3; ++i) start = row.find('|', start) + 1;
    columns.push_back(row.substr(start, row.find('|', start) - start));
  }
  d.SQLFreeStmt(stmt, SQL_DROP);
  CHECK(Joined(columns) == "FeatureId;NAME;LANES;", "SQLColumns gave '%s'", Joined(columns).c_str());

  CHECK(s.Exec("DROP TABLE ROADS") == "ok", "drop");
  CHECK(dir.Files().empty(), "files left after drop: %u", unsigned(dir.Files().size()));
  s.Close();
}

// A table whose name holds a character above 127: stored under its OEM name, listed and queried
// under its ANSI name.
void NameAbove127RoundTrips(const Driver& d, const wintest::TempDir& dir) {
  Session s;
  if (!s.Open(d, dir.Path)) return;
  const std::string table = "STRA\xDF" "E";  // sharp s in the ANSI code page
  std::string create = "CREATE TABLE " + table + " (NAME CHAR(10))";
  CHECK(s.Exec(create.c_str()) == "ok", "create %s", table.c_str());
  std::string insert = "INSERT INTO " + table + " (NAME) VALUES ('x')";
  CHECK(s.Exec(insert.c_str()) == "ok", "insert into %s", table.c_str());
  std::string select = "SELECT NAME FROM " + table;
  CHECK(Joined(Query(s, select.c_str())) == "x;", "select from %s", table.c_str());

  SQLHSTMT stmt = s.Statement();
  d.SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  std::string tables = Joined(Rows(d, stmt));
  d.SQLFreeStmt(stmt, SQL_DROP);
  CHECK(tables.find("|" + table + "|TABLE") != std::string::npos, "SQLTables gave '%s'", tables.c_str());

  // The file system holds the name's OEM bytes.
  bool oemName = false;
  for (const std::string& file : dir.Files()) oemName = oemName || file == ToOem(table) + ".DBF";
  std::string listing;
  for (const std::string& file : dir.Files()) {
    for (unsigned char c : file) {
      char hex[8];
      std::snprintf(hex, sizeof hex, c < 128 ? "%c" : "<%02X>", c);
      listing += hex;
    }
    listing += " ";
  }
  CHECK(oemName, "no attribute file under the OEM form of the name: %s", listing.c_str());

  std::string drop = "DROP TABLE " + table;
  CHECK(s.Exec(drop.c_str()) == "ok", "drop %s", table.c_str());
  CHECK(dir.Files().empty(), "files left after drop");
  s.Close();
}

// Two connections on one directory: readers share, a writer waits for the reader to finish.
void SharingBetweenConnections(const Driver& d, const wintest::TempDir& dir) {
  Session reader;
  Session writer;
  if (!reader.Open(d, dir.Path) || !writer.Open(d, dir.Path)) return;
  CHECK(writer.Exec("CREATE TABLE T (N CHAR(5))") == "ok", "create");
  CHECK(writer.Exec("INSERT INTO T (N) VALUES ('a')") == "ok", "insert");

  SQLHSTMT open = reader.Statement();
  CHECK(d.SQLExecDirect(open, (SQLCHAR*)"SELECT N FROM T", SQL_NTS) == SQL_SUCCESS, "reader select");
  CHECK(d.SQLFetch(open) == SQL_SUCCESS, "reader fetch");

  CHECK(Joined(Query(writer, "SELECT N FROM T")) == "a;", "a second reader is let in");
  std::string refused = writer.Exec("INSERT INTO T (N) VALUES ('b')");
  CHECK(refused.rfind("S0000 ", 0) == 0 && refused.find("ISAM error") != std::string::npos,
        "insert while the table is being read gave '%s'", refused.c_str());

  d.SQLFreeStmt(open, SQL_DROP);
  CHECK(writer.Exec("INSERT INTO T (N) VALUES ('b')") == "ok", "insert after the reader closed");
  CHECK(Joined(Query(reader, "SELECT N FROM T ORDER BY N")) == "a;b;", "rows after both writes");
  CHECK(writer.Exec("DROP TABLE T") == "ok", "drop");
  reader.Close();
  writer.Close();
}

// One connection writes while its own result is open; the deleted row is skipped by the result and
// packed out once the result lets the table go (the FeatureIds close up).
void SharingWithinAConnection(const Driver& d, const wintest::TempDir& dir) {
  Session s;
  if (!s.Open(d, dir.Path)) return;
  CHECK(s.Exec("CREATE TABLE S (N CHAR(5))") == "ok", "create");
  for (const char* sql : {"INSERT INTO S (N) VALUES ('a')", "INSERT INTO S (N) VALUES ('b')",
                          "INSERT INTO S (N) VALUES ('c')"})
    CHECK(s.Exec(sql) == "ok", "%s", sql);
  SQLHSTMT open = s.Statement();
  CHECK(d.SQLExecDirect(open, (SQLCHAR*)"SELECT FeatureId, N FROM S", SQL_NTS) == SQL_SUCCESS, "select");
  CHECK(d.SQLFetch(open) == SQL_SUCCESS, "fetch");
  std::string deleted = s.Exec("DELETE FROM S WHERE N = 'b'");
  CHECK(deleted == "ok", "delete while the connection's result is open gave '%s'", deleted.c_str());
  CHECK(s.Exec("UPDATE S SET N = 'C' WHERE N = 'c'") == "ok", "update while the result is open");
  std::string rest = Joined(Rows(d, open));
  CHECK(rest == "3.0|C;", "the rest of the open result: '%s'", rest.c_str());
  std::string before = Joined(Query(s, "SELECT FeatureId, N FROM S"));
  CHECK(before == "1.0|a;3.0|C;", "rows before the result is closed: '%s'", before.c_str());
  d.SQLFreeStmt(open, SQL_DROP);
  std::string after = Joined(Query(s, "SELECT FeatureId, N FROM S"));
  CHECK(after == "1.0|a;2.0|C;", "rows after the pack: '%s'", after.c_str());
  CHECK(s.Exec("DROP TABLE S") == "ok", "drop");
  CHECK(dir.Files().empty(), "files left after the drop");
  s.Close();
}

// Dropping a table that another connection is reading must fail and leave the table whole.
void DropWhileReading(const Driver& d, const wintest::TempDir& dir) {
  Session reader;
  Session writer;
  if (!reader.Open(d, dir.Path) || !writer.Open(d, dir.Path)) return;
  CHECK(writer.Exec("CREATE TABLE D (N CHAR(5))") == "ok", "create");
  CHECK(writer.Exec("INSERT INTO D (N) VALUES ('a')") == "ok", "insert");
  SQLHSTMT open = reader.Statement();
  CHECK(d.SQLExecDirect(open, (SQLCHAR*)"SELECT N FROM D", SQL_NTS) == SQL_SUCCESS, "reader select");
  std::string dropped = writer.Exec("DROP TABLE D");
  CHECK(dropped.find("ISAM error") != std::string::npos, "drop while the table is being read gave '%s'",
        dropped.c_str());
  d.SQLFreeStmt(open, SQL_DROP);
  CHECK(Joined(Query(reader, "SELECT N FROM D")) == "a;", "the table is damaged after the refused drop");
  CHECK(writer.Exec("DROP TABLE D") == "ok", "drop after the reader closed");
  CHECK(dir.Files().empty(), "files left after the drop");
  reader.Close();
  writer.Close();
}

// Field `index` (1-based) of a row in the "|"-joined form of Rows.
std::string Field(const std::string& row, int index) {
  size_t start = 0;
  for (int i = 1; i < index; ++i) start = row.find('|', start) + 1;
  return row.substr(start, row.find('|', start) - start);
}

// The shared session; after the connection is closed (every table closed and packed) each file of
// the directory must equal the reference file of the same name, the attribute files' date aside.
void SessionFilesEqualTheReference(const Driver& d, const wintest::TempDir& dir) {
  Session s;
  if (!s.Open(d, dir.Path)) return;
  for (const qrnsession::Step& step : qrnsession::SESSION_STEPS) {
    const char* what = step.Sql ? step.Sql : "SQLTables";
    SQLHSTMT stmt = s.Statement();
    SQLRETURN rc = SQL_SUCCESS;
    std::vector<std::string> got;
    switch (step.Kind) {
      case qrnsession::STEP_EXEC:
      case qrnsession::STEP_QUERY:
        rc = d.SQLExecDirect(stmt, (SQLCHAR*)step.Sql, SQL_NTS);
        break;
      case qrnsession::STEP_TABLES:
        rc = d.SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        break;
      case qrnsession::STEP_COLUMNS:
        rc = d.SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)step.Sql, SQL_NTS, nullptr, 0);
        break;
    }
    if (CHECK(rc == SQL_SUCCESS, "%s: %s", what, wintest::Diagnostic(d, nullptr, nullptr, stmt).c_str()) &&
        step.Kind != qrnsession::STEP_EXEC) {
      got = Rows(d, stmt);
      if (step.Kind == qrnsession::STEP_TABLES) {
        for (std::string& row : got) row = Field(row, 3);
        std::sort(got.begin(), got.end());
      } else if (step.Kind == qrnsession::STEP_COLUMNS) {
        for (std::string& row : got) row = Field(row, 4);
      }
      CHECK(Joined(got) == step.Expected, "%s gave '%s'", what, Joined(got).c_str());
    }
    d.SQLFreeStmt(stmt, SQL_DROP);
  }
  s.Close();

  // Names are compared as this file system compares them, without regard to case: the index file
  // is created here as T.QRx, the main file's name with its last character replaced by a lower-case
  // x, where the Linux build keeps the case of the replaced character (T.QRX).
  auto upperSorted = [](std::vector<std::string> names) {
    for (std::string& name : names) {
      for (char& c : name) c = char(std::toupper((unsigned char)c));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string reference = wintest::WinPath(QRN_GOLDEN_DIR);
  std::vector<std::string> expectedNames = upperSorted(wintest::FileNames(reference));
  std::vector<std::string> names = upperSorted(dir.Files());
  CHECK(!expectedNames.empty(), "no reference files in %s", reference.c_str());
  CHECK(Joined(names) == Joined(expectedNames), "files '%s', the reference has '%s'", Joined(names).c_str(),
        Joined(expectedNames).c_str());
  for (const std::string& name : names) {
    std::string difference = qrnsession::GoldenDifference(
        name, wintest::ReadFileBytes(reference + "\\" + name), wintest::ReadFileBytes(dir.Path + "\\" + name));
    CHECK(difference.empty(), "%s", difference.c_str());
  }
}

}  // namespace

// Without arguments: the session. With "known-faults": the cases of two faults once found here
// (names above 127 created under their ANSI form but listed and deleted under their OEM form;
// a drop that ignored files it could not delete). With "golden": the shared session's files
// against the reference files.
int main(int argc, char** argv) {
  bool knownFaults = argc > 1 && std::strcmp(argv[1], "known-faults") == 0;
  bool golden = argc > 1 && std::strcmp(argv[1], "golden") == 0;
  wintest::Start("session");
  Driver driver;
  if (!CHECK(wintest::LoadDriver(QRN_DRIVER_FILE, &driver), "loading the driver")) {
    return wintest::Finish("session");
  }
  {
    wintest::TempDir dir;
    if (CHECK(!dir.Path.empty(), "temporary directory")) {
      if (golden) {
        SessionFilesEqualTheReference(driver, dir);
      } else if (knownFaults) {
        NameAbove127RoundTrips(driver, dir);
        DropWhileReading(driver, dir);
      } else {
        CreateInsertSelectDrop(driver, dir);
        SharingBetweenConnections(driver, dir);
        SharingWithinAConnection(driver, dir);
      }
    }
  }
  return wintest::Finish("session");
}

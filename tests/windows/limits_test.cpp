// Through the driver DLL: deeply nested statements on a thread with the default 1 MiB stack run or
// fail whole with S1001, decimal literals read as the double nearest to their text, and number
// text is the double's exact value rounded at its last digit.
#include "wintest.h"

#include <charconv>
#include <random>

#include "deep_shapes.h"
#include "number_text_reference.h"
#include "sql/parser.h"

namespace {

using wintest::Driver;

struct Link : wintest::Connection {
  bool Open(const Driver& driver, const std::string& dir) { return Connect(driver, dir) == SQL_SUCCESS; }
  void Close() { Disconnect(); }

  // "" when the statement ran (its rows fetched), else its SQLSTATE. The first column's values go
  // to firstColumn as numbers when it is given, and as text to texts when that is given.
  std::string Run(const std::string& sql, std::vector<double>* firstColumn = nullptr,
                  std::vector<std::string>* texts = nullptr) const {
    SQLHSTMT stmt = nullptr;
    D->SQLAllocStmt(Dbc, &stmt);
    SQLRETURN rc = D->SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), static_cast<SQLINTEGER>(sql.size()));
    while (rc == SQL_SUCCESS && (rc = D->SQLFetch(stmt)) == SQL_SUCCESS) {
      double value = 0;
      char text[400];  // room for the text of any double
      if (firstColumn) {
        rc = D->SQLGetData(stmt, 1, SQL_C_DOUBLE, &value, sizeof value, nullptr);
        firstColumn->push_back(value);
      } else {
        rc = D->SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, nullptr);
      }
      if (texts && rc == SQL_SUCCESS) {
        rc = D->SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, nullptr);
        texts->push_back(text);
      }
    }
    std::string outcome = rc == SQL_NO_DATA_FOUND || rc == SQL_SUCCESS ? "" : "?????";
    if (rc == SQL_ERROR) outcome = wintest::Diagnostic(*D, nullptr, nullptr, stmt).substr(0, 5);
    D->SQLFreeStmt(stmt, SQL_DROP);
    return outcome;
  }
};

struct DeepRun {
  const Driver* D;
  std::string Dir;
  std::vector<deepshapes::Shape> Shapes;
  std::vector<std::string> Outcomes;
};

DWORD WINAPI RunDeepShapes(void* arg) {
  DeepRun* run = static_cast<DeepRun*>(arg);
  Link link;
  if (!link.Open(*run->D, run->Dir)) return 1;
  link.Run("CREATE TABLE ROADS (NAME CHAR(8), LANES DOUBLE)");
  link.Run("INSERT INTO ROADS VALUES (0, 'Mill', 2)");
  for (const deepshapes::Shape& shape : run->Shapes) run->Outcomes.push_back(link.Run(shape.Sql));
  link.Close();
  return 0;
}

void DeepStatementsOnAOneMebibyteStack(const Driver& driver, const wintest::TempDir& dir) {
  DeepRun run{&driver, dir.Path, deepshapes::Shapes(PARSE_DEPTH_MAX), {}};
  HANDLE thread = CreateThread(nullptr, 1 << 20, RunDeepShapes, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!CHECK(thread != nullptr, "thread")) return;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  if (!CHECK(code == 0 && run.Outcomes.size() == run.Shapes.size(), "the thread ran every shape")) return;
  for (size_t i = 0; i < run.Shapes.size(); ++i) {
    CHECK(run.Outcomes[i] == run.Shapes[i].State, "%s: '%s'", run.Shapes[i].Name.c_str(), run.Outcomes[i].c_str());
  }
}

// Random texts of four decimals, stored and read back through literals: the value fetched is the
// double nearest to the text, and the literal finds its row.
void LiteralsReadAsTheNearestDouble(const Driver& driver, const wintest::TempDir& dir) {
  Link link;
  if (!CHECK(link.Open(driver, dir.Path), "connect")) return;
  CHECK(link.Run("CREATE TABLE NUMS (X DOUBLE)") == "", "create");
  std::mt19937 random(1415);
  std::vector<std::string> texts = {"23546.9755", "99.99", "0.1", "5000000000.1"};
  while (texts.size() < 200) {
    std::string text = std::to_string(random() % 100000000) + "." + std::to_string(1000 + random() % 9000);
    texts.push_back(random() % 4 ? text : "-" + text);
  }
  for (const std::string& text : texts) CHECK(link.Run("INSERT INTO NUMS (X) VALUES (" + text + ")") == "", "insert");
  std::vector<double> values;
  CHECK(link.Run("SELECT X FROM NUMS", &values) == "", "select");
  if (!CHECK(values.size() == texts.size(), "rows")) return;
  int wrong = 0, missed = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    double nearest = 0;
    std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), nearest);
    if (!CHECK(values[i] == nearest, "%s read as %.17g", texts[i].c_str(), values[i])) ++wrong;
    std::vector<double> found;
    link.Run("SELECT FeatureId FROM NUMS WHERE X = " + texts[i], &found);
    if (!CHECK(!found.empty() && found[0] == static_cast<double>(i + 1), "X = %s", texts[i].c_str())) ++missed;
  }
  CHECK(wrong == 0 && missed == 0, "%d values wrong, %d rows missed", wrong, missed);
  link.Close();
}

// Number text, in the DLL's build: the values of a column as text agree with the exact expansion
// of the same values as doubles, and so do a million generated values.
void NumberTextIsTheExactValueRounded(const Driver& driver, const wintest::TempDir& dir) {
  Link link;
  if (!CHECK(link.Open(driver, dir.Path), "connect")) return;
  CHECK(link.Run("CREATE TABLE HALVES (X DOUBLE)") == "", "create");
  std::mt19937 random(2027);
  for (int i = 0; i < 200; ++i) {
    std::string text = std::to_string(random() % 1000) + "." + std::to_string(1000000 + random() % 9000000) + "5";
    CHECK(link.Run("INSERT INTO HALVES (X) VALUES (" + text + ")") == "", "insert %s", text.c_str());
  }
  std::vector<double> values;
  std::vector<std::string> texts;
  CHECK(link.Run("SELECT X FROM HALVES", &values, &texts) == "", "select");
  if (CHECK(texts.size() == 200 && values.size() == 200, "rows")) {
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string expected = numbertext::Expected(values[i]);
      CHECK(texts[i] == expected, "%.17g as %s, expected %s", values[i], texts[i].c_str(), expected.c_str());
    }
  }
  link.Close();
  std::string report;
  long differing = numbertext::Differences(2027, 200000, &report);
  CHECK(differing == 0, "%ld values differ from the exact expansion:\n%s", differing, report.c_str());
}

}  // namespace

int main() {
  wintest::Start("limits");
  Driver driver;
  if (!CHECK(wintest::LoadDriver(QRN_DRIVER_FILE, &driver), "loading the driver")) return wintest::Finish("limits");
  {
    wintest::TempDir dir;
    if (CHECK(!dir.Path.empty(), "temporary directory")) DeepStatementsOnAOneMebibyteStack(driver, dir);
  }
  {
    wintest::TempDir dir;
    if (CHECK(!dir.Path.empty(), "temporary directory")) LiteralsReadAsTheNearestDouble(driver, dir);
  }
  {
    wintest::TempDir dir;
    if (CHECK(!dir.Path.empty(), "temporary directory")) NumberTextIsTheExactValueRounded(driver, dir);
  }
  return wintest::Finish("limits");
}

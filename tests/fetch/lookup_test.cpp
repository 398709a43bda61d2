// Lookups by an equality term through the driver manager: a prepared statement executed again
// and again with its parameters rebound, by text, number and FeatureId, and the same statement
// executed directly, give the rows and the order of the plain scan, also after the same connection
// wrote the table in between.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "fetch_fixture.h"
#include "odbc_env.h"
#include "sql/eval.h"
#include "table_files.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A parameter value: text, number or NULL.
struct Value {
    enum { TEXT, NUMBER, NULL_VALUE } Kind;
    std::string Text;
    double Number;
};

Value T(const char* text) { return {Value::TEXT, text, 0}; }
Value N(double number) { return {Value::NUMBER, "", number}; }
const Value NUL = {Value::NULL_VALUE, "", 0};

class Lookups : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-lookup");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("lookup_dsn", directory));
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
    }
    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"lookup_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_EQ(SQLAllocStmt(dbc, &lookup), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(dbc, &other), SQL_SUCCESS);
        Exec("DROP TABLE STREETS");
        // Duplicates, NULLs (blank fields), mixed case, trailing blanks, -0 and 0; the deleted row is
        // packed out, so FeatureId runs 1 to 8.
        const char* script[] = {
            "CREATE TABLE STREETS (NAME CHAR(12), LANES DOUBLE, CODE CHAR(4))",
            "INSERT INTO STREETS VALUES (0, 'Mill', 2, 'a')",
            "INSERT INTO STREETS VALUES (0, 'mill', 2, 'b')",
            "INSERT INTO STREETS (LANES) VALUES (3)",
            "INSERT INTO STREETS VALUES (0, 'MILL', -0, 'c')",
            "INSERT INTO STREETS VALUES (0, 'Oak', 0, 'd')",
            "INSERT INTO STREETS VALUES (0, 'Mill  ', 2.5, 'e')",
            "INSERT INTO STREETS VALUES (0, 'Gone', 7, 'f')",
            "INSERT INTO STREETS (NAME, CODE) VALUES ('Mill', 'g')",
            "INSERT INTO STREETS VALUES (0, 'Oak', 2, 'h')",
            "DELETE FROM STREETS WHERE NAME = 'Gone'",
        };
        for (const char* sql : script) ASSERT_TRUE(Exec(sql)) << sql;
    }
    void TearDown() override {
        SQLFreeStmt(lookup, SQL_DROP);
        SQLFreeStmt(other, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }

    bool Exec(const std::string& sql) {
        SQLRETURN rc = SQLExecDirect(other, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeStmt(other, SQL_CLOSE);
        return SQL_SUCCEEDED(rc);
    }

    // Binds the values as parameters 1, 2, ... of stmt; the buffers live in the fixture.
    void Bind(SQLHSTMT stmt, const std::vector<Value>& values) {
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        texts.assign(values.size(), std::string(40, '\0'));
        numbers.assign(values.size(), 0);
        lengths.assign(values.size(), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
            const Value& v = values[i];
            if (v.Kind == Value::NUMBER) {
                numbers[i] = v.Number;
                lengths[i] = sizeof(double);
                ASSERT_EQ(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &numbers[i], 0,
                                           &lengths[i]),
                          SQL_SUCCESS);
            } else {
                texts[i].replace(0, v.Text.size(), v.Text);
                lengths[i] = v.Kind == Value::NULL_VALUE ? SQL_NULL_DATA : SQL_NTS;
                ASSERT_EQ(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 12, 0, &texts[i][0], 40,
                                           &lengths[i]),
                          SQL_SUCCESS);
            }
        }
    }

    // The rows of one more execution of the prepared lookup.
    Rows Execute(const std::vector<Value>& values) {
        Bind(lookup, values);
        EXPECT_EQ(SQLExecute(lookup), SQL_SUCCESS);
        SQLSMALLINT columns = 0;
        SQLNumResultCols(lookup, &columns);
        Rows rows = fetchtest::Rows(lookup, static_cast<SQLUSMALLINT>(columns));
        SQLFreeStmt(lookup, SQL_CLOSE);
        return rows;
    }

    // The rows of the plain scan: the condition made an OR, which no lookup takes, run afresh.
    Rows Scan(const std::string& select, const std::string& where, const std::vector<Value>& values) {
        return Direct(select + " WHERE (" + where + ") OR 1 = 0", values);
    }

    // The rows of sql executed directly, once.
    Rows Direct(const std::string& sql, const std::vector<Value>& values) {
        Bind(other, values);
        EXPECT_EQ(SQLExecDirect(other, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << sql;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(other, &columns);
        Rows rows = fetchtest::Rows(other, static_cast<SQLUSMALLINT>(columns));
        SQLFreeStmt(other, SQL_CLOSE);
        SQLFreeStmt(other, SQL_RESET_PARAMS);
        return rows;
    }

    void Prepare(const std::string& sql) {
        ASSERT_EQ(SQLPrepare(lookup, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << sql;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT lookup = SQL_NULL_HSTMT;
    SQLHSTMT other = SQL_NULL_HSTMT;
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::vector<SQLLEN> lengths;
};

qrntest::OdbcEnv* Lookups::odbc = nullptr;
std::string Lookups::directory;

TEST_F(Lookups, PreparedLookupsGiveTheRowsOfTheScan) {
    struct Case {
        const char* Where;
        std::vector<std::vector<Value>> Executions;  // one prepared statement, executed with each in turn
        size_t Rows;                                 // rows over all executions, as the scan finds them
    } cases[] = {
        {"NAME = ?", {{T("Mill")}, {T("mill")}, {T("MILL")}, {T("Mill   ")}, {T("Nope")}, {T("")}, {NUL}, {T("Oak")}, {T("Mill")}}, 14},
        {"? = NAME", {{T("Oak")}, {NUL}, {T("Mill")}}, 5},
        {"LANES = ?", {{N(2)}, {N(0)}, {N(-0.0)}, {N(2.5)}, {N(7)}, {NUL}}, 9},
        {"LANES = ? AND NAME = ?", {{N(2), T("Mill")}, {N(2), T("Oak")}, {N(3), NUL}}, 3},
        {"CODE <> 'x' AND NAME = ? AND LANES > 1", {{T("Mill")}, {T("mill")}, {T("MILL")}}, 3},
        {"NAME = 'Oak'", {{}, {}}, 4},
        {"LANES = 1 + 1", {{}, {}}, 6},
        {"FeatureId = ?", {{N(1)}, {N(3)}, {N(2.5)}, {N(0)}, {N(-1)}, {N(7)}, {N(9)}, {N(10)}, {N(1e12)}, {NUL}}, 3},
        {"? = FeatureId AND NAME = 'Oak'", {{N(5)}, {N(9)}, {N(1)}}, 1},
    };
    for (const Case& c : cases) {
        for (const char* select : {"SELECT * FROM STREETS", "SELECT CODE, FeatureId FROM STREETS"}) {
            SCOPED_TRACE(std::string(select) + " WHERE " + c.Where);
            Prepare(std::string(select) + " WHERE " + c.Where);
            size_t total = 0;
            for (const std::vector<Value>& values : c.Executions) {
                Rows scanned = Scan(select, c.Where, values);
                EXPECT_EQ(Execute(values), scanned);
                EXPECT_EQ(Direct(std::string(select) + " WHERE " + c.Where, values), scanned);
                total += scanned.size();
            }
            EXPECT_EQ(total, c.Rows);
        }
    }
}

// Writes of the same connection between the lookup's executions: those the held table refuses
// change nothing, and what does change the files (a CREATE TABLE over the table) is seen as a
// prepared scan of the same standing sees it.
TEST_F(Lookups, WritesBetweenExecutionsAreSeen) {
    const std::string select = "SELECT CODE, LANES, NAME FROM STREETS";
    SQLHSTMT scan = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(dbc, &scan), SQL_SUCCESS);
    Prepare(select + " WHERE NAME = ?");
    std::string scanSql = select + " WHERE (NAME = ?) OR 1 = 0";
    ASSERT_EQ(SQLPrepare(scan, (SQLCHAR*)scanSql.c_str(), SQL_NTS), SQL_SUCCESS);
    auto scanned = [&](const Value& key) {
        Bind(scan, {key});
        EXPECT_EQ(SQLExecute(scan), SQL_SUCCESS);
        Rows rows = fetchtest::Rows(scan, 3);
        SQLFreeStmt(scan, SQL_CLOSE);
        return rows;
    };
    const Rows mills = {{"a   ", "2.0", "Mill        "}, {"e   ", "2.5", "Mill        "}, {"g   ", "<NULL>", "Mill        "}};
    EXPECT_EQ(Execute({T("Mill")}), mills);
    const char* writes[] = {
        "INSERT INTO STREETS VALUES (0, 'Mill', 9, 'new')",
        "UPDATE STREETS SET NAME = 'Mill' WHERE CODE = 'd'",
        "DELETE FROM STREETS WHERE CODE = 'a'",
        "CREATE TABLE STREETS (NAME CHAR(12), LANES DOUBLE, CODE CHAR(4))",
        "INSERT INTO STREETS VALUES (0, 'Mill', 4, 'x')",
    };
    bool refused = false;
    for (const char* write : writes) {
        SCOPED_TRACE(write);
        refused = !Exec(write) || refused;
        for (const Value& key : {T("Mill"), T("Oak"), NUL}) EXPECT_EQ(Execute({key}), scanned(key));
    }
    EXPECT_TRUE(refused);  // the held table keeps writers out
    SQLFreeStmt(scan, SQL_DROP);
}

// A text column against a literal, decided on the stored bytes where they decide it, selects the
// rows the collation's comparison of the two texts calls equal (or not, for <>).
TEST_F(Lookups, TextEqualityAgreesWithTheCollation) {
    for (const char* name : {"Caf\xc3\xa9", "CAF\xc3\x89", "Cafe", "Mil", "Millx", " Mill", "mIll"})
        ASSERT_TRUE(Exec(std::string("INSERT INTO STREETS (NAME, CODE) VALUES ('") + name + "', 'z')"));
    ASSERT_EQ(SQLExecDirect(other, (SQLCHAR*)"SELECT FeatureId, NAME FROM STREETS", SQL_NTS), SQL_SUCCESS);
    Rows all = fetchtest::Rows(other, 2);
    SQLFreeStmt(other, SQL_CLOSE);
    ASSERT_EQ(all.size(), 15u);
    for (const char* literal : {"Mill", "Mill   ", "mill", "MILL", "Mil", "Millx", " Mill", "", "Oak", "Caf\xc3\xa9",
                                "CAF\xc3\x89", "Cafe", "Caf"}) {
        for (const char* op : {"=", "<>"}) {
            SCOPED_TRACE(std::string("NAME ") + op + " '" + literal + "'");
            Rows expected;
            for (const std::vector<std::string>& row : all) {
                if (row[1] == "<NULL>") continue;
                bool equal = CompareText(row[1].c_str(), literal) == 0;
                if (equal == (op[0] == '=')) expected.push_back(row);
            }
            std::string sql = std::string("SELECT FeatureId, NAME FROM STREETS WHERE NAME ") + op + " '" + literal + "'";
            ASSERT_EQ(SQLExecDirect(other, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
            EXPECT_EQ(fetchtest::Rows(other, 2), expected);
            SQLFreeStmt(other, SQL_CLOSE);
        }
    }
}

// The index reads the stored bytes of a text column: fields narrower and wider than a word, texts
// cut by a NUL (with blanks before it or nothing but it), blank fields, a record marked deleted in
// the file and keys of many rows give, for each key, the rows the scan gives.
TEST_F(Lookups, StoredBytesGiveTheKeysOfTheirValues) {
    std::vector<tablefiles::Field> fields = {{"S", 'C', 3, 0}, {"M", 'C', 8, 0}, {"L", 'C', 40, 0}};
    std::vector<std::vector<std::string>> rows = {
        {"ab", "ab", "ab"},
        {"a", std::string("a\0b", 3), std::string("ab  \0x", 7)},
        {std::string("a\0", 2), "abcdefgh", "abcdefghijklmnopqrstuvwxyz"},
        {"", std::string("\0zz", 3), ""},
        {"ab", "ab", "ab"},  // marked deleted below
        {std::string("ab\0", 3), "a", std::string(39, 'a')},
        {" ab", "abcdefg", "abcdefghijklmnopqrstuvwxyz "},
        {"ab", "ab      ", std::string("a\0", 2)},
    };
    // A key of many rows, more than a single execution's first room for them.
    for (int i = 0; i < 150; ++i) rows.push_back({i % 2 ? "ab" : "a", "ab", std::to_string(i)});
    std::string bytes = tablefiles::DbfBytes(fields, rows);
    bytes[32 + 32 * 3 + 1 + 4 * (1 + 3 + 8 + 40)] = '*';
    tablefiles::WriteFile(directory + "/BYTES.DBF", bytes);
    tablefiles::WriteGeometryPair(directory, "BYTES", rows.size());
    const char* keys[] = {"ab", "a", "", "abcdefgh", "abcdefg", "zz", " ab", "abcdefghijklmnopqrstuvwxyz",
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    const std::string select = "SELECT FeatureId, S, M, L FROM BYTES";
    for (const char* column : {"S", "M", "L"}) {
        std::string where = std::string(column) + " = ?";
        SCOPED_TRACE(where);
        Prepare(select + " WHERE " + where);
        size_t total = 0;
        for (const char* key : keys) {
            SCOPED_TRACE(key);
            Rows scanned = Scan(select, where, {T(key)});
            EXPECT_EQ(Execute({T(key)}), scanned);
            EXPECT_EQ(Direct(select + " WHERE " + where, {T(key)}), scanned);
            total += scanned.size();
        }
        EXPECT_GE(total, 5u);
    }
}

}  // namespace

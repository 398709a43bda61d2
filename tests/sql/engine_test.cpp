// Analysis, scan, evaluation and execution on real table files: SQL scripts against small fixtures.
#include "engine_fixture.h"

namespace {

// Tables: roads (NAME, LANES, OK) with four rows, one NAME NULL; a (X, K) and b (K, Y) with two rows
// each; empty (X) with none.
class SqlEngine : public EngineTest {
protected:
    // Builds the tables anew in a fresh directory for each test, so a test may change or drop them
    // freely.
    void SetUp() override {
        EngineTest::SetUp();
        Exec("CREATE TABLE roads (NAME CHAR(20), LANES DOUBLE, OK LOGICAL)");
        // A VALUES list without column names starts with a slot for FeatureId. The 0 given here is
        // not kept: the rows read back as 1 and 2.
        Exec("INSERT INTO roads VALUES (0, 'Main', 2, 1)");
        Exec("INSERT INTO roads VALUES (0, 'apple', 4, 0)");
        // This row leaves NAME and OK NULL and the next one leaves OK NULL; the NULL logic cases
        // depend on both.
        Exec("INSERT INTO roads (LANES) VALUES (1)");
        Exec("INSERT INTO roads (NAME, LANES) VALUES ('Bypass', 6)");
        Exec("CREATE TABLE a (X CHAR(5), K DOUBLE)");
        Exec("INSERT INTO a (X, K) VALUES ('a1', 1)");
        Exec("INSERT INTO a (X, K) VALUES ('a2', 2)");
        Exec("CREATE TABLE b (K DOUBLE, Y CHAR(5))");
        // The keys are stored in the opposite order to those of a, so the join results show which
        // table drives the loop.
        Exec("INSERT INTO b (K, Y) VALUES (2, 'b1')");
        Exec("INSERT INTO b (K, Y) VALUES (1, 'b2')");
        Exec("CREATE TABLE empty (X CHAR(5))");
        // Releases the last statement's tree, so a test starts with no table held by the setup.
        Close();
    }
};

// Rows are compared in order, so the cases fix the scan order as well as the selection. For NOT
// (OK = 1 AND LANES = 1), row 3 has OK NULL and LANES 1: NULL AND true is NULL, its NOT is NULL,
// and the row is rejected. Row 4 has OK NULL and LANES 6: NULL AND false is false, its NOT is
// true, and the row is accepted.
TEST_F(SqlEngine, SelectScripts) {
    struct Case {
        const char* Sql;
        RowList Expected;
    } cases[] = {
        {"SELECT * FROM roads", {"1|Main|2|1", "2|apple|4|0", "3|NULL|1|NULL", "4|Bypass|6|NULL"}},
        {"SELECT NAME FROM roads WHERE LANES > 2 ORDER BY NAME", {"apple", "Bypass"}},
        {"SELECT NAME, LANES FROM roads ORDER BY 2 DESC", {"Bypass|6", "apple|4", "Main|2", "NULL|1"}},
        {"SELECT * FROM roads ORDER BY 1", {"1|Main|2|1", "2|apple|4|0", "3|NULL|1|NULL", "4|Bypass|6|NULL"}},
        {"SELECT FeatureId FROM roads ORDER BY FeatureId DESC", {"1", "2", "3", "4"}},
        {"select name from ROADS r where r.name is null", {"NULL"}},
        {"SELECT NAME FROM roads WHERE NAME IS NOT NULL AND NOT (OK = 1)", {"apple"}},
        // Three-valued logic: NOT of NULL rejects the row, OR with a true side accepts it.
        {"SELECT FeatureId FROM roads WHERE NOT (OK = 1)", {"2"}},
        {"SELECT FeatureId FROM roads WHERE OK = 1 OR LANES = 1", {"1", "3"}},
        {"SELECT FeatureId FROM roads WHERE NOT (OK = 1 AND LANES = 1)", {"1", "2", "4"}},
        // Text comparison: trailing spaces ignored, collation order, case-sensitive LIKE.
        {"SELECT NAME FROM roads WHERE NAME = 'Main   '", {"Main"}},
        {"SELECT NAME FROM roads WHERE NAME < 'b'", {"apple"}},
        {"SELECT NAME FROM roads WHERE NAME > 'a' AND NAME < 'c'", {"apple", "Bypass"}},
        {"SELECT NAME FROM roads WHERE NAME LIKE 'A%'", {}},
        {"SELECT NAME FROM roads WHERE NAME LIKE 'a_p%' OR NAME NOT LIKE '%a%'", {"apple"}},
        // LIKE sees the stored value with its padding blanks.
        {"SELECT NAME FROM roads WHERE NAME LIKE 'M_in'", {}},
        {"SELECT NAME FROM roads WHERE NAME LIKE 'M_in%'", {"Main"}},
        {"SELECT FeatureId FROM roads WHERE 'abc' = 'abc  ' AND 'abc' < 'abd' AND 'B' > 'a' AND USER = ''",
         {"1", "2", "3", "4"}},
        {"SELECT FeatureId FROM roads WHERE 1 < 2 AND 'a' < 'b' AND FeatureId < 2", {"1"}},
        // Arithmetic: NULL operands, division by zero.
        {"SELECT LANES * 2 + 1, -LANES, 1 / 0, LANES - OK FROM roads WHERE FeatureId < 4",
         {"5|-2|inf|1", "9|-4|inf|4", "3|-1|inf|NULL"}},
        // Joins: the first table varies fastest; an ORDER BY table becomes the outer loop.
        {"SELECT X, Y FROM a, b", {"a1|b1", "a2|b1", "a1|b2", "a2|b2"}},
        {"SELECT a.X, b.Y FROM a, b WHERE a.K = b.K", {"a2|b1", "a1|b2"}},
        {"SELECT X, Y FROM b, a ORDER BY a.X DESC", {"a2|b1", "a2|b2", "a1|b1", "a1|b2"}},
        {"SELECT p.X, q.X FROM a p, a q WHERE p.K < q.K", {"a1|a2"}},
        {"SELECT a.X FROM a, empty", {}},
        {"SELECT a.X FROM empty, a", {}},
        {"SELECT a.X FROM a, empty, b", {}},
        {"SELECT * FROM empty", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Query(c.Sql), c.Expected) << c.Sql;
        // The same prepared SELECT executed again gives the same rows in the same order.
        if (Stmt.ParseTree) {
            // Query leaves its tree in place, so this executes the same tree without a new
            // Prepare. The first run read to the end, so the scan has to start over here or no
            // rows would come back.
            ASSERT_EQ(Execute(), 0) << c.Sql;
            EXPECT_EQ(Rows(), c.Expected) << "again: " << c.Sql;
        }
    }
}

// Runs only Prepare, so the errors come from parsing or analysis and no statement is executed. K
// exists in both a and b and is refused as ambiguous, while a.K passes. With FeatureId, roads has
// four columns, so ORDER BY 0 and ORDER BY 5 lie just outside the valid positions on either side.
TEST_F(SqlEngine, AnalysisErrors) {
    // A name of 33 characters gives ERR_SEMANTIC where a missing table of ordinary name gives
    // ERR_ISAM, so the length is judged before the table is looked for.
    std::string longName(33, 't');
    struct Case {
        std::string Sql;
        int Rc;
    } cases[] = {
        {"SELECT DISTINCT NAME FROM roads", ERR_SEMANTIC},
        {"SELECT * FROM roads ORDER BY 0", ERR_SEMANTIC},
        {"SELECT * FROM roads ORDER BY 5", ERR_SEMANTIC},
        {"SELECT LANES + 1 FROM roads ORDER BY 1", ERR_SEMANTIC},
        {"SELECT K FROM a, b", ERR_SEMANTIC},
        {"SELECT a.K FROM a, b", 0},
        {"SELECT a.X FROM a u", ERR_SEMANTIC},
        {"SELECT NOPE FROM roads", ERR_SEMANTIC},
        {"SELECT X FROM a, a", ERR_SEMANTIC},
        {"SELECT ? FROM roads", ERR_NOT_SUPPORTED},
        {"SELECT NAME FROM roads WHERE ? = ?", ERR_SEMANTIC},
        {"SELECT NAME FROM roads WHERE LANES LIKE 'x'", ERR_SEMANTIC},
        {"SELECT NAME FROM roads WHERE NAME = 5", ERR_SEMANTIC},
        {"SELECT NAME + 1 FROM roads", ERR_SEMANTIC},
        {"SELECT -NAME FROM roads", ERR_SEMANTIC},
        {"SELECT NAME FROM missing", ERR_ISAM},
        {"SELECT a.X FROM a, b, missing", ERR_ISAM},
        {"SELECT X FROM " + longName, ERR_SEMANTIC},
        {"SELECT X FROM \"../a\"", ERR_ISAM},
        {"INSERT INTO roads (NAME) VALUES (LANES)", ERR_INTERNAL},
        {"INSERT INTO roads (NAME) VALUES (NOPE)", ERR_SEMANTIC},
        {"INSERT INTO roads (LANES) VALUES (1 + 2)", ERR_SEMANTIC},
        {"INSERT INTO roads (LANES) VALUES ('x')", ERR_SEMANTIC},
        {"INSERT INTO roads (NAME) VALUES (5)", ERR_SEMANTIC},
        {"INSERT INTO roads (NAME, NAME) VALUES ('a', 'b')", ERR_SEMANTIC},
        {"INSERT INTO roads (NAME, LANES) VALUES ('a')", ERR_SEMANTIC},
        {"INSERT INTO roads (NAME) VALUES ('a', 1)", ERR_SEMANTIC},
        {"INSERT INTO roads VALUES ('Main', 2, 1)", ERR_SEMANTIC},
        {"UPDATE roads SET NAME = 1", ERR_SEMANTIC},
        {"UPDATE roads SET NOPE = 1", ERR_SEMANTIC},
        {"DELETE FROM roads WHERE roads.NAME = 'x' AND r.NAME = 'x'", ERR_SEMANTIC},
        {"CREATE TABLE t (c CHAR)", ERR_SEMANTIC},
        {"CREATE TABLE t (d DOUBLE(8))", ERR_SEMANTIC},
        {"CREATE TABLE t (abcdefghijk CHAR(5))", ERR_SEMANTIC},
        {"CREATE TABLE t (v VARCHAR(5))", ERR_SEMANTIC},
        {"CREATE TABLE " + longName + " (c CHAR(5))", ERR_SEMANTIC},
        {"DROP TABLE " + longName, ERR_SEMANTIC},
    };
    // Prepare releases the previous tree first and frees the new one on failure, so no case leaves
    // a table open for the next.
    for (const Case& c : cases) EXPECT_EQ(Prepare(c.Sql), c.Rc) << c.Sql;
}

TEST_F(SqlEngine, FailedAnalysisClosesTheTablesItOpened) {
    // The missing table stands last in the list so that a and b are already open when the analysis
    // fails.
    EXPECT_EQ(Prepare("SELECT a.X FROM a, b, missing"), ERR_ISAM);
    // a and b were opened read-only before the failure; writing them needs them closed again.
    EXPECT_EQ(Run("UPDATE a SET K = 3"), 0);
    EXPECT_EQ(Run("DELETE FROM b"), 0);
    EXPECT_EQ(Stmt.RowCount, 2);
}

TEST_F(SqlEngine, ParameterTypesComeFromTheOtherOperand) {
    ASSERT_EQ(Prepare("SELECT NAME FROM roads WHERE NAME LIKE ? OR LANES > -?"), 0);
    ParseTree* tree = Stmt.ParseTree;
    int32_t first = tree->Root.Root.FirstParameter;
    // Parameters are chained in marker order, the order in which Execute hands out its values.
    int32_t second = TreeNode(tree, first)->Parameter.NextParameter;
    EXPECT_EQ(TreeNode(tree, first)->ValueType, SQL_CHAR);
    // The text parameter has a buffer reserved in the tree; the numeric one has none, marked by
    // -1.
    EXPECT_GE(TreeNode(tree, first)->Parameter.ParamBuffer, 0);
    EXPECT_EQ(TreeNode(tree, second)->ValueType, SQL_NUMERIC);
    EXPECT_EQ(TreeNode(tree, second)->Parameter.ParamBuffer, -1);
    // The bound -3 is negated by the statement, so the second condition reads LANES > 3 and holds
    // for apple (4) and Bypass (6). Main comes in through the LIKE alone. The row with NAME NULL
    // and LANES 1 gives NULL OR false and is left out.
    ASSERT_EQ(Execute({Param::Text("%a%"), Param::Number(-3)}), 0);
    EXPECT_EQ(Rows(), (RowList{"Main", "apple", "Bypass"}));
}

TEST_F(SqlEngine, OrderByTableMovesToTheEndOfTheFromList) {
    ASSERT_EQ(Prepare("SELECT a.X, b.Y FROM a, b ORDER BY a.X"), 0);
    ParseTree* tree = Stmt.ParseTree;
    // The first table in the list varies fastest and the last is the outer loop. Moving a to the
    // end therefore makes the rows come out in the order of a.X.
    int32_t list = TreeNode(tree, tree->Root.Root.StatementNode)->Select.TableList;
    EXPECT_STREQ(TreeText(tree, TreeNode(tree, TreeNode(tree, list)->List.Item)->Table.Alias), "b");
    int32_t second = TreeNode(tree, list)->List.Next;
    ASSERT_GE(second, 0);
    EXPECT_STREQ(TreeText(tree, TreeNode(tree, TreeNode(tree, second)->List.Item)->Table.Alias), "a");
    EXPECT_EQ(TreeNode(tree, second)->List.Next, -1);
}

// A NULL bound to the right of = selects the NULL rows, as IS NULL would, and <> selects the
// others. With < no row matches, nor does any when the parameter stands to the left of the =.
TEST_F(SqlEngine, NullParameters) {
    struct Case {
        const char* Sql;
        RowList Expected;
    } cases[] = {
        {"SELECT FeatureId FROM roads WHERE NAME = ?", {"3"}},
        {"SELECT FeatureId FROM roads WHERE NAME <> ?", {"1", "2", "4"}},
        {"SELECT FeatureId FROM roads WHERE NAME < ?", {}},
        {"SELECT FeatureId FROM roads WHERE ? = NAME", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Query(c.Sql, {Param::Null()}), c.Expected) << c.Sql;

    // Only apple (4) and Bypass (6) exceed 3, so rows 2 and 4 lose their LANES.
    ASSERT_EQ(Run("UPDATE roads SET LANES = ? WHERE LANES > 3", {Param::Null(SQL_C_DOUBLE)}), 0);
    EXPECT_EQ(Stmt.RowCount, 2);
    EXPECT_EQ(Query("SELECT FeatureId FROM roads WHERE LANES IS NULL"), (RowList{"2", "4"}));
}

TEST_F(SqlEngine, DeleteAndUpdateCounts) {
    // A condition that matches nothing is a success with a count of 0, not an error.
    ASSERT_EQ(Run("DELETE FROM roads WHERE LANES > 100"), 0);
    EXPECT_EQ(Stmt.RowCount, 0);
    // NAME is assigned twice and the later value wins, as the SELECT below shows with Wider.
    ASSERT_EQ(Run("UPDATE roads SET NAME = 'Wide', OK = 1, NAME = 'Wider' WHERE LANES >= 4"), 0);
    EXPECT_EQ(Stmt.RowCount, 2);
    // Assigning FeatureId is accepted and counts all four rows, yet the numbers stay 1 to 4.
    ASSERT_EQ(Run("UPDATE roads SET FeatureId = 5"), 0);
    EXPECT_EQ(Stmt.RowCount, 4);
    EXPECT_EQ(Query("SELECT * FROM roads"),
              (RowList{"1|Main|2|1", "2|Wider|4|1", "3|NULL|1|NULL", "4|Wider|6|1"}));
    ASSERT_EQ(Run("DELETE FROM roads WHERE NAME = 'Wider'"), 0);
    EXPECT_EQ(Stmt.RowCount, 2);
    // Closing the DELETE's table packs it: the remaining rows are numbered afresh.
    EXPECT_EQ(Query("SELECT FeatureId, NAME FROM roads"), (RowList{"1|Main", "2|NULL"}));
    // The count covers only the two rows left by the previous DELETE, not those already packed
    // out.
    ASSERT_EQ(Run("DELETE FROM roads"), 0);
    EXPECT_EQ(Stmt.RowCount, 2);
    EXPECT_EQ(Query("SELECT * FROM roads"), RowList{});
}

TEST_F(SqlEngine, PreparedInsertRunsAgain) {
    ASSERT_EQ(Prepare("INSERT INTO a (X, K) VALUES (?, ?)"), 0);
    ASSERT_EQ(Execute({Param::Text("a3"), Param::Of<int32_t>(SQL_C_SLONG, 3)}), 0);
    EXPECT_EQ(Stmt.RowCount, 1);
    // The second execution reuses the tree with new values. K must come out NULL here and not keep
    // the 3 of the first run.
    ASSERT_EQ(Execute({Param::Text("a4"), Param::Null(SQL_C_SLONG)}), 0);
    EXPECT_EQ(Stmt.RowCount, 1);
    EXPECT_EQ(Query("SELECT X, K FROM a"), (RowList{"a1|1", "a2|2", "a3|3", "a4|NULL"}));
}

TEST_F(SqlEngine, InsertOfNullsKeepsTheOtherColumnsBlank) {
    Exec("INSERT INTO roads (NAME) VALUES (NULL)");
    // The first NULL fills the FeatureId slot and the row is still numbered.
    Exec("INSERT INTO roads VALUES (NULL, NULL, NULL, NULL)");
    // The setup made four rows, so the two inserted here are the ones numbered above 4.
    EXPECT_EQ(Query("SELECT NAME, LANES, OK FROM roads WHERE FeatureId > 4"), (RowList{"NULL|NULL|NULL", "NULL|NULL|NULL"}));
}

TEST_F(SqlEngine, FailedInsertLeavesNoRow) {
    // A text parameter that is not a number fails before anything is stored.
    EXPECT_EQ(Run("INSERT INTO a (X, K) VALUES ('zz', ?)", {Param::Text("abc")}), ERR_ASSIGNMENT);
    // A value the field cannot hold fails the insert, which removes its new row again.
    EXPECT_EQ(Run("INSERT INTO a (X, K) VALUES ('zz', 100000000000000000000000000)"), ERR_ISAM);
    // Both failed inserts used zz, so a row left behind by either would show up here.
    EXPECT_EQ(Query("SELECT X FROM a"), (RowList{"a1", "a2"}));
}

TEST_F(SqlEngine, FailedUpdateLeavesTheRowWhole) {
    // The second value does not fit its field: the first is not stored either, in the file or in
    // the row the next statement reads.
    EXPECT_EQ(Run("UPDATE a SET X = 'zz', K = 100000000000000000000000000 WHERE X = 'a2'"), ERR_ISAM);
    // Releases the failed UPDATE's table before the check reads it again.
    Close();
    EXPECT_EQ(Query("SELECT X FROM a"), (RowList{"a1", "a2"}));
}

TEST_F(SqlEngine, CreateAndDrop) {
    EXPECT_EQ(Run("CREATE TABLE t1 (n CHAR(254), v double, f logical)"), 0);
    // CREATE TABLE has no row count, so the -1 that Execute starts from is left as it was.
    EXPECT_EQ(Stmt.RowCount, -1);
    EXPECT_TRUE(FileExists("t1.DBF"));
    EXPECT_EQ(Query("SELECT * FROM t1"), RowList{});
    // Column definitions the table layer refuses remove the new table again.
    EXPECT_EQ(Run("CREATE TABLE t2 (n CHAR(300))"), ERR_ISAM);
    // One character more than the CHAR(254) accepted for t1, which pins the widest column allowed.
    EXPECT_EQ(Run("CREATE TABLE t3 (n CHAR(255))"), ERR_ISAM);
    // The names n and N differ only in case and are refused as the same column.
    EXPECT_EQ(Run("CREATE TABLE t4 (n CHAR(5), N DOUBLE)"), ERR_ISAM);
    // Neither the .DBF nor the .QRN file of a refused table may remain, or a later CREATE could
    // run into it.
    for (const char* name : {"t2.DBF", "t2.QRN", "t3.DBF", "t3.QRN", "t4.DBF", "t4.QRN"}) EXPECT_FALSE(FileExists(name)) << name;
    EXPECT_EQ(Run("CREATE TABLE \"a/b\" (n CHAR(5))"), ERR_ISAM);
    // Releases the last statement's tree before t1 is dropped, so no table is still held by it.
    Close();
    EXPECT_EQ(Run("DROP TABLE t1"), 0);
    EXPECT_FALSE(FileExists("t1.DBF"));
    EXPECT_FALSE(FileExists("t1.QRN"));
    EXPECT_EQ(Prepare("SELECT * FROM t1"), ERR_ISAM);
    // Dropping a table that does not exist succeeds, while a name that would lead out of the
    // directory is refused.
    EXPECT_EQ(Run("DROP TABLE never"), 0);
    EXPECT_EQ(Run("DROP TABLE \"..\""), ERR_ISAM);
}

// A long generated condition within the parser's nesting limit is analysed and evaluated row by row.
TEST_F(SqlEngine, LongConditionRuns) {
    std::string sql = "SELECT FeatureId FROM roads WHERE LANES = 0";
    // The constants cycle through 2 to 6, so LANES 2, 4 and 6 match early. Row 3 has LANES 1,
    // which equals none of them, so its condition is false only after all 401 comparisons fail.
    for (int i = 0; i < 400; ++i) sql += " OR LANES = " + std::to_string(i % 5 + 2);
    EXPECT_EQ(Query(sql), (RowList{"1", "2", "4"}));
}

}  // namespace

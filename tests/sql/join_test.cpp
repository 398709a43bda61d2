// Joins through the term placement and the equality index give the plain nested loop's rows in its order.
#include "engine_fixture.h"

#include "sql/join.h"

namespace {

// Tables with duplicate and NULL keys, texts of different widths and case, and numbers:
// a (80 rows), b (50), c (25), and e with no rows. Each has K DOUBLE, T CHAR(n), N CHAR(1).
class JoinEquivalence : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MakeTable("a", 6, 80, 7);
        MakeTable("b", 10, 50, 5);
        MakeTable("c", 4, 25, 3);
        MakeTable("e", 6, 0, 1);
    }

    void MakeTable(const char* name, uint32_t width, int rows, int step) {
        TableCursor* handle = TblCreateTable(Database, name);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(TblAddColumn(handle, "K", SQL_DOUBLE, 0, 0), TBL_OK);
        ASSERT_EQ(TblAddColumn(handle, "T", SQL_CHAR, width, 0), TBL_OK);
        ASSERT_EQ(TblAddColumn(handle, "N", SQL_CHAR, 1, 0), TBL_OK);
        ASSERT_EQ(TblCloseTable(handle), TBL_OK);
        TableCursor* table = TblOpenTable(Database, name, 0);
        ASSERT_NE(table, nullptr);
        static const char* const texts[] = {"ab", "AB", "Ab", "ab  ", "abc", "", "b", "B ", nullptr, "aB"};
        for (int i = 0; i < rows; ++i) {
            ASSERT_EQ(TblInsertRow(table), TBL_OK);
            double key = (i * step) % 11 - 2;
            if (i % 9 == 4)
                ASSERT_EQ(TblSetValue(table, 1, TBL_VALUE_DOUBLE, nullptr, TBL_NULL_DATA), TBL_OK);
            else
                ASSERT_EQ(TblSetValue(table, 1, TBL_VALUE_DOUBLE, &key, sizeof key), TBL_OK);
            const char* text = texts[(i * step + i / 10) % 10];
            ASSERT_EQ(TblSetValue(table, 2, TBL_VALUE_TEXT, text, text ? TBL_NTS : TBL_NULL_DATA), TBL_OK);
            ASSERT_EQ(TblSetValue(table, 3, TBL_VALUE_TEXT, i % 3 ? "x" : "y", TBL_NTS), TBL_OK);
            ASSERT_EQ(TblUpdateRow(table), TBL_OK);
        }
        ASSERT_EQ(TblCloseTable(table), TBL_OK);
    }

    int32_t TableList() {
        ParseTree* tree = Stmt.ParseTree;
        return TreeNode(tree, tree->Root.Root.StatementNode)->Select.TableList;
    }

    // Whether the executed SELECT reads some table through an index.
    bool UsesIndex() {
        for (int32_t item = TableList(); item >= 0; item = TreeNode(Stmt.ParseTree, item)->List.Next)
            if (TreeNode(Stmt.ParseTree, item)->List.Index) return true;
        return false;
    }

    // The rows of sql by the plain nested loop.
    RowList NestedLoop(const std::string& sql, const std::vector<Param>& params) {
        if (Prepare(sql)) return {"ERR prepare"};
        JoinUseNestedLoop(Stmt.ParseTree, TableList());
        int rc = Execute(params);
        return rc ? RowList{"ERR " + std::to_string(rc)} : Rows();
    }
};

TEST_F(JoinEquivalence, SameRowsInSameOrderAsTheNestedLoop) {
    struct Case {
        const char* Sql;
        std::vector<Param> Params;
        bool Indexed;  // the planned scan reads a table through its index
    };
    const Param ab = Param::Text("ab"), null = Param::Null(), one = Param::Number(1);
    const Case cases[] = {
        // Two tables, both FROM orders, the equality either way round, numbers and texts.
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM b, a WHERE a.K = b.K", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE b.K = a.K", {}, true},
        {"SELECT a.T, b.T, a.FeatureId, b.FeatureId FROM a, b WHERE a.T = b.T", {}, true},
        {"SELECT a.T, b.T, a.FeatureId, b.FeatureId FROM b, a WHERE b.T = a.T", {}, true},
        // An expression of the outer table, with -0 from 0 * -1.
        {"SELECT a.K, b.K FROM a, b WHERE a.K = b.K + 1", {}, true},
        {"SELECT a.K, b.K FROM a, b WHERE b.K + 1 = a.K", {}, true},
        {"SELECT a.K, b.K, b.FeatureId FROM a, b WHERE a.K = b.K * -1", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.FeatureId = b.K", {}, true},
        // Filters on either table next to the equality, and terms without a column.
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K AND a.N = 'x' AND b.K > 2", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE b.K < 5 AND a.T = b.T AND a.K IS NOT NULL", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K AND 1 = 1 AND 'x' < 'y'", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K AND 1 = 0", {}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.N = 'y' AND b.N = 'x'", {}, false},
        // Shapes that stay whole terms.
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K OR a.T = b.T", {}, false},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE (a.K = b.K OR b.K IS NULL) AND a.N = 'x'", {}, false},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE NOT (a.K <> b.K)", {}, false},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K + 0 = b.K + 0", {}, false},
        // Parameters, set and NULL: = ? with NULL selects the NULLs, arithmetic with NULL nothing.
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K AND b.T = ?", {ab}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K AND b.T = ?", {null}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = ? AND a.T = b.T", {null}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K + ?", {null}, true},
        {"SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K + ?", {one}, true},
        // Three tables in several FROM orders, ORDER BY a column of the first, middle and last table.
        {"SELECT a.FeatureId, b.FeatureId, c.FeatureId FROM a, b, c WHERE a.K = b.K AND b.T = c.T", {}, true},
        {"SELECT a.FeatureId, b.FeatureId, c.FeatureId FROM c, b, a WHERE a.K = b.K AND b.K = c.K", {}, true},
        {"SELECT a.FeatureId, b.FeatureId, c.FeatureId FROM b, c, a WHERE a.K = c.K AND b.T = c.T", {}, true},
        {"SELECT a.FeatureId, b.FeatureId, c.FeatureId FROM a, b, c WHERE a.K = b.K + c.K AND c.N = 'x'", {}, true},
        {"SELECT a.T, b.K, c.T FROM a, b, c WHERE a.K = b.K AND b.T = c.T ORDER BY a.T", {}, true},
        {"SELECT a.T, b.K, c.T FROM a, b, c WHERE a.K = b.K AND b.T = c.T ORDER BY a.T DESC", {}, true},
        {"SELECT a.T, b.K, c.T FROM a, b, c WHERE a.K = b.K AND b.T = c.T ORDER BY b.K", {}, true},
        {"SELECT a.T, b.K, c.T FROM a, b, c WHERE a.K = b.K AND b.T = c.T ORDER BY b.K DESC", {}, true},
        {"SELECT a.T, b.K, c.T FROM a, b, c WHERE a.K = b.K AND b.T = c.T ORDER BY c.T", {}, true},
        {"SELECT a.T, b.K, c.T FROM a, b, c WHERE a.K = b.K AND b.T = c.T ORDER BY c.T DESC", {}, true},
        {"SELECT a.FeatureId, b.K FROM a, b WHERE a.T = b.T ORDER BY 2 DESC", {}, true},
        // Self-joins through aliases.
        {"SELECT p.FeatureId, q.FeatureId FROM a p, a q WHERE p.K = q.K", {}, true},
        {"SELECT p.FeatureId, q.FeatureId FROM a p, a q WHERE p.T = q.T AND p.FeatureId < q.FeatureId", {}, true},
        // An empty table first, in the middle and last.
        {"SELECT a.FeatureId FROM e, a WHERE e.K = a.K", {}, false},
        {"SELECT a.FeatureId FROM a, e, b WHERE a.K = e.K AND e.K = b.K", {}, false},
        {"SELECT a.FeatureId FROM a, b, e WHERE a.K = b.K", {}, false},
    };
    for (const Case& c : cases) {
        RowList expected = NestedLoop(c.Sql, c.Params);
        ASSERT_EQ(Prepare(c.Sql), 0) << c.Sql;
        ASSERT_EQ(Execute(c.Params), 0) << c.Sql;
        EXPECT_EQ(UsesIndex(), c.Indexed) << c.Sql;
        EXPECT_EQ(Rows(), expected) << c.Sql;
        // Executed again, the index is built anew and the rows are the same.
        ASSERT_EQ(Execute(c.Params), 0) << c.Sql;
        EXPECT_EQ(Rows(), expected) << "again: " << c.Sql;
    }
}

// The fixture is rich enough that the comparisons above are not between empty results.
TEST_F(JoinEquivalence, FixtureJoinsHaveDuplicateMatches) {
    RowList rows = Query("SELECT a.FeatureId, b.FeatureId FROM a, b WHERE a.K = b.K");
    EXPECT_GT(rows.size(), 200u);
    rows = Query("SELECT a.T, b.T FROM a, b WHERE a.T = b.T AND a.T <> b.T");
    EXPECT_EQ(rows, RowList{});
    // Texts of different widths match with trailing blanks ignored and case respected.
    EXPECT_GT(Query("SELECT a.FeatureId FROM a, b WHERE a.T = b.T AND b.T = 'ab'").size(), 10u);
    EXPECT_EQ(Query("SELECT a.FeatureId FROM a, b WHERE a.T = b.T AND a.T = 'AB' AND b.T = 'ab'"), RowList{});
}

}  // namespace

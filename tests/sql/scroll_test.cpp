// Static cursor: rowset moves by the scrollable-cursor rules, and rows made current again in any
// order give the scan's rows, over a single table, a sorted one, joins and empty results.
#include "engine_fixture.h"

#include "sql/join.h"
#include "sql/scroll.h"

namespace {

// t: ten rows V = 10, 20, .. 100 and a name each; u: four rows keyed 1..4 twice over with
// duplicate keys; e: no rows.
class ScrollTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Exec("CREATE TABLE t (V DOUBLE, NAME CHAR(8))");
        static const char* const names[] = {"kilo", "alpha", "lima", "delta", "echo",
                                            "bravo", "india", "golf", "hotel", "juliet"};
        for (int i = 0; i < 10; ++i)
            Exec("INSERT INTO t (V, NAME) VALUES (" + std::to_string((i + 1) * 10) + ", '" + names[i] + "')");
        Exec("CREATE TABLE u (K DOUBLE, W CHAR(4))");
        for (int i = 0; i < 8; ++i)
            Exec("INSERT INTO u (K, W) VALUES (" + std::to_string(i % 4 + 1) + ", 'w" + std::to_string(i) + "')");
        Exec("CREATE TABLE e (V DOUBLE)");
        Close();
    }

    void TearDown() override {
        ScrollClose(Cursor);
        Cursor = nullptr;
        EngineTest::TearDown();
    }

    // Runs sql and opens a cursor over its result.
    void Open(const std::string& sql) {
        ScrollClose(Cursor);
        Cursor = nullptr;
        ASSERT_EQ(Run(sql), 0) << sql;
        ASSERT_EQ(ScrollOpen(Stmt.ParseTree, &Cursor), 0);
    }

    // The select list of the row the tables stand on, joined by "|".
    std::string CurrentRow() {
        ParseTree* tree = Stmt.ParseTree;
        std::string row;
        for (int32_t item = TreeNode(tree, tree->Root.Root.StatementNode)->Select.SelectList; item >= 0;
             item = TreeNode(tree, item)->List.Next) {
            int32_t expr = TreeNode(tree, item)->List.Item;
            if (!row.empty()) row += "|";
            row += EvaluateNode(tree, expr) ? "ERR" : Show(TreeNode(tree, expr));
        }
        return row;
    }

    // Row `row` (0-based) of the cursor, "none" past the end, "ERR n" on a failure.
    std::string RowAt(int64_t row) {
        int rc = ScrollMoveTo(Cursor, row);
        if (rc == ERR_NO_DATA) return "none";
        if (rc) return "ERR " + std::to_string(rc);
        return CurrentRow();
    }

    // One rowset move: "before", "after", or the rows of the new rowset joined by " ", with "!"
    // in front when the move asked for rows before the first.
    std::string Move(int move, int64_t offset, int64_t rowsetSize) {
        bool beforeStart = false;
        int rc = ScrollMoveRowset(Cursor, move, offset, rowsetSize, &beforeStart);
        if (rc == ERR_NO_DATA) {
            if (Cursor->RowsetStart == SCROLL_BEFORE_FIRST) return "before";
            if (Cursor->RowsetStart == SCROLL_AFTER_LAST) return "after";
            return "bad state";
        }
        if (rc) return "ERR " + std::to_string(rc);
        std::string rows = beforeStart ? "!" : "";
        for (int64_t i = 0; i < rowsetSize; ++i) {
            std::string row = RowAt(Cursor->RowsetStart - 1 + i);
            if (row == "none") break;
            rows += (i ? " " : "") + row;
        }
        return rows;
    }

    // The scan's own rows of sql, read straight through.
    RowList Reference(const std::string& sql) {
        RowList rows = Query(sql);
        Close();
        return rows;
    }

    ScrollCursor* Cursor = nullptr;
};

TEST_F(ScrollTest, RowsetMovesFollowTheScrollRules) {
    struct Step {
        int Move;
        int64_t Offset;
        int64_t RowsetSize;
        const char* Expected;
    };
    // Each step starts where the previous one left the cursor.
    const Step steps[] = {
        {SCROLL_PRIOR, 0, 3, "before"},  // before the first row, PRIOR stays there
        {SCROLL_RELATIVE, -2, 3, "before"},
        {SCROLL_NEXT, 0, 3, "10 20 30"},
        {SCROLL_NEXT, 0, 3, "40 50 60"},
        {SCROLL_NEXT, 0, 3, "70 80 90"},
        {SCROLL_NEXT, 0, 3, "100"},  // a short last rowset
        {SCROLL_NEXT, 0, 3, "after"},
        {SCROLL_NEXT, 0, 3, "after"},
        {SCROLL_RELATIVE, 4, 3, "after"},
        {SCROLL_PRIOR, 0, 3, "80 90 100"},  // from after the end: the last full rowset
        {SCROLL_PRIOR, 0, 3, "50 60 70"},
        {SCROLL_RELATIVE, 0, 3, "50 60 70"},
        {SCROLL_RELATIVE, -3, 3, "20 30 40"},
        {SCROLL_PRIOR, 0, 3, "!10 20 30"},  // a rowset that would start before row 1
        {SCROLL_PRIOR, 0, 3, "before"},
        {SCROLL_RELATIVE, 2, 3, "20 30 40"},  // from before the start: as ABSOLUTE
        {SCROLL_RELATIVE, -3, 3, "!10 20 30"},
        {SCROLL_ABSOLUTE, 2, 3, "20 30 40"},
        {SCROLL_RELATIVE, -4, 3, "before"},  // further back than one rowset
        {SCROLL_ABSOLUTE, 10, 3, "100"},
        {SCROLL_ABSOLUTE, 11, 3, "after"},
        {SCROLL_RELATIVE, -2, 3, "90 100"},  // from after the end: ABSOLUTE -2
        {SCROLL_RELATIVE, 1, 3, "100"},
        {SCROLL_RELATIVE, 1, 3, "after"},
        {SCROLL_ABSOLUTE, -1, 3, "100"},
        {SCROLL_ABSOLUTE, -10, 2, "10 20"},
        {SCROLL_ABSOLUTE, -11, 3, "before"},
        {SCROLL_ABSOLUTE, -11, 12, "!10 20 30 40 50 60 70 80 90 100"},
        {SCROLL_ABSOLUTE, 0, 3, "before"},
        {SCROLL_LAST, 0, 4, "70 80 90 100"},
        {SCROLL_LAST, 0, 20, "10 20 30 40 50 60 70 80 90 100"},
        {SCROLL_FIRST, 0, 1, "10"},
        {SCROLL_PRIOR, 0, 1, "before"},
        {SCROLL_NEXT, 0, 1, "10"},
        {SCROLL_NEXT, 0, 4, "20 30 40 50"},  // NEXT goes on after the previous rowset of one row
        {SCROLL_NEXT, 0, 2, "60 70"},
    };
    Open("SELECT V FROM t");
    for (const Step& step : steps)
        EXPECT_EQ(Move(step.Move, step.Offset, step.RowsetSize), step.Expected)
            << "move " << step.Move << " offset " << step.Offset << " rowset " << step.RowsetSize;
}

TEST_F(ScrollTest, RowsInAnyOrderAreTheScansRows) {
    // Each query's rows are read first by jumps back and forth before the scan is done (which
    // makes the scan go on from a row it had left), then from the last row back to the first.
    const char* const queries[] = {
        "SELECT V, NAME FROM t WHERE V > 20",
        "SELECT NAME, V FROM t WHERE V <> 50 ORDER BY NAME",
        "SELECT NAME, V FROM t ORDER BY 2 DESC",
        "SELECT t.V, u.W FROM t, u WHERE t.V = u.K * 10",  // joined through the index
        "SELECT t.V, u.W FROM u, t WHERE t.V < 40 AND u.K > 2",
        "SELECT u.W, t.NAME FROM u, t WHERE u.K = 2 ORDER BY t.NAME DESC",
    };
    for (const char* sql : queries) {
        RowList expected = Reference(sql);
        ASSERT_GE(expected.size(), 6u) << sql;
        Open(sql);
        const int64_t jumps[] = {3, 1, 5, 0, 4, 2};
        for (int64_t row : jumps) EXPECT_EQ(RowAt(row), expected[row]) << sql << " row " << row;
        RowList backwards;
        for (int64_t row = static_cast<int64_t>(expected.size()); row >= 0; --row) backwards.push_back(RowAt(row));
        RowList wanted = {"none"};
        wanted.insert(wanted.end(), expected.rbegin(), expected.rend());
        EXPECT_EQ(backwards, wanted) << sql;
        int64_t count = -1;
        EXPECT_EQ(ScrollRowCount(Cursor, &count), 0);
        EXPECT_EQ(count, static_cast<int64_t>(expected.size())) << sql;
    }
}

TEST_F(ScrollTest, PlannedAndNestedLoopJoinsGiveTheSameRows) {
    const std::string sql = "SELECT t.NAME, u.W FROM t, u WHERE t.V = u.K * 10 OR u.K = 4";
    RowList expected = Reference(sql);
    ASSERT_EQ(Prepare(sql), 0);
    ParseTree* tree = Stmt.ParseTree;
    JoinUseNestedLoop(tree, TreeNode(tree, tree->Root.Root.StatementNode)->Select.TableList);
    ASSERT_EQ(Execute(), 0);
    ASSERT_EQ(ScrollOpen(Stmt.ParseTree, &Cursor), 0);
    int64_t count = 0;
    ASSERT_EQ(ScrollRowCount(Cursor, &count), 0);
    ASSERT_EQ(count, static_cast<int64_t>(expected.size()));
    for (int64_t row = count - 1; row >= 0; row -= 3) EXPECT_EQ(RowAt(row), expected[row]) << row;
}

TEST_F(ScrollTest, EmptyResults) {
    const char* const queries[] = {"SELECT V FROM e", "SELECT V FROM t WHERE V > 1000", "SELECT t.V FROM t, e",
                                   "SELECT e.V FROM e, t WHERE e.V = t.V"};
    for (const char* sql : queries) {
        Open(sql);
        EXPECT_EQ(Move(SCROLL_LAST, 0, 3), "after") << sql;
        EXPECT_EQ(Move(SCROLL_PRIOR, 0, 3), "before") << sql;
        EXPECT_EQ(Move(SCROLL_NEXT, 0, 3), "after") << sql;
        EXPECT_EQ(Move(SCROLL_FIRST, 0, 3), "after") << sql;
        EXPECT_EQ(Move(SCROLL_ABSOLUTE, -1, 3), "after") << sql;
        EXPECT_EQ(Move(SCROLL_RELATIVE, 1, 3), "after") << sql;
        EXPECT_EQ(RowAt(0), "none") << sql;
        int64_t count = -1;
        EXPECT_EQ(ScrollRowCount(Cursor, &count), 0);
        EXPECT_EQ(count, 0) << sql;
    }
}

}  // namespace

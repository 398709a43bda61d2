// Lexer, parser and tree storage: statements against their expected tree shape or error code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/errors.h"
#include "sql/lexer.h"
#include "sql/parser.h"
#include "sql/tree.h"
#include "tree_print.h"

namespace {

// Tokens of a text as "kind:text" pairs; "FAIL" marks a lexical failure.
std::string Tokens(const std::string& text, int32_t length = -1) {
    // GetToken moves pos and left forward together, so the pair is the whole reading state between
    // calls. A length given by the test ends the text early.
    const char* pos = text.data();
    int32_t left = length < 0 ? static_cast<int32_t>(text.size()) : length;
    char token[TOKEN_BUFFER_SIZE];
    std::string out;
    for (;;) {
        int kind;
        if (!GetToken(&pos, &left, token, &kind)) return out + "FAIL";
        if (kind == TOKEN_END) return out + "END";
        // The token buffer is overwritten by the next call, so its text is copied out here.
        out += std::to_string(kind) + ":" + token + " ";
    }
}

// In the expected texts kind 1 marks operators and punctuation, 2 numbers, 3 quoted strings, 4
// names and 5 keywords. Double quotes turn a keyword into a name, so "ORDER" can be a table. There
// is no != operator: the ! joins the name before it. A semicolon ends a name and is a name of its
// own, and 1.2.3 passes as one number token, to be refused later by ExpectNumber.
TEST(SqlLexer, TokenRules) {
    struct Case {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"a<>b", "4:a 1:<> 4:b END"},
        {"a!=b", "4:a! 1:= 4:b END"},
        {"x<=1>=2<3>4", "4:x 1:<= 2:1 1:>= 2:2 1:< 2:3 1:> 2:4 END"},
        {"'it''s' ''", "3:it's 3: END"},
        {"\"ORDER\" ORDER order", "4:ORDER 5:ORDER 5:order END"},
        {"\"\"", "4: END"},
        {".5 t.c 1.2.3", "2:.5 4:t 1:. 4:c 2:1.2.3 END"},
        {"x.", "4:x 1:. END"},
        {"1e5", "2:1 4:e5 END"},
        {"abc'd x1 f;", "4:abc'd 4:x1 4:f 4:; END"},
        {";;x", "4:; 4:; 4:x END"},
        {" \t\r\n(", "1:( END"},
        {"'open", "FAIL"},
        {"\"open", "FAIL"},
        {"#$%&:@[]^_`{|}~", "4:#$%&:@[]^_`{|}~ END"},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.Text), c.Expected) << c.Text;
}

TEST(SqlLexer, NulAndCountEndTheText) {
    // The explicit count of 3 leaves the NUL to be appended by hand, so the string really contains
    // "a b", a NUL and "c". Reading stops at the NUL although bytes remain in the count.
    std::string text("a b", 3);
    text += '\0';
    text += "c";
    EXPECT_EQ(Tokens(text), "4:a 4:b END");
    EXPECT_EQ(Tokens("abc def", 5), "4:abc 4:d END");
    // Four characters leave out the closing quote, so the string counts as unterminated.
    EXPECT_EQ(Tokens("'abc'", 4), "FAIL");
}

TEST(SqlLexer, TokensUpTo255Characters) {
    std::string ok(255, 'a'), tooLong(256, 'a');
    EXPECT_EQ(Tokens(ok), "4:" + ok + " END");
    EXPECT_EQ(Tokens(tooLong), "FAIL");
    // The limit applies to the contents: with its quotes this source text is 257 characters long
    // and still passes.
    EXPECT_EQ(Tokens("'" + ok + "'"), "3:" + ok + " END");
    EXPECT_EQ(Tokens("'" + tooLong + "'"), "FAIL");
    EXPECT_EQ(Tokens(std::string(256, '1')), "FAIL");
}

// A sign is a token of its own, which is why "- 5" with a space equals "-5". At most one sign is
// taken, so "- -5" fails at the second.
TEST(SqlLexer, ExpectNumber) {
    struct Case {
        const char* Text;
        int Rc;
        double Value;
    } cases[] = {
        {"-5", 0, -5.0}, {"- 5", 0, -5.0}, {"+2.5", 0, 2.5}, {"1.25", 0, 1.25},
        {".5", 0, 0.5},  {"1.2.3", ERR_SYNTAX, 0}, {"x", ERR_SYNTAX, 0}, {"- -5", ERR_SYNTAX, 0},
    };
    for (const Case& c : cases) {
        const char* pos = c.Text;
        int32_t left = static_cast<int32_t>(std::strlen(c.Text));
        char token[TOKEN_BUFFER_SIZE];
        double value = 0;
        EXPECT_EQ(ExpectNumber(&pos, &left, token, &value), c.Rc) << c.Text;
        // The value is compared only after success; nothing is promised about it after an error.
        if (c.Rc == 0) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    // Fraction digits are divided out one at a time.
    const char* pos = "0.3";
    int32_t left = 3;
    char token[TOKEN_BUFFER_SIZE];
    double value = 0;
    ASSERT_EQ(ExpectNumber(&pos, &left, token, &value), 0);
    // Exact equality holds because 3 divided by 10 is rounded just once. Adding up tenths or
    // multiplying by 0.1 could end on a neighbouring double.
    EXPECT_EQ(value, 3.0 / 10.0);
}

// Parses a statement: the printed tree, or "ERR <code>".
std::string Parse(const std::string& sql) {
    ParseTree* tree = nullptr;
    int rc = ParseStatement(nullptr, sql.data(), static_cast<int32_t>(sql.size()), &tree);
    if (rc) {
        // A failed parse must hand back no tree, so the error path has nothing to free.
        EXPECT_EQ(tree, nullptr);
        return "ERR " + std::to_string(rc);
    }
    std::string out = PrintNode(tree, 0);
    // The printed text is a copy, so the tree can go before it is returned.
    TreeFree(tree);
    return out;
}

// AND and OR chains nest to the right, as in (OR a (OR b c)), while arithmetic nests to the left,
// so a - b - c becomes (- (- a b) c). IS NULL and IS NOT NULL are stored as = and <> against a
// NULL node, a form that "a = NULL" in the text may not use. A minus directly before a literal
// becomes part of the number, elsewhere it makes a neg node, and a unary plus leaves no node.
TEST(SqlParser, Statements) {
    // Expected is either the PrintNode form or "ERR" with the return code. The row "FROM t;"
    // succeeds because the semicolon is read as the table's alias; where no name may follow, the
    // same character is an error.
    struct Case {
        const char* Sql;
        const char* Expected;
    } cases[] = {
        // Select lists, FROM lists and aliases.
        {"SELECT name, FeatureId FROM roads r WHERE r.len > 10 OR name LIKE 'A%' ORDER BY 2 DESC",
         "SELECT [name, FeatureId] FROM [roads:r] WHERE (OR (> r.len 10) (LIKE name 'A%')) ORDER 2 DESC"},
        {"SELECT * FROM a x, b WHERE x.k = b.k ORDER BY 2 DESC",
         "SELECT * FROM [a:x, b] WHERE (= x.k b.k) ORDER 2 DESC"},
        {"select all a from t order by t.a asc", "SELECT [a] FROM [t] ORDER t.a"},
        {"SELECT DISTINCT a FROM t", "SELECT DISTINCT [a] FROM [t]"},
        {"SELECT a FROM t;", "SELECT [a] FROM [t:;]"},
        {"SELECT a FROM t x;", "ERR 13"},
        {"SELECT a FROM t ORDER BY a, b", "ERR 13"},
        {"SELECT a FROM t WHERE a = 1;", "ERR 13"},
        {"SELECT a, FROM t", "ERR 13"},
        {"SELECT a FROM", "ERR 13"},
        {"SELECT a FROM t ORDER a", "ERR 13"},
        {"SELECT a FROM t ORDER BY 1.5", "ERR 13"},
        // Conditions: precedence, associativity, IS, LIKE.
        {"select * from t where a > 1 and b < 2 or c = 3", "SELECT * FROM [t] WHERE (OR (AND (> a 1) (< b 2)) (= c 3))"},
        {"SELECT * FROM t WHERE a = 1 or b = 2 or c = 3", "SELECT * FROM [t] WHERE (OR (= a 1) (OR (= b 2) (= c 3)))"},
        {"SELECT * FROM t WHERE a = 1 AND b = 2 AND c = 3",
         "SELECT * FROM [t] WHERE (AND (= a 1) (AND (= b 2) (= c 3)))"},
        {"SELECT * FROM t WHERE NOT (a = 1 OR b <> 2)", "SELECT * FROM [t] WHERE (NOT (OR (= a 1) (<> b 2)))"},
        {"SELECT * FROM t WHERE NOT NOT a = 1", "ERR 13"},
        {"SELECT * FROM t WHERE NOT (NOT a = 1)", "SELECT * FROM [t] WHERE (NOT (NOT (= a 1)))"},
        {"SELECT a FROM t WHERE a IS NOT NULL", "SELECT [a] FROM [t] WHERE (<> a NULL)"},
        {"SELECT a FROM t WHERE t.a IS NULL", "SELECT [a] FROM [t] WHERE (= t.a NULL)"},
        {"SELECT a FROM t WHERE 1 IS NULL", "ERR 13"},
        {"SELECT a FROM t WHERE a IS 5", "ERR 13"},
        {"SELECT a FROM t WHERE a = NULL", "ERR 13"},
        {"SELECT a FROM t WHERE a", "ERR 13"},
        {"SELECT a FROM t WHERE a LIKE b", "ERR 13"},
        {"SELECT a FROM t WHERE a NOT LIKE 'x%'", "SELECT [a] FROM [t] WHERE (NOT LIKE a 'x%')"},
        {"SELECT a FROM t WHERE a LIKE USER OR a LIKE ?", "SELECT [a] FROM [t] WHERE (OR (LIKE a USER) (LIKE a ?1))"},
        {"SELECT a FROM t WHERE a NOT = 1", "ERR 13"},
        {"SELECT a FROM t WHERE (a + 1) > 2", "ERR 13"},
        {"SELECT a FROM t WHERE a + 1 > 2", "SELECT [a] FROM [t] WHERE (> (+ a 1) 2)"},
        {"SELECT a FROM t WHERE a , 2", "ERR 13"},
        // Expressions.
        {"SELECT a - b - c, a * b / c, a + b * c FROM t",
         "SELECT [(- (- a b) c), (/ (* a b) c), (+ a (* b c))] FROM [t]"},
        {"SELECT - -5, -x, +x, (a + b) * c, - (1) FROM t",
         "SELECT [(neg -5), (neg x), x, (* (+ a b) c), (neg 1)] FROM [t]"},
        {"SELECT - - x FROM t", "ERR 13"},
        {"SELECT 'x', ?, USER, 1.5, t.c FROM t", "SELECT ['x', ?1, USER, 1.5, t.c] FROM [t]"},
        {"SELECT t. FROM t", "ERR 13"},
        // INSERT.
        {"INSERT INTO t VALUES (1 + 2, 'x', NULL, ?)", "INSERT t - VALUES [(+ 1 2), 'x', NULL, ?1]"},
        {"INSERT INTO t (a, b) VALUES (1, 2)", "INSERT t [a, b] VALUES [1, 2]"},
        {"INSERT INTO t (a.b) VALUES (1)", "ERR 13"},
        {"INSERT INTO t x VALUES (1)", "ERR 13"},
        {"INSERT t VALUES (1)", "ERR 13"},
        {"INSERT INTO t VALUES ()", "ERR 13"},
        // DELETE and UPDATE.
        {"DELETE FROM t", "DELETE t"},
        {"DELETE FROM t;", "ERR 13"},
        {"DELETE FROM t WHERE a < ?", "DELETE t WHERE (< a ?1)"},
        {"UPDATE t SET a = NULL, b = ?, c = USER, d = -3 WHERE e = 'x'",
         "UPDATE t SET [a=NULL, b=?1, c=USER, d=-3] WHERE (= e 'x')"},
        {"UPDATE t SET a = b", "ERR 13"},
        {"UPDATE t SET a = 1 + 2", "ERR 13"},
        {"UPDATE t SET a = 1, a = 2", "UPDATE t SET [a=1, a=2]"},
        // CREATE and DROP.
        {"CREATE TABLE t (n CHAR(20), v DOUBLE, f LOGICAL, x NUMERIC(10, 2))",
         "CREATE t [n CHAR(20), v DOUBLE, f LOGICAL, x NUMERIC(10,2)]"},
        {"CREATE TABLE t (n CHAR(20.5))", "ERR 13"},
        {"CREATE TABLE t (n CHAR(20]", "ERR 13"},
        {"CREATE TABLE t (n CHAR(1, 2, 3))", "ERR 13"},
        {"CREATE TABLE t (n CHAR(20),)", "ERR 13"},
        {"CREATE TABLE t ()", "ERR 13"},
        {"DROP TABLE \"ORDER\"", "DROP ORDER"},
        {"DROP TABLE ORDER", "ERR 13"},
        {"drop table t   ", "DROP t"},
        // Statement starts.
        {"", "ERR 13"},
        {"FROM t", "ERR 13"},
        {"roads", "ERR 13"},
        {"\"SELECT\" a FROM t", "ERR 13"},
    };
    // INSERT values may be full expressions such as 1 + 2, but UPDATE SET takes a single value per
    // column. A column set twice is accepted by the parser, which keeps both items.
    for (const Case& c : cases) EXPECT_EQ(Parse(c.Sql), c.Expected) << c.Sql;
}

// The four parameters sit at different depths, one of them under a neg node, so this shows that
// the chain and the numbers follow the text and not the shape of the tree.
TEST(SqlParser, ParametersAreNumberedInTextOrder) {
    const char* sql = "SELECT ?, a FROM t WHERE a = ? AND b LIKE ? OR c < -?";
    ParseTree* tree = nullptr;
    ASSERT_EQ(ParseStatement(nullptr, sql, static_cast<int32_t>(std::strlen(sql)), &tree), 0);
    std::vector<int> numbers;
    // A negative index ends the chain.
    for (int32_t i = tree->Root.Root.FirstParameter; i >= 0; i = TreeNode(tree, i)->Parameter.NextParameter) {
        ParseNode* p = TreeNode(tree, i);
        EXPECT_EQ(p->Kind, NODE_PARAMETER);
        // Straight after parsing no buffer is attached to the parameter yet, which -1 stands for.
        EXPECT_EQ(p->Parameter.ParamBuffer, -1);
        EXPECT_EQ(p->Parameter.AtExec, 0);
        numbers.push_back(p->Parameter.ParamNumber);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(TreeParamCount(tree), 4);
    EXPECT_EQ(PrintNode(tree, 0),
              "SELECT [?1, a] FROM [t] WHERE (OR (AND (= a ?2) (LIKE b ?3)) (< c (neg ?4)))");
    TreeFree(tree);
}

// Twenty-one comparisons, each with a column and a number, and twenty ORs make 83 nodes, enough to
// make the block grow several times during one parse.
TEST(SqlParser, LongStatementGrowsTheNodeBlock) {
    std::string sql = "SELECT a FROM t WHERE a = 0";
    std::string expected = "(= a 0)";
    for (int i = 1; i <= 20; ++i) {
        sql += " OR a = " + std::to_string(i);
    }
    ParseTree* tree = nullptr;
    ASSERT_EQ(ParseStatement(nullptr, sql.data(), static_cast<int32_t>(sql.size()), &tree), 0);
    EXPECT_GT(tree->Root.Root.LastNode, 3 * TREE_NODE_STEP);
    EXPECT_EQ(tree->Root.Root.NodeCapacity % TREE_NODE_STEP, 0);
    // The root is node 0 at the start of the block, so the tree pointer and the block are the same
    // address. Growth can therefore move the tree itself, which is why the allocating functions
    // take &tree, and why a node pointer must be fetched again after each allocation.
    EXPECT_EQ(tree->Root.Root.NodeBlock, static_cast<void*>(tree));
    std::string printed = PrintNode(tree, 0);
    // The start and the end of the text are checked separately: the first links must have survived
    // later growth, and the last two comparisons must share the innermost OR.
    EXPECT_EQ(printed.rfind("SELECT [a] FROM [t] WHERE (OR (= a 0) (OR (= a 1) ", 0), 0u) << printed;
    EXPECT_NE(printed.find("(OR (= a 19) (= a 20))"), std::string::npos) << printed;
    TreeFree(tree);
}

// Statements nested or chained deeper than the parser allows fail whole, whichever rule went too
// deep, and never exhaust the stack; up to the limit they parse.
TEST(SqlParser, DepthIsBounded) {
    // Builds the long statements from a repeated piece; count 0 would give an empty string.
    auto repeat = [](const std::string& piece, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += piece;
        return out;
    };
    // The 900-piece rows stay within the limit and the 100000-piece rows go far beyond it. List
    // items count towards depth as well as operators and parentheses, so a flat but very long list
    // also ends in ERR_MEMORY. At two levels each, PARSE_DEPTH_MAX / 2 - 2 parentheses leave at
    // least four levels for the statement around them, while PARSE_DEPTH_MAX / 2 + 1 exceed the
    // limit by themselves.
    struct Case {
        std::string Sql;
        int Expected;
    } cases[] = {
        {"SELECT a FROM t WHERE a = 0" + repeat(" OR a = 1", 900), 0},
        {"SELECT a FROM t WHERE a = 0" + repeat(" OR a = 1", 100000), ERR_MEMORY},
        {"SELECT a FROM t WHERE a = 0" + repeat(" AND a = 1", 100000), ERR_MEMORY},
        {"SELECT a FROM t WHERE a = 0" + repeat(" + 1", 900), 0},
        {"SELECT a FROM t WHERE a = 0" + repeat(" + 1", 100000), ERR_MEMORY},
        {"SELECT 1" + repeat(" * 2", 100000) + " FROM t", ERR_MEMORY},
        // A parenthesis counts two levels.
        {"SELECT " + repeat("(", PARSE_DEPTH_MAX / 2 - 2) + "1" + repeat(")", PARSE_DEPTH_MAX / 2 - 2) + " FROM t", 0},
        {"SELECT " + repeat("(", PARSE_DEPTH_MAX / 2 + 1) + "1" + repeat(")", PARSE_DEPTH_MAX / 2 + 1) + " FROM t",
         ERR_MEMORY},
        {"SELECT " + repeat("(", 100000) + "1" + repeat(")", 100000) + " FROM t", ERR_MEMORY},
        {"SELECT a FROM t WHERE " + repeat("(", 100000) + "a = 1" + repeat(")", 100000), ERR_MEMORY},
        {"SELECT 1" + repeat(", 1", 900) + " FROM t", 0},
        {"SELECT 1" + repeat(", 1", 100000) + " FROM t", ERR_MEMORY},
        {"INSERT INTO t VALUES (1" + repeat(", 1", 100000) + ")", ERR_MEMORY},
        {"UPDATE t SET a = 1" + repeat(", a = 1", 100000), ERR_MEMORY},
        {"CREATE TABLE t (a DOUBLE" + repeat(", a DOUBLE", 100000) + ")", ERR_MEMORY},
    };
    for (const Case& c : cases) {
        ParseTree* tree = nullptr;
        EXPECT_EQ(ParseStatement(nullptr, c.Sql.data(), static_cast<int32_t>(c.Sql.size()), &tree), c.Expected)
            << c.Sql.substr(0, 40);
        EXPECT_EQ(tree != nullptr, c.Expected == 0);
        // Runs for the failing rows too, where tree is null, so TreeFree has to accept null.
        TreeFree(tree);
    }
}

// TreeAllocString returns the offset of the reserved bytes, and capacity is a multiple of 128. No
// block exists until the first request.
TEST(SqlTree, StringAreaGrowsBy128WhenFull) {
    ParseTree* tree = TreeCreate(nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Root.Root.StringBlock, nullptr);
    EXPECT_EQ(TreeAllocString(&tree, 100), 0);
    EXPECT_EQ(tree->Root.Root.StringCapacity, 128);
    EXPECT_EQ(TreeAllocString(&tree, 28), 100);  // exactly fills the area
    EXPECT_EQ(tree->Root.Root.StringCapacity, 128);
    // The area is full at 128, so one more byte starts at offset 128 and forces the next step, to
    // 256.
    EXPECT_EQ(TreeAllocString(&tree, 1), 128);
    EXPECT_EQ(tree->Root.Root.StringCapacity, 256);
    int32_t text = TreeStoreString(&tree, "hello");
    // Follows the 128 bytes reserved first and the single one after them. Offsets stay valid when
    // the area moves, where a text pointer would not.
    EXPECT_EQ(text, 129);
    EXPECT_STREQ(TreeText(tree, text), "hello");
    TreeFree(tree);

    tree = TreeCreate(nullptr);
    // One step of 128 is too small for 129 bytes, so a single request has to be able to grow the
    // area by two.
    EXPECT_EQ(TreeAllocString(&tree, 129), 0);
    EXPECT_EQ(tree->Root.Root.StringCapacity, 256);
    TreeFree(tree);
}

TEST(SqlTree, NodesKeepTheirLinksAcrossGrowth) {
    ParseTree* tree = TreeCreate(nullptr);
    ASSERT_NE(tree, nullptr);
    int32_t previous = -1;
    for (int i = 0; i < 40; ++i) {
        int32_t index = TreeAllocNode(&tree, NODE_EXPR_LIST);
        // Index 0 belongs to the root, so the first allocated node is 1.
        ASSERT_EQ(index, i + 1);
        ParseNode* n = TreeNode(tree, index);
        // New nodes start out as NULL until a value is stored in them.
        EXPECT_EQ(n->IsNull, 1);
        n->List.Item = i;
        // Each node points back to the one before it, so the list is built in reverse and its head
        // is the last node. Links are indices, which is what lets them survive a moved block.
        n->List.Next = previous;
        previous = index;
    }
    // The root and 40 nodes need 41 places, which the growth step rounds up to 48.
    EXPECT_EQ(tree->Root.Root.NodeCapacity, 48);
    int expected = 39;
    for (int32_t i = previous; i >= 0; i = TreeNode(tree, i)->List.Next) EXPECT_EQ(TreeNode(tree, i)->List.Item, expected--);
    // The walk counts down from 39, so ending at -1 proves that all 40 nodes were reached and none
    // twice.
    EXPECT_EQ(expected, -1);
    TreeFree(tree);
}

}  // namespace

// SQL parser: one procedure per grammar rule, backing up by restoring the saved text position.
#include "sql/parser.h"

#include <cstring>

#include "convert/errors.h"
#include "platform/platform.h"
#include "sql/lexer.h"

namespace {

// State of a recursive-descent parser, passed by reference through the rules. ParseStatement picks
// a rule by the first keyword; the rules read tokens through Punct, Keyword and Identifier, which
// advance Pos and Left, and hand back the index of the node they built. A rule that fails leaves
// the position where it stopped, so whoever has an alternative must Save before and Restore after.
// Nodes and text of a dropped try stay in the tree until it is freed.
struct Parser {
    ParseTree** Tree;
    const char* Pos;
    int32_t Left;
    int32_t LastParameter;  // last node of the parameter chain, -1 = none
    int32_t Depth;          // nesting levels entered and not yet left
    bool TooDeep;           // the limit was passed somewhere, even inside a branch tried and dropped
    // Overwritten by each token read, failed tries included, so compare it before reading on.
    char Token[TOKEN_BUFFER_SIZE];
};

// Gives back, when a rule returns, the nesting levels it entered.
struct DepthScope {
    Parser& P;
    int32_t Saved;
    // Build the scope before calling Deeper, so that a refused level is given back as well.
    explicit DepthScope(Parser& p) : P(p), Saved(p.Depth) {}
    ~DepthScope() { P.Depth = Saved; }
};

// Enters one more level of nesting.
int Deeper(Parser& p) {
    // Exactly PARSE_DEPTH_MAX levels are allowed. The flag is needed because rules such as
    // ParsePrimary drop an error and try something else, which would end up as a plain syntax
    // error.
    if (++p.Depth <= PARSE_DEPTH_MAX) return ERR_NONE;
    p.TooDeep = true;
    return ERR_MEMORY;
}

// A saved text position; restoring it also drops parameters parsed since.
struct Mark {
    const char* Pos;
    int32_t Left;
    int32_t LastParameter;
};

Mark Save(const Parser& p) {
    return Mark{p.Pos, p.Left, p.LastParameter};
}

void Restore(Parser& p, const Mark& m) {
    p.Pos = m.Pos;
    p.Left = m.Left;
    // Cutting the chain behind the saved last node is enough, as later parameters hang off it.
    // Numbers are taken from the last node too, so a '?' that is read again gets its old number.
    // With no saved parameter the root's head is cleared instead.
    if (p.LastParameter != m.LastParameter) {
        if (m.LastParameter < 0)
            (*p.Tree)->Root.Root.FirstParameter = -1;
        else
            TreeNode(*p.Tree, m.LastParameter)->Parameter.NextParameter = -1;
        p.LastParameter = m.LastParameter;
    }
}

// Looks the node up afresh. Do not keep the pointer across a call that can add nodes or text:
// those calls get the address of the tree pointer and can replace the tree.
ParseNode* Node(Parser& p, int32_t index) {
    return TreeNode(*p.Tree, index);
}

int NewNode(Parser& p, int kind, int32_t* index) {
    *index = TreeAllocNode(p.Tree, kind);
    return *index < 0 ? ERR_MEMORY : ERR_NONE;
}

int Punct(Parser& p, const char* expected) {
    return ExpectPunct(&p.Pos, &p.Left, p.Token, expected);
}

int Keyword(Parser& p, const char* expected) {
    return ExpectKeyword(&p.Pos, &p.Left, p.Token, expected);
}

int Identifier(Parser& p, int32_t* offset) {
    return ExpectIdentifier(p.Tree, &p.Pos, &p.Left, p.Token, offset);
}

// Tries a fixed punctuation token or keyword; on failure backs up and returns false.
bool TryPunct(Parser& p, const char* expected) {
    Mark m = Save(p);
    if (Punct(p, expected) == ERR_NONE) return true;
    Restore(p, m);
    return false;
}

bool TryKeyword(Parser& p, const char* expected) {
    Mark m = Save(p);
    if (Keyword(p, expected) == ERR_NONE) return true;
    Restore(p, m);
    return false;
}

// Tries a keyword that must be one of two: returns 1 or 2, or backs up and returns 0.
int TryWord(Parser& p, const char* first, const char* second) {
    Mark m = Save(p);
    // Any other keyword is put back for the next rule, such as USER in SELECT USER FROM t.
    if (Keyword(p, nullptr) == ERR_NONE) {
        if (PlatCompareNoCase(p.Token, first) == 0) return 1;
        if (PlatCompareNoCase(p.Token, second) == 0) return 2;
    }
    Restore(p, m);
    return 0;
}

int ParseSearchCondition(Parser& p, int32_t* out);
int ParseExpression(Parser& p, int32_t* out);

// Depth of the subtree at `index`: operands are leaves unless they are operators.
int32_t SubtreeDepth(Parser& p, int32_t index) {
    // A missing second operand, as with NOT or negation, is -1 and adds no height.
    if (index < 0) return 0;
    const ParseNode* n = Node(p, index);
    switch (n->Kind) {
    case NODE_BOOLEAN:
    case NODE_COMPARISON:
    case NODE_ARITHMETIC:
        return n->Operator.Depth;
    default:
        return 1;
    }
}

// An operator node over two operands, refused when the tree would grow deeper than the limit.
int MakeOperator(Parser& p, int kind, int op, int32_t left, int32_t right, int32_t* out) {
    int32_t leftDepth = SubtreeDepth(p, left);
    int32_t rightDepth = SubtreeDepth(p, right);
    // For a = 1 both operands are leaves of depth 1, so the node gets 2; an AND over two such
    // comparisons gets 3.
    int32_t depth = 1 + (leftDepth > rightDepth ? leftDepth : rightDepth);
    if (depth > PARSE_DEPTH_MAX) {
        p.TooDeep = true;
        return ERR_MEMORY;
    }
    // left and right are copies, so out may point at the variable that held the left operand, as
    // it does in ParseChain.
    int rc = NewNode(p, kind, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->Operator.Op = static_cast<uint16_t>(op);
    n->Operator.Left = left;
    n->Operator.Right = right;
    n->Operator.Depth = depth;
    return ERR_NONE;
}

int MakeList(Parser& p, int kind, int32_t item, int32_t* out) {
    int rc = NewNode(p, kind, out);
    if (rc) return rc;
    Node(p, *out)->List.Item = item;
    Node(p, *out)->List.Next = -1;
    Node(p, *out)->List.JoinEmpty = 0;
    return ERR_NONE;
}

// A new parameter node, appended to the root's chain.
int ParseParameterNode(Parser& p, int32_t* out) {
    int rc = NewNode(p, NODE_PARAMETER, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->Parameter.NextParameter = -1;
    n->Parameter.ParamBuffer = -1;
    n->Parameter.AtExec = 0;
    // Numbers follow the order of the '?' marks in the text: the first gets 1 and each later one
    // the last number plus 1. No node is added after n is fetched, so n and last can be used
    // together.
    if (p.LastParameter < 0) {
        n->Parameter.ParamNumber = 1;
        (*p.Tree)->Root.Root.FirstParameter = *out;
    } else {
        ParseNode* last = Node(p, p.LastParameter);
        n->Parameter.ParamNumber = static_cast<uint16_t>(last->Parameter.ParamNumber + 1);
        last->Parameter.NextParameter = *out;
    }
    p.LastParameter = *out;
    return ERR_NONE;
}

int ParseStringNode(Parser& p, int32_t* out) {
    int32_t text;
    int rc = ExpectString(p.Tree, &p.Pos, &p.Left, p.Token, &text);
    if (rc) return rc;
    rc = NewNode(p, NODE_STRING, out);
    if (rc) return rc;
    Node(p, *out)->String.Text = text;
    return ERR_NONE;
}

int ParseNumberNode(Parser& p, double value, int32_t* out) {
    int rc = NewNode(p, NODE_NUMBER, out);
    if (rc) return rc;
    Node(p, *out)->Number.Literal = value;
    return ERR_NONE;
}

// Literal: string, '?', USER, or a signed number.
int ParseLiteral(Parser& p, int32_t* out) {
    Mark m = Save(p);
    if (ParseStringNode(p, out) == ERR_NONE) return ERR_NONE;
    Restore(p, m);
    if (TryPunct(p, "?")) return ParseParameterNode(p, out);
    if (TryKeyword(p, "USER")) return NewNode(p, NODE_USER, out);
    double value;
    // ExpectNumber takes the sign along, so SET a = -5 gives a number node of -5. In an expression
    // ParseSignedPrimary reads the minus first and builds OP_NEGATE over 5.
    int rc = ExpectNumber(&p.Pos, &p.Left, p.Token, &value);
    if (rc) return rc;
    return ParseNumberNode(p, value, out);
}

int MakeColumn(Parser& p, int32_t qualifier, int32_t name, int32_t* out) {
    int rc = NewNode(p, NODE_COLUMN, out);
    if (rc) return rc;
    TreeInitColumn(Node(p, *out), qualifier, name);
    return ERR_NONE;
}

// Column reference: identifier, optionally qualified by a table name or alias before a dot.
int ParseColumnRef(Parser& p, int32_t* out) {
    int32_t first;
    int rc = Identifier(p, &first);
    if (rc) return rc;
    // For t.a the qualifier is t and the name is a. If no identifier follows the dot, the dot is
    // put back and the first name stands alone with qualifier -1.
    Mark m = Save(p);
    int32_t second;
    if (Punct(p, ".") == ERR_NONE && Identifier(p, &second) == ERR_NONE)
        return MakeColumn(p, first, second, out);
    Restore(p, m);
    return MakeColumn(p, -1, first, out);
}

int ParseSimpleColumn(Parser& p, int32_t* out) {
    int32_t name;
    int rc = Identifier(p, &name);
    if (rc) return rc;
    return MakeColumn(p, -1, name, out);
}

// A parenthesis recurses through several rules before its content is reached, so it counts one
// level more than the rules it enters count.
int EnterParenthesis(Parser& p) {
    // In an expression one parenthesis costs two levels, this one and that of ParseExpression:
    // ((a)) starts at level 1 and reaches 5 inside.
    return Deeper(p);
}

// Tries a literal, then a parenthesised expression, then a column. USER is reserved and so read as
// a literal; in double quotes it is an identifier and reaches ParseColumnRef.
int ParsePrimary(Parser& p, int32_t* out) {
    Mark m = Save(p);
    if (ParseLiteral(p, out) == ERR_NONE) return ERR_NONE;
    Restore(p, m);
    {
        // The block ends the scope before the column is tried, so the levels entered for the
        // parenthesis are gone by then.
        DepthScope scope(p);
        if (Punct(p, "(") == ERR_NONE && EnterParenthesis(p) == ERR_NONE && ParseExpression(p, out) == ERR_NONE &&
            Punct(p, ")") == ERR_NONE)
            return ERR_NONE;
    }
    Restore(p, m);
    return ParseColumnRef(p, out);
}

// A leading plus is dropped without a node. A second sign is still accepted, because ParsePrimary
// can read a signed number: in - -5 the outer minus negates the literal -5.
int ParseSignedPrimary(Parser& p, int32_t* out) {
    Mark m = Save(p);
    bool negate = false;
    if (Punct(p, nullptr) == ERR_NONE && (std::strcmp(p.Token, "-") == 0 || std::strcmp(p.Token, "+") == 0))
        negate = p.Token[0] == '-';
    else
        Restore(p, m);
    int32_t primary;
    int rc = ParsePrimary(p, &primary);
    if (rc) return rc;
    if (!negate) {
        *out = primary;
        return ERR_NONE;
    }
    return MakeOperator(p, NODE_ARITHMETIC, OP_NEGATE, primary, -1, out);
}

typedef int (*ItemRule)(Parser& p, int32_t* out);

// A left-associative chain of arithmetic: operand, then any number of `ops[i]` operand, each
// building a node with `codes[i]` over what came before.
int ParseChain(Parser& p, ItemRule operand, const char* const ops[2], const int codes[2], int32_t* out) {
    DepthScope scope(p);
    int32_t left;
    int rc = operand(p, &left);
    if (rc) return rc;
    for (;;) {
        Mark m = Save(p);
        if (Punct(p, nullptr) != ERR_NONE || (std::strcmp(p.Token, ops[0]) != 0 && std::strcmp(p.Token, ops[1]) != 0)) {
            Restore(p, m);
            break;
        }
        int op = std::strcmp(p.Token, ops[0]) == 0 ? codes[0] : codes[1];
        // Each operator takes a level that is kept until the chain returns, because every turn
        // puts one more node on top of the left operand.
        rc = Deeper(p);
        if (rc) return rc;
        int32_t right;
        // A failed operand is not reported here: the operator is put back, what came before it is
        // the result, and the next rule to read a token meets the operator.
        if (operand(p, &right) != ERR_NONE) {
            Restore(p, m);
            break;
        }
        // For 10 - 4 - 3 the first turn makes 10 - 4 the left operand and the second subtracts 3
        // from it, giving 3 and not 9.
        rc = MakeOperator(p, NODE_ARITHMETIC, op, left, right, &left);
        if (rc) return rc;
    }
    *out = left;
    return ERR_NONE;
}

// term: signed primary (*|/ signed primary)*.
int ParseTerm(Parser& p, int32_t* out) {
    // Terms are the operands of ParseExpression, which makes these two operators bind tighter: 2 +
    // 3 * 4 adds 2 to the term 3 * 4.
    static const char* const ops[2] = {"*", "/"};
    static const int codes[2] = {OP_MUL, OP_DIV};
    return ParseChain(p, ParseSignedPrimary, ops, codes, out);
}

// expression: term (+|- term)*.
int ParseExpression(Parser& p, int32_t* out) {
    static const char* const ops[2] = {"+", "-"};
    static const int codes[2] = {OP_ADD, OP_SUB};
    DepthScope scope(p);
    int rc = Deeper(p);
    if (rc) return rc;
    return ParseChain(p, ParseTerm, ops, codes, out);
}

// LIKE pattern: string literal, '?', or USER.
int ParsePattern(Parser& p, int32_t* out) {
    Mark m = Save(p);
    if (ParseStringNode(p, out) == ERR_NONE) return ERR_NONE;
    Restore(p, m);
    if (TryPunct(p, "?")) return ParseParameterNode(p, out);
    int rc = Keyword(p, "USER");
    if (rc) return rc;
    return NewNode(p, NODE_USER, out);
}

int ParsePredicate(Parser& p, int32_t* out) {
    if (TryPunct(p, "(")) {
        DepthScope scope(p);
        int rc = EnterParenthesis(p);
        if (!rc) rc = ParseSearchCondition(p, out);
        if (rc) return rc;
        return Punct(p, ")");
    }
    int32_t left;
    int rc = ParseExpression(p, &left);
    if (rc) return rc;

    // Only a plain column can stand before IS. The test becomes a comparison with a NODE_NULL
    // operand: OP_EQ for IS NULL and OP_NE for IS NOT NULL.
    if (Node(p, left)->Kind == NODE_COLUMN && TryKeyword(p, "IS")) {
        rc = Keyword(p, nullptr);
        if (rc) return rc;
        int op = OP_EQ;
        if (PlatCompareNoCase(p.Token, "NOT") == 0) {
            op = OP_NE;
            rc = Keyword(p, nullptr);
            if (rc) return rc;
        }
        if (PlatCompareNoCase(p.Token, "NULL") != 0) return ERR_SYNTAX;
        int32_t right;
        rc = NewNode(p, NODE_NULL, &right);
        if (rc) return rc;
        return MakeOperator(p, NODE_COMPARISON, op, left, right, out);
    }

    Mark m = Save(p);
    int32_t right;
    if (Punct(p, nullptr) == ERR_NONE) {
        static const struct {
            const char* Text;
            int Op;
        } comparisons[] = {{">", OP_GT}, {">=", OP_GE}, {"<", OP_LT}, {"<=", OP_LE}, {"=", OP_EQ}, {"<>", OP_NE}};
        // 0 means no match, so no comparison code may be 0. Any other punctuation, such as a ')'
        // right after the operand, is a syntax error.
        int op = 0;
        for (const auto& c : comparisons)
            if (std::strcmp(p.Token, c.Text) == 0) op = c.Op;
        if (!op) return ERR_SYNTAX;
        rc = ParseExpression(p, &right);
        if (rc) return rc;
        return MakeOperator(p, NODE_COMPARISON, op, left, right, out);
    }
    Restore(p, m);
    rc = Keyword(p, nullptr);
    if (rc) return rc;
    int op;
    if (PlatCompareNoCase(p.Token, "NOT") == 0) {
        rc = Keyword(p, "LIKE");
        if (rc) return rc;
        op = OP_NOT_LIKE;
    } else if (PlatCompareNoCase(p.Token, "LIKE") == 0) {
        op = OP_LIKE;
    } else {
        return ERR_SYNTAX;
    }
    rc = ParsePattern(p, &right);
    if (rc) return rc;
    return MakeOperator(p, NODE_COMPARISON, op, left, right, out);
}

// NOT covers one predicate only, so NOT a = 1 AND b = 2 negates just the first comparison;
// parentheses widen it.
int ParseBooleanFactor(Parser& p, int32_t* out) {
    if (TryKeyword(p, "NOT")) {
        int32_t predicate;
        int rc = ParsePredicate(p, &predicate);
        if (rc) return rc;
        return MakeOperator(p, NODE_BOOLEAN, OP_NOT, predicate, -1, out);
    }
    return ParsePredicate(p, out);
}

// Right-associative: factor [AND term], term [OR condition].
int ParseBooleanTerm(Parser& p, int32_t* out) {
    DepthScope scope(p);
    int rc = Deeper(p);
    if (rc) return rc;
    int32_t left;
    rc = ParseBooleanFactor(p, &left);
    if (rc) return rc;
    Mark m = Save(p);
    int32_t right;
    // The recursion takes the rest of the AND chain, so x AND y AND z becomes x AND (y AND z), and
    // each AND adds a level that is held until the recursion returns.
    if (Keyword(p, "AND") == ERR_NONE && ParseBooleanTerm(p, &right) == ERR_NONE)
        return MakeOperator(p, NODE_BOOLEAN, OP_AND, left, right, out);
    // If what follows AND does not parse, the AND is put back. No later rule accepts it there, so
    // the statement still fails, at a closing parenthesis or at the end check in ParseStatement.
    Restore(p, m);
    *out = left;
    return ERR_NONE;
}

int ParseSearchCondition(Parser& p, int32_t* out) {
    DepthScope scope(p);
    int rc = Deeper(p);
    if (rc) return rc;
    int32_t left;
    rc = ParseBooleanTerm(p, &left);
    if (rc) return rc;
    Mark m = Save(p);
    int32_t right;
    // Each side of OR starts with a whole ParseBooleanTerm, so AND binds tighter: x OR y AND z is
    // x OR (y AND z).
    if (Keyword(p, "OR") == ERR_NONE && ParseSearchCondition(p, &right) == ERR_NONE)
        return MakeOperator(p, NODE_BOOLEAN, OP_OR, left, right, out);
    Restore(p, m);
    *out = left;
    return ERR_NONE;
}

int ParseWhereClause(Parser& p, int32_t* out) {
    *out = -1;
    if (!TryKeyword(p, "WHERE")) return ERR_NONE;
    return ParseSearchCondition(p, out);
}

// A list built by `item`, items separated by commas, chained in written order.

int ParseList(Parser& p, int kind, ItemRule item, int32_t* out) {
    DepthScope scope(p);
    int rc = Deeper(p);
    if (rc) return rc;
    int32_t value;
    rc = item(p, &value);
    if (rc) return rc;
    rc = MakeList(p, kind, value, out);
    if (rc) return rc;
    Mark m = Save(p);
    int32_t next;
    // Each item takes a level, so PARSE_DEPTH_MAX bounds the length of a list too. If no valid
    // item follows a comma, the comma is put back and left for the caller to reject.
    if (Punct(p, ",") == ERR_NONE && ParseList(p, kind, item, &next) == ERR_NONE) {
        Node(p, *out)->List.Next = next;
        return ERR_NONE;
    }
    Restore(p, m);
    return ERR_NONE;
}

// Items separated by commas that chain themselves through their own Next field (column
// definitions, SET items), in written order.
typedef int32_t& (*NextField)(ParseNode* node);

// Works like ParseList but without separate list nodes. The item rule must set its own Next to -1,
// as ParseColumnDef and ParseSetItem do, or the last item would have no end mark.
int ParseLinkedItems(Parser& p, ItemRule item, NextField next, int32_t* out) {
    DepthScope scope(p);
    int rc = Deeper(p);
    if (!rc) rc = item(p, out);
    if (rc) return rc;
    Mark m = Save(p);
    int32_t rest;
    if (Punct(p, ",") == ERR_NONE && ParseLinkedItems(p, item, next, &rest) == ERR_NONE) {
        next(Node(p, *out)) = rest;
        return ERR_NONE;
    }
    Restore(p, m);
    return ERR_NONE;
}

// INSERT, DELETE and UPDATE use this rule directly and so take no alias; ParseTableItem adds one
// for SELECT.
int ParseTableRef(Parser& p, int32_t* out) {
    int32_t name;
    int rc = Identifier(p, &name);
    if (rc) return rc;
    rc = NewNode(p, NODE_TABLE, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->Table.TableName = name;
    n->Table.Alias = -1;
    n->Table.Table = nullptr;
    return ERR_NONE;
}

int ParseTableItem(Parser& p, int32_t* out) {
    int rc = ParseTableRef(p, out);
    if (rc) return rc;
    Mark m = Save(p);
    int32_t alias;
    // WHERE and ORDER are reserved, so after a table name they fail as identifiers and are not
    // taken for an alias.
    if (Identifier(p, &alias) == ERR_NONE)
        Node(p, *out)->Table.Alias = alias;
    else
        Restore(p, m);
    return ERR_NONE;
}

int ParseValue(Parser& p, int32_t* out) {
    if (TryKeyword(p, "NULL")) return NewNode(p, NODE_NULL, out);
    return ParseExpression(p, out);
}

int ParseColumnDef(Parser& p, int32_t* out) {
    int32_t name, type;
    int rc = Identifier(p, &name);
    if (rc) return rc;
    rc = Identifier(p, &type);
    if (rc) return rc;
    int16_t argCount = 0;
    uint32_t length = 0, scale = 0;
    // DECIMAL(10,2) gives ArgCount 2, Length 10 and Scale 2. A type without parentheses gives
    // ArgCount 0, which tells a missing length from a written 0.
    if (TryPunct(p, "(")) {
        rc = ExpectUnsigned(&p.Pos, &p.Left, p.Token, &length);
        if (rc) return rc;
        argCount = 1;
        rc = Punct(p, nullptr);
        if (rc) return rc;
        if (std::strcmp(p.Token, ",") == 0) {
            rc = ExpectUnsigned(&p.Pos, &p.Left, p.Token, &scale);
            if (rc) return rc;
            argCount = 2;
            rc = Punct(p, nullptr);
            if (rc) return rc;
        }
        if (std::strcmp(p.Token, ")") != 0) return ERR_SYNTAX;
    }
    rc = NewNode(p, NODE_COLUMN_DEF, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->ColumnDef.ColumnName = name;
    n->ColumnDef.TypeName = type;
    n->ColumnDef.ArgCount = argCount;
    n->ColumnDef.Length = length;
    n->ColumnDef.Scale = scale;
    n->ColumnDef.Next = -1;
    n->ColumnDef.SqlType = 0;
    return ERR_NONE;
}

int32_t& ColumnDefNext(ParseNode* node) { return node->ColumnDef.Next; }

int ParseColumnDefList(Parser& p, int32_t* out) {
    return ParseLinkedItems(p, ParseColumnDef, ColumnDefNext, out);
}

int ParseCreate(Parser& p, int32_t* out) {
    int32_t name, defs;
    int rc = Keyword(p, "TABLE");
    if (!rc) rc = Identifier(p, &name);
    if (!rc) rc = Punct(p, "(");
    if (!rc) rc = ParseColumnDefList(p, &defs);
    if (!rc) rc = Punct(p, ")");
    if (!rc) rc = NewNode(p, NODE_CREATE_TABLE, out);
    if (rc) return rc;
    Node(p, *out)->CreateTable.TableName = name;
    Node(p, *out)->CreateTable.ColumnDefs = defs;
    return ERR_NONE;
}

int ParseDrop(Parser& p, int32_t* out) {
    int32_t name;
    int rc = Keyword(p, "TABLE");
    if (!rc) rc = Identifier(p, &name);
    if (!rc) rc = NewNode(p, NODE_DROP_TABLE, out);
    if (rc) return rc;
    Node(p, *out)->DropTable.TableName = name;
    return ERR_NONE;
}

int ParseExpressionItem(Parser& p, int32_t* out) {
    return ParseExpression(p, out);
}

int ParseSelect(Parser& p, int32_t* out) {
    int32_t distinct = 0;
    int quantifier = TryWord(p, "ALL", "DISTINCT");
    if (quantifier == 2) distinct = 1;

    int32_t selectList = -1;
    int rc = ERR_NONE;
    // A '*' stands in place of the whole list and leaves selectList at -1.
    if (!TryPunct(p, "*")) rc = ParseList(p, NODE_EXPR_LIST, ParseExpressionItem, &selectList);
    int32_t tableList = -1, where = -1, orderBy = -1, descending = 0;
    if (!rc) rc = Keyword(p, "FROM");
    if (!rc) rc = ParseList(p, NODE_TABLE_LIST, ParseTableItem, &tableList);
    if (!rc) rc = ParseWhereClause(p, &where);
    if (!rc && TryKeyword(p, "ORDER")) {
        rc = Keyword(p, "BY");
        if (!rc) {
            Mark k = Save(p);
            uint32_t position;
            // A token of digits only is a position: ORDER BY 2 gives a number node holding 2.
            // Anything else is put back and read as a column reference. Only one sort key is
            // taken.
            if (ExpectUnsigned(&p.Pos, &p.Left, p.Token, &position) == ERR_NONE) {
                rc = ParseNumberNode(p, static_cast<double>(position), &orderBy);
            } else {
                Restore(p, k);
                rc = ParseColumnRef(p, &orderBy);
            }
        }
        if (!rc && TryWord(p, "ASC", "DESC") == 2) descending = 1;
    }
    if (!rc) rc = NewNode(p, NODE_SELECT, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->Select.Distinct = distinct;
    n->Select.SelectList = selectList;
    n->Select.TableList = tableList;
    n->Select.Where = where;
    n->Select.OrderBy = orderBy;
    n->Select.Descending = descending;
    n->Select.Items = nullptr;
    n->Select.ItemCount = 0;
    return ERR_NONE;
}

int ParseInsert(Parser& p, int32_t* out) {
    int32_t table, columns = -1, values = -1;
    int rc = Keyword(p, "INTO");
    if (!rc) rc = ParseTableRef(p, &table);
    if (!rc && TryPunct(p, "(")) {
        rc = ParseList(p, NODE_COLUMN_LIST, ParseSimpleColumn, &columns);
        if (!rc) rc = Punct(p, ")");
    }
    if (!rc) rc = Keyword(p, "VALUES");
    if (!rc) rc = Punct(p, "(");
    if (!rc) rc = ParseList(p, NODE_EXPR_LIST, ParseValue, &values);
    if (!rc) rc = Punct(p, ")");
    if (!rc) rc = NewNode(p, NODE_INSERT, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->Insert.TableRef = table;
    n->Insert.ColumnList = columns;
    n->Insert.ValueList = values;
    return ERR_NONE;
}

int ParseDelete(Parser& p, int32_t* out) {
    int32_t table, where = -1;
    int rc = Keyword(p, "FROM");
    if (!rc) rc = ParseTableRef(p, &table);
    if (!rc) rc = ParseWhereClause(p, &where);
    if (!rc) rc = NewNode(p, NODE_DELETE, out);
    if (rc) return rc;
    Node(p, *out)->Delete.TableRef = table;
    Node(p, *out)->Delete.Where = where;
    return ERR_NONE;
}

int ParseSetItem(Parser& p, int32_t* out) {
    int32_t column, expr;
    int rc = ParseSimpleColumn(p, &column);
    if (!rc) rc = Punct(p, "=");
    if (rc) return rc;
    // SET takes NULL or a literal only, so SET a = b + 1 is refused at b.
    if (TryKeyword(p, "NULL"))
        rc = NewNode(p, NODE_NULL, &expr);
    else
        rc = ParseLiteral(p, &expr);
    if (!rc) rc = NewNode(p, NODE_SET_ITEM, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->SetItem.Column = column;
    n->SetItem.Expr = expr;
    n->SetItem.Next = -1;
    return ERR_NONE;
}

int32_t& SetItemNext(ParseNode* node) { return node->SetItem.Next; }

int ParseSetList(Parser& p, int32_t* out) {
    return ParseLinkedItems(p, ParseSetItem, SetItemNext, out);
}

int ParseUpdate(Parser& p, int32_t* out) {
    int32_t table, setList, where = -1;
    int rc = ParseTableRef(p, &table);
    if (!rc) rc = Keyword(p, "SET");
    if (!rc) rc = ParseSetList(p, &setList);
    if (!rc) rc = ParseWhereClause(p, &where);
    if (!rc) rc = NewNode(p, NODE_UPDATE, out);
    if (rc) return rc;
    ParseNode* n = Node(p, *out);
    n->Update.TableRef = table;
    n->Update.SetList = setList;
    n->Update.Where = where;
    return ERR_NONE;
}

}  // namespace

int ParseStatement(DatabaseInfo* database, const char* text, int32_t length, ParseTree** treeOut) {
    *treeOut = nullptr;
    Parser p;
    // No tree exists yet; reading the first keyword does not need one.
    p.Tree = nullptr;
    p.Pos = text;
    p.Left = length;
    p.LastParameter = -1;
    p.Depth = 0;
    p.TooDeep = false;
    int rc = Keyword(p, nullptr);
    if (rc) return rc;

    static const struct {
        const char* Word;
        int (*Rule)(Parser& p, int32_t* out);
    } statements[] = {{"CREATE", ParseCreate}, {"DROP", ParseDrop},     {"SELECT", ParseSelect},
                      {"INSERT", ParseInsert}, {"DELETE", ParseDelete}, {"UPDATE", ParseUpdate}};
    int (*rule)(Parser&, int32_t*) = nullptr;
    for (const auto& s : statements)
        if (PlatCompareNoCase(p.Token, s.Word) == 0) {
            rule = s.Rule;
            break;
        }

    ParseTree* tree = TreeCreate(database);
    if (!tree) return ERR_MEMORY;
    // From here the rules may change the local tree pointer, so each exit must free or hand out
    // tree itself and not a copy taken earlier.
    p.Tree = &tree;
    if (!rule) {
        TreeFree(tree);
        return ERR_SYNTAX;
    }
    int32_t statement;
    rc = rule(p, &statement);
    // Overrides success and syntax errors alike, since a dropped branch may have hidden the depth
    // failure.
    if (p.TooDeep) rc = ERR_MEMORY;
    if (rc) {
        TreeFree(tree);
        return rc;
    }
    int kind;
    // The whole text must be used up. This is also where an operator, comma or word put back after
    // a failed try can come to light.
    if (!GetToken(&p.Pos, &p.Left, p.Token, &kind) || kind != TOKEN_END) {
        TreeFree(tree);
        return ERR_SYNTAX;
    }
    // The caller owns the tree once it is handed out; on the error paths *treeOut stays null and
    // the tree is freed here.
    tree->Root.Root.StatementNode = statement;
    *treeOut = tree;
    return ERR_NONE;
}

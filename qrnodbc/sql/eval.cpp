// Expression evaluation with three-valued logic; character values point into the tree's buffers.
#include "sql/eval.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "convert/convert.h"
#include "convert/errors.h"
#include "platform/platform.h"
#include "table/table.h"

namespace {

// A truth value counts as true when its value truncated toward zero is not 0.
bool IsTrue(double value) {
    // 0.9 and -0.9 truncate to 0 and count as false; 1.0 and -1.5 count as true.
    return value >= 1.0 || value <= -1.0;
}

// Stores a truth value as the number 1.0 or 0.0, the form IsTrue reads back, so comparisons and
// boolean operators can nest. IsNull must be cleared here because the node keeps its state from an
// earlier evaluation.
void SetTruth(ParseNode* n, bool value) {
    n->IsNull = 0;
    n->Value.Number = value ? 1.0 : 0.0;
}

// Leaves the old Value in place, so every reader has to look at IsNull before using it.
void SetNull(ParseNode* n) {
    n->IsNull = 1;
}

// Reads the column's current value through the table cursor into the node. The node's ValueType
// picks the form: text goes to the node's buffer in the tree, a number straight into Value.
int EvaluateColumn(ParseTree* tree, ParseNode* n) {
    TableCursor* table = n->Column.Table;
    if (!table || n->Column.ColumnIndex < 0) return ERR_INTERNAL;
    uint16_t column = static_cast<uint16_t>(n->Column.ColumnIndex);
    int32_t indicator = 0;
    int rc;
    if (n->ValueType == SQL_CHAR) {
        if (n->Column.Buffer < 0) return ERR_INTERNAL;
        char* buffer = TreeText(tree, n->Column.Buffer);
        // The extra byte leaves room for the ending NUL behind Precision characters.
        rc = TblGetValue(table, column, 0, TBL_VALUE_TEXT, buffer, table->Columns[column].Precision + 1, &indicator);
        // Value.Text is no copy: the next evaluation of this node writes over the same buffer.
        n->Value.Text = buffer;
    } else if (n->ValueType == SQL_NUMERIC) {
        double value = 0.0;
        rc = TblGetValue(table, column, 0, TBL_VALUE_DOUBLE, &value, sizeof value, &indicator);
        n->Value.Number = value;
    } else {
        return ERR_NOT_SUPPORTED;
    }
    if (rc != TBL_OK) return ERR_ISAM;
    n->IsNull = indicator == TBL_NULL_DATA ? 1 : 0;
    return ERR_NONE;
}

}  // namespace

// Gives a numeric value as text. A numeric column gets its text directly from the table layer,
// without passing through a double; any other node is evaluated and its number formatted. NULL is
// reported as length 0 with the node's IsNull set, so the length alone does not tell NULL.
int EvaluateNumberText(ParseTree* tree, int32_t index, char* buffer, int32_t* length) {
    ParseNode* n = TreeNode(tree, index);
    if (n != nullptr && n->Kind == NODE_COLUMN && n->ValueType == SQL_NUMERIC && n->Column.Table != nullptr &&
        n->Column.ColumnIndex >= 0) {
        int32_t textLength = 0;
        if (TblGetNumberText(n->Column.Table, static_cast<uint16_t>(n->Column.ColumnIndex), buffer, &textLength) !=
            TBL_OK)
            return ERR_ISAM;
        // For NULL the length carries the marker TBL_NULL_DATA, which is turned into IsNull here
        // and not passed on as a length.
        n->IsNull = textLength == TBL_NULL_DATA ? 1 : 0;
        *length = n->IsNull ? 0 : textLength;
        return ERR_NONE;
    }
    int rc = EvaluateNode(tree, index);
    if (rc != ERR_NONE) return rc;
    n = TreeNode(tree, index);
    *length = n->IsNull ? 0 : NumberToText(n->Value.Number, buffer);
    return ERR_NONE;
}

// Tells whether the node is a plain column whose text a caller may take from the table itself, and
// hands out the cursor and column number. Nothing is evaluated, and on false both outputs stay
// untouched.
bool EvaluateTextColumn(ParseTree* tree, int32_t index, TableCursor** table, uint16_t* column) {
    const ParseNode* n = TreeNode(tree, index);
    if (n->Kind != NODE_COLUMN || n->Column.Table == nullptr || n->Column.ColumnIndex < 0 ||
        n->Column.ColumnIndex >= n->Column.Table->NumColumns)
        return false;
    // The value classes the column's type gives, as EvaluateColumn reads them.
    switch (n->Column.Table->Columns[n->Column.ColumnIndex].SqlType) {
    case SQL_CHAR:
        // Without a buffer EvaluateColumn would answer ERR_INTERNAL, so such a node is left to the
        // general path.
        if (n->ValueType != SQL_CHAR || n->Column.Buffer < 0) return false;
        break;
    case SQL_DOUBLE:
    case SQL_BIT:
        if (n->ValueType != SQL_NUMERIC) return false;
        break;
    default:
        return false;
    }
    *table = n->Column.Table;
    *column = static_cast<uint16_t>(n->Column.ColumnIndex);
    return true;
}

// Delivers a value as text with its length, or TBL_NULL_DATA as length for NULL. Numbers are
// written into buffer; character values are only pointed at, so *text is good until the node is
// evaluated again.
int EvaluateText(ParseTree* tree, int32_t index, char* buffer, const char** text, int32_t* length) {
    ParseNode* n = TreeNode(tree, index);
    // A bit column has the value class SQL_NUMERIC like other numbers, but its text must be "1" or
    // "0", so it is kept away from the number formatting below.
    bool bit = n->Kind == NODE_COLUMN && n->Column.Table != nullptr &&
               n->Column.Table->Columns[n->Column.ColumnIndex].SqlType == SQL_BIT;
    if (n->ValueType == SQL_NUMERIC && !bit) {
        int32_t textLength = 0;
        int rc = EvaluateNumberText(tree, index, buffer, &textLength);
        if (rc != ERR_NONE) return rc;
        *text = buffer;
        *length = TreeNode(tree, index)->IsNull ? TBL_NULL_DATA : textLength;
        return ERR_NONE;
    }
    int rc = EvaluateNode(tree, index);
    if (rc != ERR_NONE) return rc;
    n = TreeNode(tree, index);
    // *text is not set here; the caller must test the length before touching it.
    if (n->IsNull) {
        *length = TBL_NULL_DATA;
        return ERR_NONE;
    }
    switch (n->ValueType) {
    case SQL_CHAR:
        *text = n->Value.Text;
        *length = static_cast<int32_t>(std::strlen(n->Value.Text));
        return ERR_NONE;
    case SQL_NUMERIC:  // a bit
        *text = n->Value.Number != 0.0 ? "1" : "0";
        *length = 1;
        return ERR_NONE;
    default:
        return ERR_NOT_SUPPORTED;
    }
}

namespace {

// EvaluateNode, with the common operands (a column, a number) taken without the general dispatch.
int EvaluateOperand(ParseTree* tree, int32_t index) {
    // A negative index, meaning no operand, falls through to EvaluateNode, which answers
    // ERR_INTERNAL.
    if (index >= 0) {
        ParseNode* n = TreeNode(tree, index);
        if (n->Kind == NODE_COLUMN) return EvaluateColumn(tree, n);
        // Must store the same as the NODE_NUMBER case of EvaluateNode.
        if (n->Kind == NODE_NUMBER) {
            n->IsNull = 0;
            n->Value.Number = n->Number.Literal;
            return ERR_NONE;
        }
    }
    return EvaluateNode(tree, index);
}

// Evaluates the operands first and then combines their numbers into this node. A NULL operand
// makes the result NULL; when the left one is NULL the right one is not evaluated at all, so an
// error in it does not surface.
int EvaluateArithmetic(ParseTree* tree, int32_t index) {
    ParseNode* n = TreeNode(tree, index);
    int rc = EvaluateNode(tree, n->Operator.Left);
    if (rc) return rc;
    ParseNode* left = TreeNode(tree, n->Operator.Left);
    if (left->IsNull) {
        SetNull(n);
        return ERR_NONE;
    }
    ParseNode* right = nullptr;
    // The negation has no right operand; its index is then negative.
    if (n->Operator.Right >= 0) {
        rc = EvaluateNode(tree, n->Operator.Right);
        if (rc) return rc;
        right = TreeNode(tree, n->Operator.Right);
        if (right->IsNull) {
            SetNull(n);
            return ERR_NONE;
        }
    }
    n->IsNull = 0;
    if (n->ValueType != SQL_NUMERIC) return ERR_NOT_SUPPORTED;
    double a = left->Value.Number;
    // Every operator below except the negation reads through right.
    if (n->Operator.Op != OP_NEGATE && !right) return ERR_INTERNAL;
    switch (n->Operator.Op) {
    case OP_NEGATE:
        n->Value.Number = -a;
        return ERR_NONE;
    case OP_ADD:
        n->Value.Number = a + right->Value.Number;
        return ERR_NONE;
    case OP_SUB:
        n->Value.Number = a - right->Value.Number;
        return ERR_NONE;
    case OP_MUL:
        n->Value.Number = a * right->Value.Number;
        return ERR_NONE;
    case OP_DIV:
        n->Value.Number = a / right->Value.Number;
        return ERR_NONE;
    default:
        return ERR_INTERNAL;
    }
}

// `text column = text` (or <>, either way round) on the column's stored bytes, before any
// collation: identical texts (trailing blanks aside) are equal, and where the collation's
// equality is the bytes' that decides it. False when the general comparison has to decide.
bool StoredTextEquality(ParseTree* tree, ParseNode* n, int* rc) {
    int op = n->Operator.Op;
    // Bytes can settle only equality; the order of two texts depends on the collation.
    if (op != OP_EQ && op != OP_NE) return false;
    int32_t column = n->Operator.Left, other = n->Operator.Right;
    if (TreeNode(tree, column)->Kind != NODE_COLUMN) {
        column = n->Operator.Right;
        other = n->Operator.Left;
    }
    ParseNode* c = TreeNode(tree, column);
    ParseNode* o = TreeNode(tree, other);
    // Only a literal or a parameter qualifies as the other side. Evaluating these has no side
    // effect, so the general comparison can do it again after a false.
    if (c->Kind != NODE_COLUMN || c->ValueType != SQL_CHAR || !c->Column.Table ||
        (o->Kind != NODE_STRING && o->Kind != NODE_PARAMETER))
        return false;
    const char* bytes = nullptr;
    int32_t width = 0;
    // A failure here is not an error of the statement: the general comparison reads the column its
    // own way.
    if (TblGetStoredText(c->Column.Table, static_cast<uint16_t>(c->Column.ColumnIndex), &bytes, &width) != TBL_OK)
        return false;
    *rc = EvaluateNode(tree, other);
    o = TreeNode(tree, other);
    // True with *rc set passes the error on; false sends a NULL or non-character value to the
    // general comparison.
    if (*rc || o->IsNull || o->ValueType != SQL_CHAR) return *rc != 0;  // a NULL parameter tests for NULL
    const char* text = o->Value.Text;
    size_t textLength = std::strlen(text);
    while (textLength > 0 && text[textLength - 1] == ' ') --textLength;
    size_t stored = static_cast<size_t>(width);
    // The field's text ends at a NUL; past the literal's bytes it may hold only blanks.
    bool same = textLength > 0 && textLength <= stored && std::memcmp(bytes, text, textLength) == 0;
    if (same) {
        // With a field of 4 bytes and the text "AB", "AB  " runs to i = 4 and is equal, while "ABC
        // " stops at i = 2 on the C and is not.
        size_t i = textLength;
        while (i < stored && bytes[i] == ' ') ++i;
        same = i == stored || bytes[i] == '\0';
    } else {
        size_t i = 0;
        while (i < stored && bytes[i] == ' ') ++i;
        if (i == stored) {  // a blank field is NULL
            // A blank field gives NULL for = and for <> alike, whatever the other text is.
            SetNull(n);
            return true;
        }
        same = textLength == 0 && bytes[i] == '\0';  // "" against a text that ends at once
    }
    // Different bytes may still be equal under the collation, so they prove inequality only where
    // its equality is binary.
    if (!same && !PlatCompareEqualIsBinary()) return false;
    // Equal texts give true for = and false for <>; different texts the reverse.
    SetTruth(n, same == (op == OP_EQ));
    return true;
}

// Tries the stored bytes first, then evaluates both operands and compares them by the left one's
// type. The right value is read from the same member of Value, so both sides must have the same
// type, which UnifyTypes establishes.
int EvaluateComparison(ParseTree* tree, int32_t index) {
    ParseNode* n = TreeNode(tree, index);
    int rc = ERR_NONE;
    // True means finished, either with the result in n or with an error in rc.
    if (StoredTextEquality(tree, n, &rc)) return rc;
    rc = EvaluateOperand(tree, n->Operator.Left);
    if (!rc) rc = EvaluateOperand(tree, n->Operator.Right);
    if (rc) return rc;
    ParseNode* left = TreeNode(tree, n->Operator.Left);
    ParseNode* right = TreeNode(tree, n->Operator.Right);
    int op = n->Operator.Op;

    // IS [NOT] NULL, and = ? / <> ? with a NULL parameter, test for NULL and are never NULL.
    if (right->IsNull && (right->Kind == NODE_NULL || right->Kind == NODE_PARAMETER)) {
        // Other operators with a NULL on the right drop to the general rule below and give NULL.
        if (op == OP_EQ) {
            SetTruth(n, left->IsNull != 0);
            return ERR_NONE;
        }
        if (op == OP_NE) {
            SetTruth(n, left->IsNull == 0);
            return ERR_NONE;
        }
    }
    if (left->IsNull || right->IsNull) {
        SetNull(n);
        return ERR_NONE;
    }

    if (left->ValueType == SQL_CHAR) {
        const char* a = left->Value.Text;
        const char* b = right->Value.Text;
        if (op == OP_LIKE || op == OP_NOT_LIKE) {
            bool match = MatchPattern(a, SQL_NTS, b, SQL_NTS, 1) != 0;
            SetTruth(n, op == OP_LIKE ? match : !match);
            return ERR_NONE;
        }
        // Keeps op - OP_EQ inside the table; its rows must stay in the order of the operator codes
        // from OP_EQ to OP_GT.
        if (op < OP_EQ || op > OP_GT) return ERR_INTERNAL;
        int order = CompareText(a, b);
        static const bool byOp[][3] = {
            // order < 0, == 0, > 0
            {false, true, false},  // =
            {true, false, true},   // <>
            {true, true, false},   // <=
            {true, false, false},  // <
            {false, true, true},   // >=
            {false, false, true},  // >
        };
        // For "a" <= "b" the order is negative, so row 2, column 0 gives true.
        SetTruth(n, byOp[op - OP_EQ][order < 0 ? 0 : order == 0 ? 1 : 2]);
        return ERR_NONE;
    }
    if (left->ValueType == SQL_NUMERIC) {
        double a = left->Value.Number, b = right->Value.Number;
        switch (op) {
        case OP_EQ: SetTruth(n, a == b); return ERR_NONE;
        case OP_NE: SetTruth(n, a != b); return ERR_NONE;
        case OP_LE: SetTruth(n, a <= b); return ERR_NONE;
        case OP_LT: SetTruth(n, a < b); return ERR_NONE;
        case OP_GE: SetTruth(n, a >= b); return ERR_NONE;
        case OP_GT: SetTruth(n, a > b); return ERR_NONE;
        default: return ERR_INTERNAL;
        }
    }
    return ERR_NOT_SUPPORTED;
}

// Three-valued NOT, AND and OR. Both operands are evaluated before the operator is looked at, so
// an error on the right is reported even when the left alone would decide.
int EvaluateBoolean(ParseTree* tree, int32_t index) {
    ParseNode* n = TreeNode(tree, index);
    int rc = EvaluateNode(tree, n->Operator.Left);
    if (rc) return rc;
    if (n->Operator.Right >= 0) {
        rc = EvaluateNode(tree, n->Operator.Right);
        if (rc) return rc;
    }
    ParseNode* left = TreeNode(tree, n->Operator.Left);
    ParseNode* right = n->Operator.Right >= 0 ? TreeNode(tree, n->Operator.Right) : nullptr;
    // For a NULL operand leftTrue and leftFalse are both false; one is not the negation of the
    // other.
    bool leftTrue = !left->IsNull && IsTrue(left->Value.Number);
    bool leftFalse = !left->IsNull && !IsTrue(left->Value.Number);
    switch (n->Operator.Op) {
    case OP_NOT:
        if (left->IsNull)
            SetNull(n);
        else
            SetTruth(n, leftFalse);
        return ERR_NONE;
    case OP_AND:
        if (!right) return ERR_INTERNAL;
        // A false side wins over NULL: with left NULL and right 0 the third test gives false
        // before left's NULL is considered. Only true with NULL, or two NULLs, give NULL.
        if (leftFalse)
            SetTruth(n, false);
        else if (right->IsNull)
            SetNull(n);
        else if (!IsTrue(right->Value.Number))
            SetTruth(n, false);
        else if (left->IsNull)
            SetNull(n);
        else
            SetTruth(n, true);
        return ERR_NONE;
    case OP_OR:
        if (!right) return ERR_INTERNAL;
        // The mirror image of AND: a true side wins over NULL, so NULL OR 1 is true and NULL OR 0
        // is NULL.
        if (leftTrue)
            SetTruth(n, true);
        else if (right->IsNull)
            SetNull(n);
        else if (IsTrue(right->Value.Number))
            SetTruth(n, true);
        else if (left->IsNull)
            SetNull(n);
        else
            SetTruth(n, false);
        return ERR_NONE;
    default:
        return ERR_INTERNAL;
    }
}

}  // namespace

// Compares as if the shorter text were padded with blanks, so "ab" and "ab  " are equal. The sign
// of the result gives the order.
int CompareText(const char* a, const char* b) {
    size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
    if (lengthA == lengthB) return PlatCompare(a, b);
    // Swapping the sides and negating the result leaves one case below; the call cannot swap
    // again, since its first text is the longer one.
    if (lengthA < lengthB) return -CompareText(b, a);
    // a is longer: b padded with blanks to a's length. A collation weighs whole characters on
    // several levels, so the padded text is compared whole, never a cut piece of a. Texts longer
    // than the buffers are compared on their first whole characters that fit.
    char cut[1024], padded[1024];
    // At most 1023 bytes, leaving room for the NUL, and fewer when the limit would split a
    // multibyte character.
    size_t length = PlatAnsiWholeLength(a, lengthA, sizeof cut - 1);
    std::memcpy(cut, a, length);
    cut[length] = '\0';
    // Possible only when a was cut: with 3000 and 2000 bytes, b too must shrink to a's cut length
    // or it would overrun padded.
    if (lengthB > length) lengthB = PlatAnsiWholeLength(b, lengthB, length);
    std::memcpy(padded, b, lengthB);
    // Also fills the gap when b's last whole character ends short of length.
    std::memset(padded + lengthB, ' ', length - lengthB);
    padded[length] = '\0';
    return PlatCompare(cut, padded);
}

// Evaluates one node and leaves the result in its IsNull and Value; the return code only reports
// errors. Operators come back here for their operands, so a whole expression is computed by
// calling this on its top node, once more for each new row.
int EvaluateNode(ParseTree* tree, int32_t index) {
    if (index < 0) return ERR_INTERNAL;
    ParseNode* n = TreeNode(tree, index);
    switch (n->Kind) {
    case NODE_STRING:
        n->IsNull = 0;
        n->Value.Text = TreeText(tree, n->String.Text);
        return ERR_NONE;
    case NODE_NUMBER:
        n->IsNull = 0;
        n->Value.Number = n->Number.Literal;
        return ERR_NONE;
    // Nothing to compute: the node's IsNull and Value must already hold the parameter's value.
    case NODE_PARAMETER:
        return ERR_NONE;
    case NODE_USER:
        n->IsNull = 0;
        // The name belongs to the database of the statement's root node and is pointed at, not
        // copied.
        n->Value.Text = TblUserName(tree->Root.Root.Database);
        return ERR_NONE;
    case NODE_NULL:
        n->IsNull = 1;
        return ERR_NONE;
    case NODE_COLUMN:
        return EvaluateColumn(tree, n);
    case NODE_ARITHMETIC:
        return EvaluateArithmetic(tree, index);
    case NODE_COMPARISON:
        return EvaluateComparison(tree, index);
    case NODE_BOOLEAN:
        return EvaluateBoolean(tree, index);
    default:
        return ERR_INTERNAL;
    }
}

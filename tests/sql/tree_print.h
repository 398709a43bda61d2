// Compact text form of a parse tree, for comparing trees in tests.
#ifndef QRN_TESTS_SQL_TREE_PRINT_H
#define QRN_TESTS_SQL_TREE_PRINT_H

#include <cstdio>
#include <string>

#include "sql/tree.h"

// Turns a parse tree into one line of text by walking it recursively from a node index. PrintNode
// chooses the form by node kind and passes list heads to PrintList, which calls PrintNode again
// for the items, so this declaration has to come first. Names and strings are read by offset
// through PrintText. A negative index or offset means that the part is absent, and it is printed
// as "-" or left out. The tree is only read, and the parser tests compare the exact spacing and
// brackets.
inline std::string PrintNode(ParseTree* tree, int32_t index);

inline std::string PrintText(ParseTree* tree, int32_t offset) {
    // The text is copied, so the result stays valid after the tree is freed.
    return offset < 0 ? std::string("-") : std::string(TreeText(tree, offset));
}

inline std::string PrintList(ParseTree* tree, int32_t index) {
    std::string out = "[";
    // There is no step in the loop header because each node kind keeps its Next in a different
    // member; each branch must move index on or the loop would not end.
    for (bool first = true; index >= 0; first = false) {
        ParseNode* n = TreeNode(tree, index);
        if (!first) out += ", ";
        if (n->Kind == NODE_SET_ITEM) {
            out += PrintNode(tree, n->SetItem.Column) + "=" + PrintNode(tree, n->SetItem.Expr);
            index = n->SetItem.Next;
        } else if (n->Kind == NODE_COLUMN_DEF) {
            out += PrintText(tree, n->ColumnDef.ColumnName) + " " + PrintText(tree, n->ColumnDef.TypeName);
            // The parentheses depend on ArgCount: DOUBLE prints none, CHAR(20) prints "(20)" and
            // NUMERIC(10, 2) prints "(10,2)".
            if (n->ColumnDef.ArgCount >= 1) out += "(" + std::to_string(n->ColumnDef.Length);
            if (n->ColumnDef.ArgCount == 2) out += "," + std::to_string(n->ColumnDef.Scale);
            if (n->ColumnDef.ArgCount >= 1) out += ")";
            index = n->ColumnDef.Next;
        } else {
            out += PrintNode(tree, n->List.Item);
            index = n->List.Next;
        }
    }
    return out + "]";
}

inline const char* PrintOp(int op) {
    // Indexed by operator number, so the order must match the operator constants. Entry 0 only
    // fills the unused place.
    static const char* const names[] = {"?",   "=",   "<>",  "<=", "<", ">=",  ">",   "LIKE", "NOT LIKE",
                                        "neg", "+",   "-",   "*",  "/", "NOT", "AND", "OR"};
    // The upper bound is the last index of the table and has to grow with it.
    return op >= 1 && op <= 16 ? names[op] : "?";
}

inline std::string PrintNode(ParseTree* tree, int32_t index) {
    if (index < 0) return "-";
    ParseNode* n = TreeNode(tree, index);
    char number[64];
    switch (n->Kind) {
    case NODE_ROOT:
        return PrintNode(tree, n->Root.StatementNode);
    case NODE_CREATE_TABLE:
        return "CREATE " + PrintText(tree, n->CreateTable.TableName) + " " + PrintList(tree, n->CreateTable.ColumnDefs);
    case NODE_DROP_TABLE:
        return "DROP " + PrintText(tree, n->DropTable.TableName);
    case NODE_SELECT: {
        std::string out = "SELECT ";
        if (n->Select.Distinct) out += "DISTINCT ";
        // A missing select list is how SELECT * is stored.
        out += n->Select.SelectList < 0 ? std::string("*") : PrintList(tree, n->Select.SelectList);
        out += " FROM " + PrintList(tree, n->Select.TableList);
        if (n->Select.Where >= 0) out += " WHERE " + PrintNode(tree, n->Select.Where);
        if (n->Select.OrderBy >= 0) out += " ORDER " + PrintNode(tree, n->Select.OrderBy);
        // Only descending order leaves a mark, so "asc" and no direction print alike.
        if (n->Select.Descending) out += " DESC";
        return out;
    }
    case NODE_INSERT:
        // The "-" keeps an INSERT without column names distinct, as in "INSERT t - VALUES [1]".
        return "INSERT " + PrintNode(tree, n->Insert.TableRef) + " " +
               (n->Insert.ColumnList < 0 ? std::string("-") : PrintList(tree, n->Insert.ColumnList)) + " VALUES " +
               PrintList(tree, n->Insert.ValueList);
    case NODE_DELETE:
        return "DELETE " + PrintNode(tree, n->Delete.TableRef) +
               (n->Delete.Where >= 0 ? " WHERE " + PrintNode(tree, n->Delete.Where) : std::string());
    case NODE_UPDATE:
        return "UPDATE " + PrintNode(tree, n->Update.TableRef) + " SET " + PrintList(tree, n->Update.SetList) +
               (n->Update.Where >= 0 ? " WHERE " + PrintNode(tree, n->Update.Where) : std::string());
    case NODE_BOOLEAN:
    case NODE_COMPARISON:
    case NODE_ARITHMETIC:
        // Operators with one operand, such as neg and NOT, have no right side and print as "(neg
        // x)".
        if (n->Operator.Right < 0)
            return std::string("(") + PrintOp(n->Operator.Op) + " " + PrintNode(tree, n->Operator.Left) + ")";
        return std::string("(") + PrintOp(n->Operator.Op) + " " + PrintNode(tree, n->Operator.Left) + " " +
               PrintNode(tree, n->Operator.Right) + ")";
    case NODE_TABLE:
        // An alias follows a colon, as in "roads:r".
        return PrintText(tree, n->Table.TableName) +
               (n->Table.Alias >= 0 ? ":" + PrintText(tree, n->Table.Alias) : std::string());
    case NODE_COLUMN:
        return (n->Column.Qualifier >= 0 ? PrintText(tree, n->Column.Qualifier) + "." : std::string()) +
               PrintText(tree, n->Column.ColumnName);
    case NODE_STRING:
        return "'" + PrintText(tree, n->String.Text) + "'";
    case NODE_NUMBER:
        // %g keeps six significant digits, so 1234567 would print as 1.23457e+06; longer literals
        // cannot be told apart reliably in this form.
        std::snprintf(number, sizeof number, "%g", n->Number.Literal);
        return number;
    case NODE_PARAMETER:
        return "?" + std::to_string(n->Parameter.ParamNumber);
    case NODE_USER:
        return "USER";
    case NODE_NULL:
        return "NULL";
    default:
        // An unknown kind shows up by number in the compared text, so the mismatch names the node.
        return "<kind " + std::to_string(n->Kind) + ">";
    }
}

#endif

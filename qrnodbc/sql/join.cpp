// Join planning: the condition's AND terms placed at the tables of the FROM list, and the equality terms an index can serve.
#include "sql/join.h"

#include <sql.h>

#include "convert/errors.h"
#include "platform/platform.h"
#include "table/table.h"

namespace {

const int32_t NO_POSITION = INT32_MAX;

// Position (0 = first) of the FROM-list element whose table is `table`, or NO_POSITION.
int32_t PositionOf(ParseTree* tree, int32_t tableList, const TableCursor* table) {
    int32_t position = 0;
    for (int32_t item = tableList; item >= 0; item = TreeNode(tree, item)->List.Next, ++position)
        if (TreeNode(tree, TreeNode(tree, item)->List.Item)->Table.Table == table) return position;
    return NO_POSITION;
}

// The smallest FROM-list position of a table that the expression names, or NO_POSITION.
int32_t FirstPositionNamed(ParseTree* tree, int32_t tableList, int32_t index) {
    if (index < 0) return NO_POSITION;
    ParseNode* n = TreeNode(tree, index);
    switch (n->Kind) {
    case NODE_COLUMN:
        return PositionOf(tree, tableList, n->Column.Table);
    case NODE_BOOLEAN:
    case NODE_COMPARISON:
    case NODE_ARITHMETIC: {
        int32_t left = FirstPositionNamed(tree, tableList, n->Operator.Left);
        int32_t right = FirstPositionNamed(tree, tableList, n->Operator.Right);
        return left < right ? left : right;
    }
    default:
        return NO_POSITION;
    }
}

int32_t ElementAt(ParseTree* tree, int32_t tableList, int32_t position) {
    int32_t item = tableList;
    for (int32_t i = 0; i < position && item >= 0; ++i) item = TreeNode(tree, item)->List.Next;
    return item;
}

// Marks `term` as the index key of the element at `position` when it is `column = expression`
// (either way round) with the column of that element's table and the expression naming only
// later tables, and the element has no key yet.
void ConsiderKey(ParseTree* tree, int32_t tableList, int32_t element, int32_t position, int32_t term) {
    ParseNode* t = TreeNode(tree, term);
    if (t->Kind != NODE_COMPARISON || t->Operator.Op != OP_EQ || TreeNode(tree, element)->List.KeyColumn >= 0) return;
    int32_t sides[2] = {t->Operator.Left, t->Operator.Right};
    for (int i = 0; i < 2; ++i) {
        int32_t column = sides[i], expr = sides[1 - i];
        if (column < 0 || expr < 0) continue;
        ParseNode* c = TreeNode(tree, column);
        if (c->Kind != NODE_COLUMN || (c->ValueType != SQL_CHAR && c->ValueType != SQL_NUMERIC)) continue;
        if (PositionOf(tree, tableList, c->Column.Table) != position) continue;
        int32_t exprFirst = FirstPositionNamed(tree, tableList, expr);
        if (exprFirst == NO_POSITION || exprFirst <= position) continue;
        ParseNode* e = TreeNode(tree, element);
        e->List.KeyColumn = column;
        e->List.KeyExpr = expr;
        return;
    }
}

// Appends `term` to the terms of the element at its place.
int PlaceTerm(ParseTree** tree, int32_t tableList, int32_t term) {
    int32_t position = FirstPositionNamed(*tree, tableList, term);
    if (position == NO_POSITION) position = 0;
    int32_t link = TreeAllocNode(tree, NODE_EXPR_LIST);
    if (link < 0) return ERR_MEMORY;
    ParseTree* t = *tree;
    ParseNode* l = TreeNode(t, link);
    l->List.Item = term;
    l->List.Next = -1;
    int32_t element = ElementAt(t, tableList, position);
    if (element < 0) return ERR_INTERNAL;
    ParseNode* e = TreeNode(t, element);
    if (e->List.Terms < 0) {
        e->List.Terms = link;
    } else {
        int32_t last = e->List.Terms;
        while (TreeNode(t, last)->List.Next >= 0) last = TreeNode(t, last)->List.Next;
        TreeNode(t, last)->List.Next = link;
    }
    ConsiderKey(t, tableList, element, position, term);
    return ERR_NONE;
}

// Makes `term` the lookup key of a single table when it is `column = expression` (either way
// round) with an expression of the same value class that names no table and is not NULL itself.
bool ConsiderLookupKey(ParseTree* tree, int32_t element, int32_t term) {
    ParseNode* t = TreeNode(tree, term);
    if (t->Kind != NODE_COMPARISON || t->Operator.Op != OP_EQ) return false;
    int32_t sides[2] = {t->Operator.Left, t->Operator.Right};
    for (int i = 0; i < 2; ++i) {
        int32_t column = sides[i], expr = sides[1 - i];
        if (column < 0 || expr < 0) continue;
        ParseNode* c = TreeNode(tree, column);
        ParseNode* x = TreeNode(tree, expr);
        if (c->Kind != NODE_COLUMN || (c->ValueType != SQL_CHAR && c->ValueType != SQL_NUMERIC)) continue;
        if (x->Kind == NODE_NULL || x->ValueType != c->ValueType) continue;
        if (FirstPositionNamed(tree, element, expr) != NO_POSITION) continue;
        ParseNode* e = TreeNode(tree, element);
        e->List.KeyColumn = column;
        e->List.KeyExpr = expr;
        return true;
    }
    return false;
}

bool IsAnd(ParseTree* tree, int32_t index) {
    ParseNode* n = TreeNode(tree, index);
    return n->Kind == NODE_BOOLEAN && n->Operator.Op == OP_AND && n->Operator.Right >= 0;
}

int PlaceTerms(ParseTree** tree, int32_t tableList, int32_t index) {
    if (!IsAnd(*tree, index)) return PlaceTerm(tree, tableList, index);
    int32_t right = TreeNode(*tree, index)->Operator.Right;
    int rc = PlaceTerms(tree, tableList, TreeNode(*tree, index)->Operator.Left);
    return rc ? rc : PlaceTerms(tree, tableList, right);
}

}  // namespace

int JoinPlan(ParseTree** tree, int32_t select) {
    int32_t tableList = TreeNode(*tree, select)->Select.TableList;
    int32_t where = TreeNode(*tree, select)->Select.Where;
    if (tableList < 0) return ERR_NONE;
    int planned = where >= 0 && IsAnd(*tree, where) ? JOIN_SPLIT : JOIN_WHOLE;
    if (TreeNode(*tree, tableList)->List.Next < 0) {
        // One table is one loop, planned only as a lookup; a sorted table is read in its order.
        if (where < 0 || TreeNode(*tree, select)->Select.OrderBy >= 0) return ERR_NONE;
        ParseNode* e = TreeNode(*tree, tableList);
        e->List.Planned = planned;
        e->List.Terms = -1;
        e->List.KeyColumn = -1;
        e->List.KeyExpr = -1;
        e->List.OneKey = 0;
        int rc = PlaceTerms(tree, tableList, where);
        if (rc) return rc;
        for (int32_t link = TreeNode(*tree, tableList)->List.Terms; link >= 0; link = TreeNode(*tree, link)->List.Next)
            if (ConsiderLookupKey(*tree, tableList, TreeNode(*tree, link)->List.Item)) return ERR_NONE;
        JoinUseNestedLoop(*tree, tableList);  // no key: the plain scan
        return ERR_NONE;
    }
    for (int32_t item = tableList; item >= 0; item = TreeNode(*tree, item)->List.Next) {
        ParseNode* e = TreeNode(*tree, item);
        if (e->Kind != NODE_TABLE_LIST) return ERR_INTERNAL;
        e->List.Planned = planned;
        e->List.Terms = -1;
        e->List.KeyColumn = -1;
        e->List.KeyExpr = -1;
        e->List.OneKey = 0;
    }
    return where >= 0 ? PlaceTerms(tree, tableList, where) : ERR_NONE;
}

void JoinDropLookupIndex(ParseTree* tree, int32_t tableList) {
    if (tableList < 0) return;
    ParseNode* e = TreeNode(tree, tableList);
    if (e->List.Next >= 0 || e->List.Planned == JOIN_NESTED_LOOP || e->List.KeyColumn < 0) return;
    const ParseNode* column = TreeNode(tree, e->List.KeyColumn);
    TableCursor* table = column->Column.Table;
    if (table && column->Column.ColumnIndex < table->NumVirtualColumns) return;
    // Where the equality is the bytes', the stored texts are read faster than the rows are scanned.
    TblTextPlace place;
    if (table && column->ValueType == SQL_CHAR && PlatCompareEqualIsBinary() &&
        TblStoredTextPlace(table, static_cast<uint16_t>(column->Column.ColumnIndex), &place) == TBL_OK) {
        e->List.OneKey = 1;
        return;
    }
    JoinUseNestedLoop(tree, tableList);
}

void JoinUseNestedLoop(ParseTree* tree, int32_t tableList) {
    for (int32_t item = tableList; item >= 0; item = TreeNode(tree, item)->List.Next)
        TreeNode(tree, item)->List.Planned = JOIN_NESTED_LOOP;
}

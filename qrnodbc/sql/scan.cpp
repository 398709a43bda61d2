// Table scan: nested loops over the FROM list, the first table innermost, testing the condition per combination.
#include "sql/scan.h"

#include "driver/errors.h"
#include "sql/eval.h"
#include "table/table.h"

namespace {

int OpenTable(ParseTree* tree, ParseNode* n) {
    if (!n->Table.Table) return ERR_INTERNAL;
    return TblRewind(n->Table.Table) == TBL_OK ? ERR_NONE : ERR_ISAM;
}

int NextTableRow(ParseTree* tree, int32_t index, int32_t condition) {
    TableCursor* table = TreeNode(tree, index)->Table.Table;
    if (!table) return ERR_INTERNAL;
    for (;;) {
        int rc = TblFetchNext(table);
        if (rc == TBL_END) return ERR_NO_DATA;
        if (rc != TBL_OK) return ERR_ISAM;
        if (condition < 0) return ERR_NONE;
        rc = EvaluateNode(tree, condition);
        if (rc) return rc;
        ParseNode* c = TreeNode(tree, condition);
        if (!c->IsNull && c->Value.Number == 1.0) return ERR_NONE;
    }
}

}  // namespace

int ScanOpen(ParseTree* tree, int32_t node) {
    if (node < 0) return ERR_INTERNAL;
    ParseNode* n = TreeNode(tree, node);
    if (n->Kind == NODE_TABLE) return OpenTable(tree, n);
    if (n->Kind != NODE_TABLE_LIST) return ERR_INTERNAL;

    // A join with a table that has no rows has no rows: remember it so that ScanNext stops at once.
    int32_t joinEmpty = 0;
    int32_t next = n->List.Next;
    int rc;
    if (next >= 0) {
        rc = ScanOpen(tree, next);
        if (rc) return rc;
        rc = NextTableRow(tree, TreeNode(tree, next)->List.Item, -1);
        if (rc == ERR_NO_DATA) {
            joinEmpty = 1;
            rc = ScanOpen(tree, next);
        }
        if (rc) return rc;
        if (TreeNode(tree, next)->List.JoinEmpty) joinEmpty = 1;
    }
    int32_t item = TreeNode(tree, node)->List.Item;
    rc = OpenTable(tree, TreeNode(tree, item));
    if (rc) return rc;
    if (next >= 0 && !joinEmpty) {
        rc = NextTableRow(tree, item, -1);
        if (rc == ERR_NO_DATA) joinEmpty = 1;
        else if (rc) return rc;
        rc = OpenTable(tree, TreeNode(tree, item));
        if (rc) return rc;
    }
    TreeNode(tree, node)->List.JoinEmpty = joinEmpty;
    return ERR_NONE;
}

int ScanNext(ParseTree* tree, int32_t node, int32_t condition) {
    if (node < 0) return ERR_INTERNAL;
    ParseNode* n = TreeNode(tree, node);
    if (n->Kind == NODE_TABLE) return NextTableRow(tree, node, condition);
    if (n->Kind != NODE_TABLE_LIST) return ERR_INTERNAL;
    if (n->List.JoinEmpty) return ERR_NO_DATA;
    int32_t item = n->List.Item;
    int32_t next = n->List.Next;
    for (;;) {
        int rc = NextTableRow(tree, item, condition);
        if (rc != ERR_NO_DATA) return rc;
        if (next < 0) return ERR_NO_DATA;
        rc = ScanNext(tree, next, -1);
        if (rc) return rc;
        rc = OpenTable(tree, TreeNode(tree, item));
        if (rc) return rc;
    }
}

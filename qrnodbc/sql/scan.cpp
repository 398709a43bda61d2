// Table scan: nested loops over the FROM list, the first table innermost; a planned list tests each AND term at its
// table and reads a keyed table through its index, giving the plain nested loop's rows in its order.
#include "sql/scan.h"

#include "convert/errors.h"
#include "sql/eval.h"
#include "sql/join.h"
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

// ---------------------------------------------------------------------------
// The planned scan. Each element of the list is one loop; its terms are tested as soon as its
// table stands on a row, and a keyed element visits only the records of its index that share
// the key of the later tables' current rows, in file order. Skipped combinations are exactly
// those a term rejects, so the rows and their order are the nested loop's.

bool Qualifies(const ParseNode* c, int planned) {
    if (c->IsNull) return false;
    // An AND term counts as true as AND counts it; the whole condition must be exactly 1.0.
    if (planned == JOIN_SPLIT) return c->Value.Number >= 1.0 || c->Value.Number <= -1.0;
    return c->Value.Number == 1.0;
}

// Tests the element's terms on the current rows: 0 with *passed set, or an error code.
int TestTerms(ParseTree* tree, const ParseNode* element, bool* passed) {
    *passed = true;
    for (int32_t link = element->List.Terms; link >= 0; link = TreeNode(tree, link)->List.Next) {
        int32_t term = TreeNode(tree, link)->List.Item;
        int rc = EvaluateNode(tree, term);
        if (rc) return rc;
        if (!Qualifies(TreeNode(tree, term), element->List.Planned)) {
            *passed = false;
            return ERR_NONE;
        }
    }
    return ERR_NONE;
}

// Starts the element's loop again for the current rows of the later tables.
int RestartLevel(ParseTree* tree, int32_t element) {
    ParseNode* e = TreeNode(tree, element);
    if (e->List.Index) return JoinIndexStart(tree, element);
    return OpenTable(tree, TreeNode(tree, e->List.Item));
}

// Moves the element's table to its next row that passes the element's terms.
int AdvanceLevel(ParseTree* tree, int32_t element) {
    ParseNode* e = TreeNode(tree, element);
    TableCursor* table = TreeNode(tree, e->List.Item)->Table.Table;
    if (!table) return ERR_INTERNAL;
    for (;;) {
        int rc;
        int32_t recNum = e->List.Index ? JoinIndexNext(e->List.Index) : JOIN_NEXT_IN_FILE;
        if (recNum != JOIN_NEXT_IN_FILE) {
            if (recNum < 0) return ERR_NO_DATA;
            rc = TblFetchRow(table, recNum);
            if (rc == TBL_END) continue;  // deleted since the index was built, or no such record
        } else {
            rc = TblFetchNext(table);
            if (rc == TBL_END) return ERR_NO_DATA;
        }
        if (rc != TBL_OK) return ERR_ISAM;
        bool passed = false;
        rc = TestTerms(tree, e, &passed);
        if (rc) return rc;
        if (passed) return ERR_NONE;
    }
}

// The next combination of this element and the later ones that passes all their terms.
int NextLevel(ParseTree* tree, int32_t element) {
    for (;;) {
        int rc = AdvanceLevel(tree, element);
        if (rc != ERR_NO_DATA) return rc;
        int32_t next = TreeNode(tree, element)->List.Next;
        if (next < 0) return ERR_NO_DATA;
        rc = NextLevel(tree, next);
        if (rc) return rc;
        rc = RestartLevel(tree, element);
        if (rc) return rc;
    }
}

// Puts the later elements on their first passing combination and starts this element's loop;
// JoinEmpty when there is no such combination.
int OpenLevels(ParseTree* tree, int32_t element) {
    int32_t next = TreeNode(tree, element)->List.Next;
    TreeNode(tree, element)->List.JoinEmpty = 0;
    if (next >= 0) {
        int rc = OpenLevels(tree, next);
        if (!rc && !TreeNode(tree, next)->List.JoinEmpty) rc = NextLevel(tree, next);
        if (rc == ERR_NO_DATA || (!rc && TreeNode(tree, next)->List.JoinEmpty)) {
            TreeNode(tree, element)->List.JoinEmpty = 1;
            return ERR_NONE;
        }
        if (rc) return rc;
    }
    if (TreeNode(tree, element)->List.KeyColumn >= 0) {
        int rc = JoinIndexBuild(tree, element);
        if (rc) return rc;
    }
    return RestartLevel(tree, element);
}

int OpenPlanned(ParseTree* tree, int32_t node) {
    // A join with a table that has no rows has no rows: found before any table is scanned.
    if (TreeNode(tree, node)->List.Next >= 0) {
        for (int32_t item = node; item >= 0; item = TreeNode(tree, item)->List.Next) {
            ParseNode* table = TreeNode(tree, TreeNode(tree, item)->List.Item);
            int rc = OpenTable(tree, table);
            if (!rc) rc = NextTableRow(tree, TreeNode(tree, item)->List.Item, -1);
            if (rc && rc != ERR_NO_DATA) return rc;
            int rewound = OpenTable(tree, table);
            if (rewound) return rewound;
            if (rc == ERR_NO_DATA) {
                TreeNode(tree, node)->List.JoinEmpty = 1;
                return ERR_NONE;
            }
        }
    }
    return OpenLevels(tree, node);
}

}  // namespace

int ScanOpen(ParseTree* tree, int32_t node) {
    if (node < 0) return ERR_INTERNAL;
    ParseNode* n = TreeNode(tree, node);
    if (n->Kind == NODE_TABLE) return OpenTable(tree, n);
    if (n->Kind != NODE_TABLE_LIST) return ERR_INTERNAL;
    if (n->List.Planned != JOIN_NESTED_LOOP) return OpenPlanned(tree, node);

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
    if (n->List.Planned != JOIN_NESTED_LOOP) return NextLevel(tree, node);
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

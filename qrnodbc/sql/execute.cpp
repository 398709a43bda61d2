// Statement execution: CREATE/DROP TABLE, SELECT positioning, INSERT, DELETE and UPDATE through the table layer.
#include "sql/execute.h"

#include <sql.h>

#include <cstring>

#include "convert/errors.h"
#include "sql/eval.h"
#include "sql/join.h"
#include "sql/scan.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

int ExecuteCreate(ParseTree* tree, ParseNode* create) {
    DatabaseInfo* database = tree->Root.Root.Database;
    const char* name = TreeText(tree, create->CreateTable.TableName);
    TableCursor* handle = TblCreateTable(database, name);
    if (!handle) return ERR_ISAM;
    for (int32_t def = create->CreateTable.ColumnDefs; def >= 0; def = TreeNode(tree, def)->ColumnDef.Next) {
        ParseNode* d = TreeNode(tree, def);
        if (TblAddColumn(handle, TreeText(tree, d->ColumnDef.ColumnName), d->ColumnDef.SqlType, d->ColumnDef.Length,
                         static_cast<int16_t>(d->ColumnDef.Scale)) != TBL_OK) {
            TblCloseTable(handle);
            TblDropTable(database, name);
            return ERR_ISAM;
        }
    }
    if (TblCloseTable(handle) != TBL_OK) {
        TblDropTable(database, name);
        return ERR_ISAM;
    }
    return ERR_NONE;
}

int ExecuteSelect(ParseTree* tree, ParseNode* select, bool* selectResult, bool lastExecution) {
    // An index for one execution would cost more than the scan it spares.
    if (lastExecution) JoinDropLookupIndex(tree, select->Select.TableList);
    if (select->Select.OrderBy >= 0) {
        ParseNode* order = TreeNode(tree, select->Select.OrderBy);
        if (!order->Column.Table || order->Column.ColumnIndex < 0) return ERR_INTERNAL;
        if (TblSortByColumn(order->Column.Table, static_cast<uint16_t>(order->Column.ColumnIndex),
                            select->Select.Descending) != TBL_OK)
            return ERR_ISAM;
    }
    int rc = ScanOpen(tree, select->Select.TableList);
    if (rc) return rc;
    *selectResult = true;
    return ERR_NONE;
}

// Evaluates `expr` and stores it into the current row at the column of the NODE_COLUMN `column`.
int StoreValue(ParseTree* tree, int32_t column, int32_t expr) {
    int rc = EvaluateNode(tree, expr);
    if (rc) return rc;
    ParseNode* c = TreeNode(tree, column);
    ParseNode* v = TreeNode(tree, expr);
    uint16_t index = static_cast<uint16_t>(c->Column.ColumnIndex);
    if (v->IsNull) {
        int valueType = c->ValueType == SQL_CHAR ? TBL_VALUE_TEXT : TBL_VALUE_DOUBLE;
        rc = TblSetValue(c->Column.Table, index, valueType, nullptr, TBL_NULL_DATA);
    } else if (c->ValueType == SQL_CHAR) {
        rc = TblSetValue(c->Column.Table, index, TBL_VALUE_TEXT, v->Value.Text,
                         static_cast<int32_t>(std::strlen(v->Value.Text)));
    } else if (c->ValueType == SQL_NUMERIC) {
        rc = TblSetValue(c->Column.Table, index, TBL_VALUE_DOUBLE, &v->Value.Number, sizeof(double));
    } else {
        return ERR_NOT_SUPPORTED;
    }
    if (rc == TBL_NOT_IN_CODE_PAGE) return ERR_CODE_PAGE;
    return rc == TBL_OK ? ERR_NONE : ERR_ISAM;
}

// Makes the statement's changes durable, once at its end; a failure turns a success into ERR_ISAM.
int Flush(TableCursor* table, int rc) {
    int flushed = TblFlush(table);
    if (rc == ERR_NONE && flushed != TBL_OK) return ERR_ISAM;
    return rc;
}

int ExecuteInsert(ParseTree* tree, ParseNode* insert, int64_t* rowCount) {
    TableCursor* table = TreeNode(tree, insert->Insert.TableRef)->Table.Table;
    if (!table) return ERR_INTERNAL;
    if (TblInsertRow(table) != TBL_OK) return ERR_ISAM;  // nothing was left behind
    int32_t column = insert->Insert.ColumnList;
    int32_t value = insert->Insert.ValueList;
    int rc = ERR_NONE;
    for (; column >= 0 && value >= 0;
         column = TreeNode(tree, column)->List.Next, value = TreeNode(tree, value)->List.Next) {
        rc = StoreValue(tree, TreeNode(tree, column)->List.Item, TreeNode(tree, value)->List.Item);
        if (rc) break;
    }
    if (!rc && TblUpdateRow(table) != TBL_OK) rc = ERR_ISAM;
    if (!rc && TblFlush(table) != TBL_OK) rc = ERR_ISAM;
    if (rc) {
        // A failed INSERT leaves the files as they were.
        TblAbandonInsert(table);
        return Flush(table, rc);
    }
    *rowCount = 1;
    return ERR_NONE;
}

// DELETE and UPDATE: every row of the table that satisfies `where` is deleted or, with a SET list,
// given its values. RowCount counts the rows done; a failed DELETE deletes none, the rows an
// UPDATE changed before a failure stay changed.
// A DELETE whose table is closed after this execution anyway closes it here instead of flushing:
// the pack at close commits the deletes, sparing the marks and flushes of both files in place.
int ChangeRows(ParseTree* tree, int64_t* rowCount, int32_t tableRef, int32_t where, int32_t setList, bool remove,
               bool lastExecution) {
    TableCursor* table = TreeNode(tree, tableRef)->Table.Table;
    int rc = ScanOpen(tree, tableRef);
    if (rc) return rc;
    *rowCount = 0;
    for (;;) {
        rc = ScanNext(tree, tableRef, where);
        if (rc == ERR_NO_DATA) {
            rc = ERR_NONE;
            break;
        }
        if (rc) break;
        if (remove) {
            if (TblDeleteRow(table) != TBL_OK) rc = ERR_ISAM;
        } else {
            for (int32_t item = setList; item >= 0 && !rc; item = TreeNode(tree, item)->SetItem.Next)
                rc = StoreValue(tree, TreeNode(tree, item)->SetItem.Column, TreeNode(tree, item)->SetItem.Expr);
            // A row takes all of its new values or none: a refused value takes back those before it.
            if (rc) TblDropRowChanges(table);
            if (!rc && TblUpdateRow(table) != TBL_OK) rc = ERR_ISAM;
        }
        if (rc) break;
        ++*rowCount;
    }
    // A DELETE that fails deletes nothing: its rows are only noted until the flush.
    if (rc && remove) TblAbandonDeletes(table);
    if (rc || !remove || !lastExecution) return Flush(table, rc);
    TreeNode(tree, tableRef)->Table.Table = nullptr;
    return TblCloseTable(table) == TBL_NOT_COMMITTED ? ERR_ISAM : ERR_NONE;
}

// The name of the table a statement may write, or null.
const char* WrittenTable(ParseTree* tree, const ParseNode* statement) {
    int32_t tableRef = -1;
    switch (statement->Kind) {
    case NODE_CREATE_TABLE: return TreeText(tree, statement->CreateTable.TableName);
    case NODE_DROP_TABLE: return TreeText(tree, statement->DropTable.TableName);
    case NODE_INSERT: tableRef = statement->Insert.TableRef; break;
    case NODE_DELETE: tableRef = statement->Delete.TableRef; break;
    case NODE_UPDATE: tableRef = statement->Update.TableRef; break;
    default: return nullptr;
    }
    const ParseNode* table = tableRef >= 0 ? TreeNode(tree, tableRef) : nullptr;
    return table && table->Table.Table ? table->Table.Table->TableName : nullptr;
}

}  // namespace

int ExecuteTree(ParseTree* tree, int64_t* rowCount, bool* selectResult, bool lastExecution) {
    *rowCount = -1;
    *selectResult = false;
    if (!tree || tree->Root.Kind != NODE_ROOT || tree->Root.Root.StatementNode < 0) return ERR_INTERNAL;
    ParseNode* statement = TreeNode(tree, tree->Root.Root.StatementNode);
    // Indexes kept by the connection's statements hold until it writes their table.
    const char* written = WrittenTable(tree, statement);
    if (written && tree->Root.Root.Database) ++*TblWriteCounter(tree->Root.Root.Database, written);
    // Tables held since an earlier execution read what the connection committed since.
    for (int32_t i = 1; i <= tree->Root.Root.LastNode; ++i) {
        ParseNode* n = TreeNode(tree, i);
        if (n->Kind == NODE_TABLE && n->Table.Table && TblRefresh(n->Table.Table) != TBL_OK) return ERR_ISAM;
    }
    switch (statement->Kind) {
    case NODE_CREATE_TABLE:
        return ExecuteCreate(tree, statement);
    case NODE_DROP_TABLE:
        return TblDropTable(tree->Root.Root.Database, TreeText(tree, statement->DropTable.TableName)) == TBL_OK
                   ? ERR_NONE
                   : ERR_ISAM;
    case NODE_SELECT:
        return ExecuteSelect(tree, statement, selectResult, lastExecution);
    case NODE_INSERT:
        return ExecuteInsert(tree, statement, rowCount);
    case NODE_DELETE:
        return ChangeRows(tree, rowCount, statement->Delete.TableRef, statement->Delete.Where, -1, true,
                          lastExecution);
    case NODE_UPDATE:
        return ChangeRows(tree, rowCount, statement->Update.TableRef, statement->Update.Where, statement->Update.SetList,
                          false, lastExecution);
    default:
        return ERR_INTERNAL;
    }
}

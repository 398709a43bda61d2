// Semantic analysis: table opening, name resolution, list expansion, ORDER BY placement and typing.
#include "sql/analyze.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "convert/errors.h"
#include "info/typeinfo.h"
#include "platform/platform.h"
#include "sql/join.h"
#include "table/table.h"

namespace {

// Bytes of a character parameter's value buffer: 255 characters and a NUL.
const int16_t PARAM_BUFFER_SIZE = 256;

// Both name comparisons go through here, so table aliases and column names follow the same case
// rule within one analysis.
bool NamesEqual(const char* a, const char* b, int caseSensitive) {
    return (caseSensitive ? PlatCompare(a, b) : PlatCompareNoCase(a, b)) == 0;
}

// Gives 0 while the root has no statement attached. Columns and tables use the kind to learn which
// statement they stand in.
int StatementKind(ParseTree* tree) {
    int32_t statement = tree->Root.Root.StatementNode;
    return statement < 0 ? 0 : TreeNode(tree, statement)->Kind;
}

// Value class of a column's SQL type; 0 when the type cannot be used.
int16_t ValueClassOf(int16_t sqlType) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return SQL_CHAR;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        // Dates, times and timestamps keep their own class, so a column of such a type can be
        // found by name; AnalyzeColumn then refuses it.
        return sqlType;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return SQL_BINARY;
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        return SQL_NUMERIC;
    default:
        return 0;
    }
}

// The length excludes the NUL, so a name of exactly `maximum` bytes is accepted.
bool NameTooLong(ParseTree* tree, int32_t offset, int maximum) {
    return std::strlen(TreeText(tree, offset)) > static_cast<size_t>(maximum);
}

// A new NODE_COLUMN wrapped in a list node of `listKind`, appended after *last (or made the head).
int AppendColumn(ParseTree** tree, int listKind, int32_t qualifier, const char* name, TableCursor* table,
                 int16_t columnIndex, int32_t* head, int32_t* last) {
    int32_t nameOffset = TreeStoreString(tree, name);
    if (nameOffset < 0) return ERR_MEMORY;
    int32_t column = TreeAllocNode(tree, NODE_COLUMN);
    if (column < 0) return ERR_MEMORY;
    int32_t item = TreeAllocNode(tree, listKind);
    if (item < 0) return ERR_MEMORY;
    // Node pointers are taken only after the last allocation. Each allocation gets the address of
    // the tree pointer and may replace the tree, which would leave earlier node pointers dangling;
    // node indexes stay usable.
    ParseNode* c = TreeNode(*tree, column);
    c->Column.Qualifier = qualifier;
    c->Column.ColumnName = nameOffset;
    c->Column.Table = table;
    c->Column.ColumnIndex = columnIndex;
    // No value buffer yet; AnalyzeColumn allocates one if the column turns out to be a character
    // column.
    c->Column.Buffer = -1;
    ParseNode* l = TreeNode(*tree, item);
    l->List.Item = column;
    l->List.Next = -1;
    l->List.JoinEmpty = 0;
    // A negative *last means the list is still empty. The caller starts both head and last at -1
    // and passes the same pair for each column.
    if (*last < 0)
        *head = item;
    else
        TreeNode(*tree, *last)->List.Next = item;
    *last = item;
    return ERR_NONE;
}

// Gives -1 for an empty list.
int LastOfList(ParseTree* tree, int32_t head) {
    int32_t last = -1;
    for (int32_t i = head; i >= 0; i = TreeNode(tree, i)->List.Next) last = i;
    return last;
}

// Resolves a column of a SELECT against the FROM list: the first table that has it, and no second
// one when the column was written without a qualifier.
int ResolveInSelect(ParseTree* tree, int caseSensitive, int32_t column, int32_t tableList) {
    // Must be read before the loop, because a successful ResolveColumn writes the table's alias
    // into an empty qualifier and the column would then look qualified.
    bool qualified = TreeNode(tree, column)->Column.Qualifier >= 0;
    bool found = false;
    int32_t keptQualifier = -1;
    TableCursor* keptTable = nullptr;
    int16_t keptIndex = -1, keptType = 0;
    for (int32_t item = tableList; item >= 0; item = TreeNode(tree, item)->List.Next) {
        int32_t table = TreeNode(tree, item)->List.Item;
        if (ResolveColumn(tree, caseSensitive, column, table) != ERR_NONE) continue;
        if (found) return ERR_SEMANTIC;  // ambiguous
        found = true;
        ParseNode* c = TreeNode(tree, column);
        // One match is enough here: the table list was analysed earlier and refuses two equal
        // aliases, so no second table can answer to this qualifier.
        if (qualified) return ERR_NONE;
        keptQualifier = c->Column.Qualifier;
        keptTable = c->Column.Table;
        keptIndex = c->Column.ColumnIndex;
        keptType = c->ValueType;
        // The alias just filled in would exclude every other table, so it is cleared to let the
        // search go on by column name alone. With ID in both A and B, a plain ID matches twice and
        // is refused.
        c->Column.Qualifier = -1;
    }
    if (!found) return ERR_SEMANTIC;
    // The match was saved and its qualifier cleared during the search, so the result is put back
    // once the whole FROM list has been tried.
    ParseNode* c = TreeNode(tree, column);
    c->Column.Qualifier = keptQualifier;
    c->Column.Table = keptTable;
    c->Column.ColumnIndex = keptIndex;
    c->ValueType = keptType;
    return ERR_NONE;
}

// Binds the column to an open table of the enclosing statement, then gives a character column a
// buffer for its value. The statement's tables must be analysed first, since binding reads the
// column descriptions of the opened cursor.
int AnalyzeColumn(ParseTree** tree, int32_t index, int caseSensitive) {
    ParseTree* t = *tree;
    int32_t statement = t->Root.Root.StatementNode;
    int rc;
    switch (StatementKind(t)) {
    case NODE_SELECT:
        rc = ResolveInSelect(t, caseSensitive, index, TreeNode(t, statement)->Select.TableList);
        break;
    case NODE_INSERT:
        rc = ResolveColumn(t, caseSensitive, index, TreeNode(t, statement)->Insert.TableRef);
        break;
    case NODE_DELETE:
        rc = ResolveColumn(t, caseSensitive, index, TreeNode(t, statement)->Delete.TableRef);
        break;
    case NODE_UPDATE:
        rc = ResolveColumn(t, caseSensitive, index, TreeNode(t, statement)->Update.TableRef);
        break;
    default:
        return ERR_INTERNAL;
    }
    if (rc) return rc;
    ParseNode* c = TreeNode(t, index);
    if (c->ValueType == SQL_NUMERIC) return ERR_NONE;
    // Date, time, timestamp and binary columns resolve to a class of their own but stop here; only
    // numeric and character values go further.
    if (c->ValueType != SQL_CHAR) return ERR_NOT_SUPPORTED;
    int32_t precision = c->Column.Table->Columns[c->Column.ColumnIndex].Precision;
    // The buffer size is passed as a 16-bit number and includes the NUL, so the largest usable
    // precision is 32766, giving 32767 bytes.
    if (precision < 0 || precision + 1 > 0x7fff) return ERR_NOT_SUPPORTED;
    int32_t buffer = TreeAllocString(tree, static_cast<int16_t>(precision + 1));
    if (buffer < 0) return ERR_MEMORY;
    // The node is looked up again through *tree, because the allocation may have replaced the tree
    // that t and c point into.
    TreeNode(*tree, index)->Column.Buffer = buffer;
    return ERR_NONE;
}

int AnalyzeTable(ParseTree** tree, int32_t index) {
    ParseTree* t = *tree;
    ParseNode* n = TreeNode(t, index);
    // The length is checked before the table layer is given the name.
    if (NameTooLong(t, n->Table.TableName, TblMaxTableNameLength())) return ERR_SEMANTIC;
    int readOnly;
    // Only SELECT opens its table read-only; the three statements that change rows need write
    // access.
    switch (StatementKind(t)) {
    case NODE_SELECT:
        readOnly = 1;
        break;
    case NODE_INSERT:
    case NODE_DELETE:
    case NODE_UPDATE:
        readOnly = 0;
        break;
    default:
        return ERR_INTERNAL;
    }
    TableCursor* cursor = TblOpenTable(t->Root.Root.Database, TreeText(t, n->Table.TableName), readOnly);
    if (!cursor) return ERR_ISAM;
    n->Table.Table = cursor;
    // Without a written alias the table name serves as one, so column qualifiers and duplicate
    // checks need to look at Alias only.
    if (n->Table.Alias < 0) n->Table.Alias = n->Table.TableName;
    return ERR_NONE;
}

int AnalyzeColumnDef(ParseTree** tree, int32_t index, int caseSensitive) {
    ParseTree* t = *tree;
    ParseNode* n = TreeNode(t, index);
    if (NameTooLong(t, n->ColumnDef.ColumnName, TblMaxColumnNameLength())) return ERR_SEMANTIC;
    const TypeInfoRow* row = TypeInfoByName(TreeText(t, n->ColumnDef.TypeName));
    if (!row) return ERR_SEMANTIC;
    n->ColumnDef.SqlType = row->Type;
    int sizeArguments = 0;
    // Params lists the type's size arguments separated by commas, so their number is the commas
    // plus one: "a,b" stands for two. A null Params means none. The definition must give exactly
    // that many.
    if (row->Params) {
        sizeArguments = 1;
        for (const char* c = row->Params; *c; ++c)
            if (*c == ',') ++sizeArguments;
    }
    if (n->ColumnDef.ArgCount != sizeArguments) return ERR_SEMANTIC;
    // Goes on to the next column definition by recursion, one level per column; a negative Next
    // ends the chain with success.
    return AnalyzeNode(tree, n->ColumnDef.Next, caseSensitive);
}

// Turns an ORDER BY position into the column at that place of the select list.
int OrderByPosition(ParseTree* tree, int32_t select) {
    ParseNode* s = TreeNode(tree, select);
    ParseNode* order = TreeNode(tree, s->Select.OrderBy);
    double literal = order->Number.Literal;
    // The range is checked before the conversion to int, which is undefined for a double that int
    // cannot hold.
    if (literal < 1.0 || literal > 32767.0) return ERR_SEMANTIC;
    int position = static_cast<int>(literal);
    int32_t item = s->Select.SelectList;
    // Position 1 stays at the head and position 3 follows two links. If the list ends first, item
    // turns negative and the position is refused.
    for (int i = 1; item >= 0 && i < position; ++i) item = TreeNode(tree, item)->List.Next;
    if (item < 0) return ERR_SEMANTIC;
    ParseNode* expr = TreeNode(tree, TreeNode(tree, item)->List.Item);
    if (expr->Kind != NODE_COLUMN) return ERR_SEMANTIC;
    // The number node is rewritten in place as a column, so Select.OrderBy keeps its index. The
    // new column is not bound yet; AnalyzeSelect analyses the node a second time for that.
    TreeInitColumn(order, expr->Column.Qualifier, expr->Column.ColumnName);
    return ERR_NONE;
}

// Moves the FROM-list item of the ORDER BY column's table to the end: the outermost loop of the scan.
int MoveOrderTableLast(ParseTree* tree, int32_t select, int caseSensitive) {
    ParseNode* s = TreeNode(tree, select);
    ParseNode* order = TreeNode(tree, s->Select.OrderBy);
    // Analysing the ORDER BY column has filled in its qualifier even if none was written, so a
    // missing one here is an internal error.
    if (order->Column.Qualifier < 0) return ERR_INTERNAL;
    const char* qualifier = TreeText(tree, order->Column.Qualifier);
    int32_t previous = -1;
    int32_t item = s->Select.TableList;
    for (; item >= 0; previous = item, item = TreeNode(tree, item)->List.Next) {
        ParseNode* table = TreeNode(tree, TreeNode(tree, item)->List.Item);
        if (NamesEqual(TreeText(tree, table->Table.Alias), qualifier, caseSensitive)) break;
    }
    if (item < 0) return ERR_INTERNAL;
    ParseNode* found = TreeNode(tree, item);
    // Already the last item, so the order stands. This also covers a FROM list with a single
    // table.
    if (found->List.Next < 0) return ERR_NONE;
    if (previous < 0)
        s->Select.TableList = found->List.Next;
    else
        TreeNode(tree, previous)->List.Next = found->List.Next;
    // The list cannot be empty after the unlinking, because the item had a successor; last is
    // therefore a valid index. Ordering by a column of A turns A, B, C into B, C, A.
    int32_t last = LastOfList(tree, s->Select.TableList);
    TreeNode(tree, last)->List.Next = item;
    // Without this the moved item would still point at its old successor and the list would become
    // a ring.
    found->List.Next = -1;
    return ERR_NONE;
}

// Keeps the select list's expressions in an array, so a column is found by its number at once.
// A list longer than a 16-bit column count is refused.
int IndexSelectList(ParseTree* tree, int32_t select) {
    int32_t head = TreeNode(tree, select)->Select.SelectList;
    int32_t count = 0;
    for (int32_t item = head; item >= 0; item = TreeNode(tree, item)->List.Next)
        if (++count > SELECT_LIST_MAX) return ERR_NOT_CAPABLE;
    // Room for at least one entry is requested, so an empty list does not ask for zero bytes.
    int32_t* items = static_cast<int32_t*>(PlatAlloc(sizeof(int32_t) * (count > 0 ? count : 1)));
    if (!items) return ERR_MEMORY;
    int32_t n = 0;
    for (int32_t item = head; item >= 0; item = TreeNode(tree, item)->List.Next)
        items[n++] = TreeNode(tree, item)->List.Item;
    ParseNode* s = TreeNode(tree, select);
    // An array from an earlier analysis is released only now, when its replacement is complete;
    // the failures above leave the old one in place.
    PlatFree(s->Select.Items);
    s->Select.Items = items;
    s->Select.ItemCount = count;
    return ERR_NONE;
}

// The order of steps matters: tables are opened first, because '*' and every column name need
// their descriptions; then come the select list, WHERE and ORDER BY; the join is planned last,
// over the final table order.
int AnalyzeSelect(ParseTree** tree, int32_t index, int caseSensitive) {
    if (TreeNode(*tree, index)->Select.Distinct) return ERR_SEMANTIC;
    int rc = AnalyzeNode(tree, TreeNode(*tree, index)->Select.TableList, caseSensitive);
    if (rc) return rc;

    // A negative SelectList stands for '*'. It is replaced by one column node per table column, in
    // FROM order and then in the table's own column order.
    if (TreeNode(*tree, index)->Select.SelectList < 0) {
        // Refused before it is built when '*' stands for more columns than a list may have.
        int32_t columns = 0;
        for (int32_t item = TreeNode(*tree, index)->Select.TableList; item >= 0;
             item = TreeNode(*tree, item)->List.Next)
            columns += TreeNode(*tree, TreeNode(*tree, item)->List.Item)->Table.Table->NumColumns;
        if (columns > SELECT_LIST_MAX) return ERR_NOT_CAPABLE;
        int32_t head = -1, last = -1;
        for (int32_t item = TreeNode(*tree, index)->Select.TableList; item >= 0;
             item = TreeNode(*tree, item)->List.Next) {
            ParseNode* table = TreeNode(*tree, TreeNode(*tree, item)->List.Item);
            TableCursor* cursor = table->Table.Table;
            // Cursor and alias are copied out of the node before the inner loop, since
            // AppendColumn may replace the tree and make `table` invalid.
            int32_t alias = table->Table.Alias;
            for (uint16_t c = 0; c < cursor->NumColumns; ++c) {
                // The columns are added unbound, with a null table and index -1. The alias as
                // qualifier keeps equal names in different tables apart when the list is analysed
                // below.
                rc = AppendColumn(tree, NODE_EXPR_LIST, alias, cursor->Columns[c].ColumnName, nullptr, -1, &head,
                                  &last);
                if (rc) return rc;
            }
        }
        TreeNode(*tree, index)->Select.SelectList = head;
    }

    // The array holds node indexes, not pointers, so it stays valid if the analysis that follows
    // makes the tree move.
    rc = IndexSelectList(*tree, index);
    if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Select.SelectList, caseSensitive);
    if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Select.Where, caseSensitive);
    if (rc) return rc;

    int32_t orderBy = TreeNode(*tree, index)->Select.OrderBy;
    if (orderBy < 0) return JoinPlan(tree, index);
    rc = AnalyzeNode(tree, orderBy, caseSensitive);
    if (rc) return rc;
    if (TreeNode(*tree, orderBy)->Kind == NODE_NUMBER) {
        // The first pass only typed the literal. After the rewrite to a column, the second pass
        // binds it to its table and gives it a buffer if needed.
        rc = OrderByPosition(*tree, index);
        if (!rc) rc = AnalyzeNode(tree, orderBy, caseSensitive);
        if (rc) return rc;
    }
    // Must come before JoinPlan, so that the plan is made for the table order the sorting needs.
    rc = MoveOrderTableLast(*tree, index, caseSensitive);
    return rc ? rc : JoinPlan(tree, index);
}

// The kinds that can stand alone as an inserted value. A negated value is an arithmetic node and
// is handled by the caller.
bool IsInsertValue(const ParseNode* value) {
    switch (value->Kind) {
    case NODE_STRING:
    case NODE_NUMBER:
    case NODE_PARAMETER:
    case NODE_USER:
    case NODE_NULL:
        return true;
    default:
        return false;
    }
}

// Opens the table, completes the column list, then pairs columns with values one to one. Each pair
// must agree in type, which is also how a parameter or NULL among the values gets its type.
int AnalyzeInsert(ParseTree** tree, int32_t index, int caseSensitive) {
    int rc = AnalyzeNode(tree, TreeNode(*tree, index)->Insert.TableRef, caseSensitive);
    if (rc) return rc;

    // Without a written column list every column of the table is meant, in table order, so a table
    // of three columns needs exactly three values.
    if (TreeNode(*tree, index)->Insert.ColumnList < 0) {
        ParseNode* table = TreeNode(*tree, TreeNode(*tree, index)->Insert.TableRef);
        TableCursor* cursor = table->Table.Table;
        int32_t alias = table->Table.Alias;
        int32_t head = -1, last = -1;
        for (uint16_t c = 0; c < cursor->NumColumns; ++c) {
            rc = AppendColumn(tree, NODE_COLUMN_LIST, alias, cursor->Columns[c].ColumnName, cursor,
                              static_cast<int16_t>(c), &head, &last);
            if (rc) return rc;
        }
        TreeNode(*tree, index)->Insert.ColumnList = head;
    }

    rc = AnalyzeNode(tree, TreeNode(*tree, index)->Insert.ColumnList, caseSensitive);
    if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Insert.ValueList, caseSensitive);
    if (rc) return rc;

    ParseTree* t = *tree;
    int32_t column = TreeNode(t, index)->Insert.ColumnList;
    int32_t value = TreeNode(t, index)->Insert.ValueList;
    // Both lists advance together. Running out of columns first is caught inside the loop, running
    // out of values first by the return after it.
    for (; value >= 0; value = TreeNode(t, value)->List.Next, column = TreeNode(t, column)->List.Next) {
        if (column < 0) return ERR_SEMANTIC;
        ParseNode* v = TreeNode(t, TreeNode(t, value)->List.Item);
        // Minus sign is the only operator allowed in a value: -5 passes, 2 + 3 is refused.
        if (v->Kind == NODE_ARITHMETIC) {
            if (v->Operator.Op != OP_NEGATE) return ERR_SEMANTIC;
        } else if (!IsInsertValue(v)) {
            return ERR_INTERNAL;
        }
        rc = UnifyTypes(t, TreeNode(t, column)->List.Item, TreeNode(t, value)->List.Item, nullptr);
        if (rc) return rc;
    }
    return column >= 0 ? ERR_SEMANTIC : ERR_NONE;
}

// Parameters come after the statement because they have no type of their own; analysing the
// statement gives them one through UnifyTypes. Only then is it known which of them need a text
// buffer.
int AnalyzeRoot(ParseTree** tree, int caseSensitive) {
    int rc = AnalyzeNode(tree, (*tree)->Root.Root.StatementNode, caseSensitive);
    if (rc) return rc;
    for (int32_t p = (*tree)->Root.Root.FirstParameter; p >= 0; p = TreeNode(*tree, p)->Parameter.NextParameter) {
        int16_t type = TreeNode(*tree, p)->ValueType;
        if (type == SQL_NUMERIC) {
            TreeNode(*tree, p)->Parameter.ParamBuffer = -1;
        } else if (type == SQL_CHAR) {
            int32_t buffer = TreeAllocString(tree, PARAM_BUFFER_SIZE);
            if (buffer < 0) return ERR_MEMORY;
            // Stored through a fresh lookup, as the allocation may have replaced the tree.
            TreeNode(*tree, p)->Parameter.ParamBuffer = buffer;
        } else {
            // This also catches a parameter whose type is still 0 because nothing typed it, such
            // as one standing alone in a select list.
            return ERR_NOT_SUPPORTED;
        }
    }
    return ERR_NONE;
}

// Checks that this list item's name differs from those of every later item.
int CheckLaterNames(ParseTree* tree, int32_t item, int caseSensitive, bool tables) {
    auto nameOf = [&](int32_t listItem) -> const char* {
        ParseNode* n = TreeNode(tree, TreeNode(tree, listItem)->List.Item);
        // Tables are compared by alias, so one table may appear twice under different aliases.
        // Without aliases both carry the table name and clash.
        return TreeText(tree, tables ? n->Table.Alias : n->Column.ColumnName);
    };
    const char* name = nameOf(item);
    for (int32_t later = TreeNode(tree, item)->List.Next; later >= 0; later = TreeNode(tree, later)->List.Next)
        if (NamesEqual(name, nameOf(later), caseSensitive)) return ERR_SEMANTIC;
    return ERR_NONE;
}

}  // namespace

// Type 0 means "not known yet", as for a parameter or NULL. Such a side takes the type of the
// other, and the type is written into its node; two known types must be equal, with no conversion
// between them.
int UnifyTypes(ParseTree* tree, int32_t left, int32_t right, int16_t* common) {
    if (left < 0) return ERR_SEMANTIC;
    ParseNode* l = TreeNode(tree, left);
    ParseNode* r = right >= 0 ? TreeNode(tree, right) : nullptr;
    int16_t a = l->ValueType;
    // An absent right operand counts as numeric, so a minus sign before a parameter makes that
    // parameter numeric.
    int16_t b = r ? r->ValueType : static_cast<int16_t>(SQL_NUMERIC);
    if (a == 0) {
        // Neither side can type the other, as in ? = ?.
        if (b == 0) return ERR_SEMANTIC;
        l->ValueType = b;
        a = b;
    } else if (b == 0) {
        // r cannot be null here: an absent right side has b set to SQL_NUMERIC, never 0.
        r->ValueType = a;
        b = a;
    }
    if (a != b) return ERR_SEMANTIC;
    if (common) *common = a;
    return ERR_NONE;
}

// Tries one table only. ERR_SEMANTIC means the column does not belong to it, which lets
// ResolveInSelect move on to the next table.
int ResolveColumn(ParseTree* tree, int caseSensitive, int32_t column, int32_t table) {
    ParseNode* c = TreeNode(tree, column);
    ParseNode* t = TreeNode(tree, table);
    if (!t->Table.Table) return ERR_SEMANTIC;
    // A column without a qualifier skips this test and is looked for by name alone.
    if (c->Column.Qualifier >= 0 &&
        !NamesEqual(TreeText(tree, c->Column.Qualifier), TreeText(tree, t->Table.Alias), caseSensitive))
        return ERR_SEMANTIC;
    TableCursor* cursor = t->Table.Table;
    const char* name = TreeText(tree, c->Column.ColumnName);
    int found = -1;
    for (int i = 0; i < cursor->NumColumns; ++i)
        if (NamesEqual(cursor->Columns[i].ColumnName, name, caseSensitive)) {
            found = i;
            break;
        }
    if (found < 0) return ERR_SEMANTIC;
    c->Column.Table = cursor;
    c->Column.ColumnIndex = static_cast<int16_t>(found);
    // From here on the column carries its table's alias; MoveOrderTableLast finds the ORDER BY
    // table by it.
    if (c->Column.Qualifier < 0) c->Column.Qualifier = t->Table.Alias;
    c->ValueType = ValueClassOf(cursor->Columns[found].SqlType);
    return c->ValueType == 0 ? ERR_NOT_SUPPORTED : ERR_NONE;
}

// Dispatches on the node kind and calls itself for the children. Any step that receives the tree's
// address may replace the tree, so n is valid only up to the first such call and nodes are looked
// up again by index afterwards.
int AnalyzeNode(ParseTree** tree, int32_t index, int caseSensitive) {
    // An absent part, such as a missing WHERE, has a negative index and counts as correct, so
    // callers pass optional children without testing them.
    if (index < 0) return ERR_NONE;
    ParseNode* n = TreeNode(*tree, index);
    int rc;
    switch (n->Kind) {
    case NODE_ROOT:
        return AnalyzeRoot(tree, caseSensitive);
    case NODE_CREATE_TABLE:
        if (NameTooLong(*tree, n->CreateTable.TableName, TblMaxTableNameLength())) return ERR_SEMANTIC;
        return AnalyzeNode(tree, n->CreateTable.ColumnDefs, caseSensitive);
    case NODE_COLUMN_DEF:
        return AnalyzeColumnDef(tree, index, caseSensitive);
    case NODE_DROP_TABLE:
        return NameTooLong(*tree, n->DropTable.TableName, TblMaxTableNameLength()) ? ERR_SEMANTIC : ERR_NONE;
    case NODE_SELECT:
        return AnalyzeSelect(tree, index, caseSensitive);
    case NODE_INSERT:
        return AnalyzeInsert(tree, index, caseSensitive);
    // The table goes first, because the columns in WHERE are resolved against its open cursor.
    case NODE_DELETE:
        rc = AnalyzeNode(tree, n->Delete.TableRef, caseSensitive);
        if (rc) return rc;
        return AnalyzeNode(tree, TreeNode(*tree, index)->Delete.Where, caseSensitive);
    case NODE_UPDATE:
        rc = AnalyzeNode(tree, n->Update.TableRef, caseSensitive);
        if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Update.SetList, caseSensitive);
        if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Update.Where, caseSensitive);
        return rc;
    case NODE_TABLE_LIST:
    case NODE_COLUMN_LIST:
    case NODE_EXPR_LIST: {
        // A list is walked in a loop: an expanded '*' of a wide join is far longer than the stack is deep.
        int kind = n->Kind;
        // `kind` was saved beforehand because n may no longer be valid after the first item.
        for (int32_t item = index; item >= 0; item = TreeNode(*tree, item)->List.Next) {
            rc = AnalyzeNode(tree, TreeNode(*tree, item)->List.Item, caseSensitive);
            if (rc) return rc;
        }
        // A select list may name the same column twice; FROM lists and column lists may not.
        if (kind == NODE_EXPR_LIST) return ERR_NONE;
        // A separate pass after all items are analysed, because a table without a written alias
        // gets one only during its analysis.
        for (int32_t item = index; item >= 0; item = TreeNode(*tree, item)->List.Next) {
            rc = CheckLaterNames(*tree, item, caseSensitive, kind == NODE_TABLE_LIST);
            if (rc) return rc;
        }
        return ERR_NONE;
    }
    case NODE_SET_ITEM:
        rc = AnalyzeNode(tree, n->SetItem.Column, caseSensitive);
        if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->SetItem.Expr, caseSensitive);
        if (rc) return rc;
        // Both children have been analysed, so n is fetched again before its fields are read.
        // UnifyTypes cannot move the tree, which keeps n valid for the Next link below.
        n = TreeNode(*tree, index);
        rc = UnifyTypes(*tree, n->SetItem.Column, n->SetItem.Expr, nullptr);
        if (rc) return rc;
        return AnalyzeNode(tree, n->SetItem.Next, caseSensitive);
    case NODE_BOOLEAN:
        rc = AnalyzeNode(tree, n->Operator.Left, caseSensitive);
        if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Operator.Right, caseSensitive);
        if (rc) return rc;
        // A truth value is treated as a number.
        TreeNode(*tree, index)->ValueType = SQL_NUMERIC;
        return ERR_NONE;
    case NODE_COMPARISON:
    case NODE_ARITHMETIC: {
        rc = AnalyzeNode(tree, n->Operator.Left, caseSensitive);
        if (!rc) rc = AnalyzeNode(tree, TreeNode(*tree, index)->Operator.Right, caseSensitive);
        if (rc) return rc;
        n = TreeNode(*tree, index);
        int16_t common = 0;
        // For NAME = ? with a character column this gives the parameter type SQL_CHAR, and
        // AnalyzeRoot later allocates its text buffer.
        rc = UnifyTypes(*tree, n->Operator.Left, n->Operator.Right, &common);
        if (rc) return rc;
        if (n->Kind == NODE_ARITHMETIC) {
            n->ValueType = common;
            // Two character operands agree in type, yet arithmetic on them is still refused.
            return common == SQL_NUMERIC ? ERR_NONE : ERR_SEMANTIC;
        }
        bool like = n->Operator.Op == OP_LIKE || n->Operator.Op == OP_NOT_LIKE;
        if (like && common != SQL_CHAR) return ERR_SEMANTIC;
        // The result is a truth value, whatever type the operands share.
        n->ValueType = SQL_NUMERIC;
        return ERR_NONE;
    }
    case NODE_TABLE:
        return AnalyzeTable(tree, index);
    case NODE_COLUMN:
        return AnalyzeColumn(tree, index, caseSensitive);
    case NODE_STRING:
    case NODE_USER:
        n->ValueType = SQL_CHAR;
        return ERR_NONE;
    case NODE_NUMBER:
        n->ValueType = SQL_NUMERIC;
        return ERR_NONE;
    case NODE_PARAMETER:
    case NODE_NULL:
        // The type stays open until UnifyTypes meets the node beside a typed operand, column or
        // SET target.
        n->ValueType = 0;
        return ERR_NONE;
    default:
        return ERR_INTERNAL;
    }
}

// Static cursor: rows are gathered as the scan reaches them, each as the places of its tables in
// their read orders, and made current again by placing every table back on its record. The scan
// goes on only from the last gathered row, so the rows and their order are the scan's.
#include "sql/scroll.h"

#include <cstddef>

#include "convert/errors.h"
#include "platform/platform.h"
#include "sql/scan.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

const int64_t SCROLL_FIRST_CAPACITY = 256;

int32_t CountTables(ParseTree* tree, int32_t tableList) {
    if (TreeNode(tree, tableList)->Kind == NODE_TABLE) return 1;
    int32_t count = 0;
    for (int32_t item = tableList; item >= 0; item = TreeNode(tree, item)->List.Next) ++count;
    return count;
}

// Room for one more row in Places.
bool Grow(ScrollCursor* cursor) {
    if (cursor->RowCount < cursor->Capacity) return true;
    int64_t capacity = cursor->Capacity ? cursor->Capacity * 2 : SCROLL_FIRST_CAPACITY;
    uint64_t bytes = static_cast<uint64_t>(capacity) * static_cast<uint64_t>(cursor->TableCount) * sizeof(int32_t);
    if (bytes > SIZE_MAX) return false;
    void* block = PlatRealloc(cursor->Places, static_cast<size_t>(bytes));
    if (!block) return false;
    cursor->Places = static_cast<int32_t*>(block);
    cursor->Capacity = capacity;
    return true;
}

// Stands every table on its record of gathered row `row`. A record deleted since it was gathered
// is a failure: the row cannot be shown again.
int Place(ScrollCursor* cursor, int64_t row) {
    if (cursor->Current == row) return ERR_NONE;
    cursor->ScanHere = 0;
    cursor->Current = -1;
    const int32_t* places = cursor->Places + row * cursor->TableCount;
    for (int32_t t = 0; t < cursor->TableCount; ++t)
        if (TblFetchPlace(cursor->Tables[t], places[t]) != TBL_OK) return ERR_ISAM;
    cursor->Current = row;
    return ERR_NONE;
}

// Reads on until `wanted` rows are gathered or the scan ends.
int Gather(ScrollCursor* cursor, int64_t wanted) {
    while (cursor->RowCount < wanted && !cursor->Complete) {
        if (!cursor->ScanHere) {
            // The scan goes on from the last row it gave.
            int rc = Place(cursor, cursor->RowCount - 1);
            if (rc) return rc;
            cursor->ScanHere = 1;
        }
        if (!Grow(cursor)) return ERR_MEMORY;
        cursor->Current = -1;
        int rc = ScanNext(cursor->Tree, cursor->TableList, cursor->Condition);
        if (rc == ERR_NO_DATA) {
            cursor->Complete = 1;
            break;
        }
        if (rc) return rc;
        int32_t* places = cursor->Places + cursor->RowCount * cursor->TableCount;
        for (int32_t t = 0; t < cursor->TableCount; ++t) places[t] = TblCurrentPlace(cursor->Tables[t]);
        cursor->Current = cursor->RowCount++;
    }
    return ERR_NONE;
}

// Whether 1-based row `row` exists: 0 with *exists set, or an error code.
int RowExists(ScrollCursor* cursor, int64_t row, bool* exists) {
    int rc = Gather(cursor, row);
    *exists = row >= 1 && row <= cursor->RowCount;
    return rc;
}

// The rowset start of a move to 1-based row `row` (ABSOLUTE's rule), which may be negative
// (from the end) or 0.
int AbsoluteStart(ScrollCursor* cursor, int64_t row, int64_t rowsetSize, int64_t* start, bool* beforeStart) {
    if (row == 0) {
        *start = SCROLL_BEFORE_FIRST;
        return ERR_NONE;
    }
    if (row > 0) {
        bool exists = false;
        int rc = RowExists(cursor, row, &exists);
        *start = exists ? row : SCROLL_AFTER_LAST;
        return rc;
    }
    int64_t last = 0;
    int rc = ScrollRowCount(cursor, &last);
    if (rc) return rc;
    int64_t back = -row;
    if (back <= last) {
        *start = last - back + 1;
    } else if (back > rowsetSize) {
        *start = SCROLL_BEFORE_FIRST;
    } else {
        *start = 1;
        *beforeStart = true;
    }
    return ERR_NONE;
}

// The new rowset start for `move` from the current one.
int NewStart(ScrollCursor* cursor, int move, int64_t offset, int64_t rowsetSize, int64_t* start, bool* beforeStart) {
    const int64_t current = cursor->RowsetStart;
    switch (move) {
    case SCROLL_NEXT:
        if (current == SCROLL_BEFORE_FIRST) return AbsoluteStart(cursor, 1, rowsetSize, start, beforeStart);
        if (current == SCROLL_AFTER_LAST) {
            *start = SCROLL_AFTER_LAST;
            return ERR_NONE;
        }
        return AbsoluteStart(cursor, current + cursor->RowsetSize, rowsetSize, start, beforeStart);
    case SCROLL_FIRST:
        return AbsoluteStart(cursor, 1, rowsetSize, start, beforeStart);
    case SCROLL_LAST: {
        int64_t last = 0;
        int rc = ScrollRowCount(cursor, &last);
        if (rc) return rc;
        *start = last == 0 ? SCROLL_AFTER_LAST : last > rowsetSize ? last - rowsetSize + 1 : 1;
        return ERR_NONE;
    }
    case SCROLL_PRIOR:
        if (current == SCROLL_BEFORE_FIRST || current == 1) {
            *start = SCROLL_BEFORE_FIRST;
            return ERR_NONE;
        }
        if (current == SCROLL_AFTER_LAST) {
            int64_t last = 0;
            int rc = ScrollRowCount(cursor, &last);
            if (rc) return rc;
            if (last == 0) {
                *start = SCROLL_BEFORE_FIRST;
            } else if (last < rowsetSize) {
                *start = 1;
                *beforeStart = true;
            } else {
                *start = last - rowsetSize + 1;
            }
            return ERR_NONE;
        }
        if (current <= rowsetSize) {
            *start = 1;
            *beforeStart = true;
        } else {
            *start = current - rowsetSize;
        }
        return ERR_NONE;
    case SCROLL_RELATIVE:
        if ((current == SCROLL_BEFORE_FIRST && offset > 0) || (current == SCROLL_AFTER_LAST && offset < 0))
            return AbsoluteStart(cursor, offset, rowsetSize, start, beforeStart);
        if (current == SCROLL_BEFORE_FIRST || current == SCROLL_AFTER_LAST) {
            *start = current;
            return ERR_NONE;
        }
        if (current + offset < 1) {
            // Back past the first row: the first rowset when the move is no longer than a rowset.
            bool withinRowset = current > 1 && -offset <= rowsetSize;
            *start = withinRowset ? 1 : SCROLL_BEFORE_FIRST;
            *beforeStart = withinRowset;
            return ERR_NONE;
        }
        return AbsoluteStart(cursor, current + offset, rowsetSize, start, beforeStart);
    case SCROLL_ABSOLUTE:
        return AbsoluteStart(cursor, offset, rowsetSize, start, beforeStart);
    default:
        return ERR_NOT_CAPABLE;
    }
}

}  // namespace

int ScrollOpen(ParseTree* tree, ScrollCursor** cursor) {
    *cursor = nullptr;
    if (!tree || tree->Root.Root.StatementNode < 0) return ERR_INTERNAL;
    const ParseNode* select = TreeNode(tree, tree->Root.Root.StatementNode);
    if (select->Kind != NODE_SELECT || select->Select.TableList < 0) return ERR_INTERNAL;
    int32_t tableList = select->Select.TableList;
    int32_t count = CountTables(tree, tableList);
    ScrollCursor* c =
        static_cast<ScrollCursor*>(PlatAlloc(sizeof(ScrollCursor) + static_cast<size_t>(count) * sizeof(TableCursor*)));
    if (!c) return ERR_MEMORY;
    c->Tree = tree;
    c->TableList = tableList;
    c->Condition = select->Select.Where;
    c->TableCount = count;
    c->Tables = reinterpret_cast<TableCursor**>(c + 1);
    c->Places = nullptr;
    c->Capacity = 0;
    c->RowCount = 0;
    c->Complete = 0;
    c->ScanHere = 1;
    c->Current = -1;
    c->RowsetStart = SCROLL_BEFORE_FIRST;
    c->RowsetSize = 1;
    if (TreeNode(tree, tableList)->Kind == NODE_TABLE) {
        c->Tables[0] = TreeNode(tree, tableList)->Table.Table;
    } else {
        int32_t t = 0;
        for (int32_t item = tableList; item >= 0; item = TreeNode(tree, item)->List.Next)
            c->Tables[t++] = TreeNode(tree, TreeNode(tree, item)->List.Item)->Table.Table;
    }
    for (int32_t t = 0; t < count; ++t) {
        if (!c->Tables[t]) {
            PlatFree(c);
            return ERR_INTERNAL;
        }
    }
    *cursor = c;
    return ERR_NONE;
}

void ScrollClose(ScrollCursor* cursor) {
    if (!cursor) return;
    PlatFree(cursor->Places);
    PlatFree(cursor);
}

int ScrollMoveTo(ScrollCursor* cursor, int64_t row) {
    if (row < 0) return ERR_NO_DATA;
    int rc = Gather(cursor, row + 1);
    if (rc) return rc;
    if (row >= cursor->RowCount) return ERR_NO_DATA;
    return Place(cursor, row);
}

int ScrollRowCount(ScrollCursor* cursor, int64_t* count) {
    int rc = Gather(cursor, INT64_MAX);
    *count = cursor->RowCount;
    return rc;
}

int ScrollMoveRowset(ScrollCursor* cursor, int move, int64_t offset, int64_t rowsetSize, bool* beforeStart) {
    *beforeStart = false;
    if (rowsetSize < 1) rowsetSize = 1;
    int64_t start = SCROLL_BEFORE_FIRST;
    int rc = NewStart(cursor, move, offset, rowsetSize, &start, beforeStart);
    if (rc) {
        *beforeStart = false;
        return rc;
    }
    // A start that names a row past the end stands after the last row.
    if (start >= 1) {
        bool exists = false;
        rc = RowExists(cursor, start, &exists);
        if (rc) return rc;
        if (!exists) start = SCROLL_AFTER_LAST;
    }
    cursor->RowsetStart = start;
    cursor->RowsetSize = rowsetSize;
    if (start < 1) {
        *beforeStart = false;
        return ERR_NO_DATA;
    }
    return ERR_NONE;
}

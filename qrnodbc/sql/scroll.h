// Static cursor over a SELECT result: the places of every row's tables, gathered as the scan
// reaches them, so that any row can be made current again, and the rowset moves of a scrollable
// cursor over them.
#ifndef QRN_SQL_SCROLL_H
#define QRN_SQL_SCROLL_H

#include <cstdint>

struct ParseTree;
struct TableCursor;

// RowsetStart values besides a row number (1-based).
const int64_t SCROLL_BEFORE_FIRST = 0;
const int64_t SCROLL_AFTER_LAST = -1;

// Rowset moves (the SQL_FETCH_* codes).
enum {
    SCROLL_NEXT = 1,
    SCROLL_FIRST = 2,
    SCROLL_LAST = 3,
    SCROLL_PRIOR = 4,
    SCROLL_ABSOLUTE = 5,
    SCROLL_RELATIVE = 6
};

// One block: this record and the table array behind it; Places is a block of its own.
struct ScrollCursor {
    ParseTree* Tree;
    int32_t TableList;     // the SELECT's FROM list (or single table) and condition
    int32_t Condition;
    int32_t TableCount;
    TableCursor** Tables;  // the FROM list's tables in list order
    int32_t* Places;       // row r's table t at Places[r * TableCount + t] (TblCurrentPlace)
    int64_t Capacity;      // rows Places holds room for
    int64_t RowCount;      // rows gathered so far
    int32_t Complete;      // 1 once the scan has reported its end: RowCount is the result's size
    int32_t ScanHere;      // 1 while the tables stand where the scan left them
    int64_t Current;       // the gathered row (0-based) the tables stand on, -1 = none
    int64_t RowsetStart;   // first row (1-based) of the current rowset, or a SCROLL_* state
    int64_t RowsetSize;    // rows the last move asked for: NEXT goes on after them
};

// A cursor over the executed SELECT of `tree`, whose scan stands before its first row (as
// ExecuteTree leaves it); it must not be moved but through the cursor. An error code.
int ScrollOpen(ParseTree* tree, ScrollCursor** cursor);
// Releases the cursor (not the tree). Null is ignored.
void ScrollClose(ScrollCursor* cursor);

// Makes row `row` (0-based) of the result current: its tables stand on its records. ERR_NO_DATA
// when the result has no such row; another error code when a table or the condition fails.
int ScrollMoveTo(ScrollCursor* cursor, int64_t row);

// The number of rows of the result, reading the rest of it when needed. An error code.
int ScrollRowCount(ScrollCursor* cursor, int64_t* count);

// Moves the rowset of `rowsetSize` rows as a scrollable cursor does for `move` and `offset`,
// from RowsetStart, and sets RowsetStart and RowsetSize. ERR_NONE when the new rowset starts on a row;
// *beforeStart is then set when the move asked for rows before the first, which the rowset
// starting at row 1 stands for. ERR_NO_DATA when it stands before the first or after the last
// row. Another error code on failure, leaving RowsetStart as it was.
int ScrollMoveRowset(ScrollCursor* cursor, int move, int64_t offset, int64_t rowsetSize, bool* beforeStart);

#endif

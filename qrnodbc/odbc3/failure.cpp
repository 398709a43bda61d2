// ODBC 3's finer states for a statement the driver refused as an ISAM or semantic error: a table
// another connection held past the lock timeout (HYT00), a table that does not exist (42S02), one
// whose files cannot be used (HY000), or a column that none of its tables has (42S22). The text is
// parsed again and its names looked up; nothing of it runs.
#include <cstdio>

#include "odbc3/odbc3.h"
#include "platform/platform.h"
#include "sql/parser.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

// true when the directory holds a table of this name (the enumeration matches a pattern, so each
// name it gives is compared as well).
bool TableExists(DatabaseInfo* database, const char* name) {
    int16_t length = 0;
    while (name[length] != '\0' && length < 63) ++length;
    TableEnumInfo* tables = TblBeginEnum(database, name, length);
    if (tables == nullptr) return true;  // cannot tell: keep the driver's answer
    char found[TBL_MAX_PATH];
    bool exists = false;
    while (!exists && TblNextTable(tables, found) != 0) exists = PlatCompareNoCase(found, name) == 0;
    TblEndEnum(tables);
    return exists;
}

bool HasColumn(TableCursor* const* tables, int tableCount, const char* name) {
    for (int t = 0; t < tableCount; ++t)
        for (uint16_t c = 0; c < tables[t]->NumColumns; ++c)
            if (PlatCompareNoCase(tables[t]->Columns[c].ColumnName, name) == 0) return true;
    return false;
}

enum { TABLES_CHECKED_MAX = 16 };

int Refine(Statement* stmt, DatabaseInfo* database, ParseTree* tree, int code) {
    int32_t last = tree->Root.Root.LastNode;
    if (code == ERR_ISAM) {
        for (int32_t i = 1; i <= last; ++i) {
            ParseNode* n = TreeNode(tree, i);
            if (n->Kind == NODE_TABLE && !TableExists(database, TreeText(tree, n->Table.TableName)))
                return ERR3_NO_TABLE;
        }
        if (database->Refusal[0] != '\0') {
            std::snprintf(stmt->ErrorDetail, sizeof stmt->ErrorDetail, "a table's files cannot be used: %s",
                          database->Refusal);
            return ERR3_DAMAGED;
        }
        return code;
    }
    // A semantic error: is a column named that none of the statement's tables has? The tables are
    // looked at without waiting: one that another connection holds by now leaves the answer as it is.
    int32_t lockTimeout = database->LockTimeout;
    database->LockTimeout = 0;
    TableCursor* tables[TABLES_CHECKED_MAX];
    int tableCount = 0;
    bool complete = true;
    for (int32_t i = 1; i <= last; ++i) {
        ParseNode* n = TreeNode(tree, i);
        if (n->Kind != NODE_TABLE) continue;
        TableCursor* table = tableCount < TABLES_CHECKED_MAX
                                 ? TblOpenTable(database, TreeText(tree, n->Table.TableName), 1)
                                 : nullptr;
        if (table == nullptr) complete = false;
        else tables[tableCount++] = table;
    }
    int refined = code;
    for (int32_t i = 1; complete && tableCount > 0 && i <= last; ++i) {
        ParseNode* n = TreeNode(tree, i);
        if (n->Kind == NODE_COLUMN && !HasColumn(tables, tableCount, TreeText(tree, n->Column.ColumnName))) {
            refined = ERR3_NO_COLUMN;
            break;
        }
    }
    for (int t = 0; t < tableCount; ++t) TblCloseTable(tables[t]);
    database->LockTimeout = lockTimeout;
    return refined;
}

}  // namespace

void Odbc3BeginOpens(Statement* stmt) {
    DatabaseInfo* database = stmt->Connection->Database;
    if (database == nullptr) return;
    SQLULEN seconds = stmt->Attributes.QueryTimeout;
    database->LockWaitLimit = seconds == 0 ? 0 : seconds >= SQLULEN(INT32_MAX / 1000) ? INT32_MAX : int32_t(seconds * 1000);
    database->LockTimedOut = 0;
    database->Refusal[0] = '\0';
}

SQLRETURN Odbc3RefineFailure(Statement* stmt, const char* text, SQLLEN length, SQLRETURN rc) {
    DatabaseInfo* database = stmt->Connection->Database;
    if (database != nullptr) database->LockWaitLimit = 0;
    if (rc != SQL_ERROR || (stmt->ErrorCode != ERR_ISAM && stmt->ErrorCode != ERR_SEMANTIC)) return rc;
    if (database == nullptr) return rc;
    if (stmt->ErrorCode == ERR_ISAM && database->LockTimedOut) {
        std::snprintf(stmt->ErrorDetail, sizeof stmt->ErrorDetail, "table %s is held by another connection",
                      database->LockedTable);
        stmt->ErrorCode = ERR3_TIMEOUT;
        return rc;
    }
    if (text == nullptr) return rc;
    ParseTree* tree = nullptr;
    if (ParseStatement(database, text, static_cast<int32_t>(length), &tree) != ERR_NONE || tree == nullptr) return rc;
    stmt->ErrorCode = static_cast<int16_t>(Refine(stmt, database, tree, stmt->ErrorCode));
    TreeFree(tree);
    return rc;
}

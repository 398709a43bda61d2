// The driver's fixed SQLGetInfo answers: strings, 16-bit and 32-bit numbers, and the unanswered ranges.
#include "info/getinfo.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// Information type of the driver's own 32-bit answer 0 in the range otherwise out of range.
enum { INFO_PRIVATE_TYPE = 65003 };

InfoAnswer Text(const char* text) { return InfoAnswer{INFO_TEXT, INFO_FIXED, text, 0}; }
InfoAnswer Small(uint32_t number) { return InfoAnswer{INFO_SMALL, INFO_FIXED, nullptr, number}; }
InfoAnswer Integer(uint32_t number) { return InfoAnswer{INFO_INTEGER, INFO_FIXED, nullptr, number}; }
InfoAnswer FromText(int source) { return InfoAnswer{INFO_TEXT, source, nullptr, 0}; }
InfoAnswer FromSmall(int source) { return InfoAnswer{INFO_SMALL, source, nullptr, 0}; }
InfoAnswer Unanswered(int form) { return InfoAnswer{form, INFO_FIXED, nullptr, 0}; }

}  // namespace

InfoAnswer InfoAnswerOf(uint16_t infoType) {
    switch (infoType) {
        case SQL_DATA_SOURCE_NAME: return FromText(INFO_DATA_SOURCE_NAME);
        case SQL_DRIVER_NAME: return FromText(INFO_DRIVER_NAME);
        case SQL_DRIVER_VER: return Text("02.10.0000");
        case SQL_DRIVER_ODBC_VER: return Text("02.10");
        case SQL_DATABASE_NAME: return FromText(INFO_DATABASE_NAME);
        case SQL_DBMS_NAME: return FromText(INFO_DBMS_NAME);
        case SQL_DBMS_VER: return FromText(INFO_DBMS_VERSION);
        case SQL_USER_NAME: return FromText(INFO_USER_NAME);
        case SQL_IDENTIFIER_QUOTE_CHAR: return Text("\"");
        case SQL_TABLE_TERM: return Text("table");

        case SQL_ACCESSIBLE_TABLES:
        case SQL_ACCESSIBLE_PROCEDURES:
        case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
            return Text("Y");

        case SQL_ROW_UPDATES:
        case SQL_PROCEDURES:
        case SQL_DATA_SOURCE_READ_ONLY:
        case SQL_EXPRESSIONS_IN_ORDERBY:
        case SQL_MULT_RESULT_SETS:
        case SQL_MULTIPLE_ACTIVE_TXN:
        case SQL_OUTER_JOINS:
        case SQL_ODBC_SQL_OPT_IEF:
        case SQL_COLUMN_ALIAS:
        case SQL_ORDER_BY_COLUMNS_IN_SELECT:
        case SQL_NEED_LONG_DATA_LEN:
        case SQL_LIKE_ESCAPE_CLAUSE:
            return Text("N");

        case SQL_SERVER_NAME:
        case SQL_SEARCH_PATTERN_ESCAPE:
        case SQL_OWNER_TERM:
        case SQL_PROCEDURE_TERM:
        case SQL_QUALIFIER_NAME_SEPARATOR:
        case SQL_QUALIFIER_TERM:
        case SQL_KEYWORDS:
        case SQL_SPECIAL_CHARACTERS:
            return Text("");

        // No limit.
        case SQL_ACTIVE_CONNECTIONS:
        case SQL_ACTIVE_STATEMENTS:
        case SQL_MAX_OWNER_NAME_LEN:
        case SQL_MAX_PROCEDURE_NAME_LEN:
        case SQL_MAX_QUALIFIER_NAME_LEN:
        case SQL_MAX_COLUMNS_IN_GROUP_BY:
        case SQL_MAX_COLUMNS_IN_INDEX:
        case SQL_MAX_COLUMNS_IN_SELECT:
        case SQL_MAX_COLUMNS_IN_TABLE:
        case SQL_MAX_TABLES_IN_SELECT:
        // Minimum SQL, no transactions, nullable columns only, no GROUP BY.
        case SQL_ODBC_SQL_CONFORMANCE:
        case SQL_TXN_CAPABLE:
        case SQL_NON_NULLABLE_COLUMNS:
        case SQL_GROUP_BY:
            return Small(0);

        case SQL_ODBC_API_CONFORMANCE:      // level 1
        case SQL_ODBC_SAG_CLI_CONFORMANCE:  // compliant
        case SQL_CONCAT_NULL_BEHAVIOR:      // non-NULL
        case SQL_CURSOR_COMMIT_BEHAVIOR:    // close
        case SQL_CURSOR_ROLLBACK_BEHAVIOR:  // close
        case SQL_FILE_USAGE:                // a file is a table
        case SQL_NULL_COLLATION:            // NULLs sort low
        case SQL_MAX_COLUMNS_IN_ORDER_BY:   // one column
        case SQL_QUALIFIER_LOCATION:        // at the start
            return Small(1);

        case SQL_CORRELATION_NAME: return Small(SQL_CN_ANY);
        case SQL_IDENTIFIER_CASE:
        case SQL_QUOTED_IDENTIFIER_CASE:
            return FromSmall(INFO_IDENTIFIER_CASE);
        case SQL_MAX_COLUMN_NAME_LEN: return FromSmall(INFO_MAX_COLUMN_NAME);
        case SQL_MAX_TABLE_NAME_LEN: return FromSmall(INFO_MAX_TABLE_NAME);
        case SQL_MAX_CURSOR_NAME_LEN: return Small(19);
        case SQL_MAX_USER_NAME_LEN: return Small(63);

        // Forward-only: SQLExtendedFetch fetches the next row and nothing else.
        case SQL_FETCH_DIRECTION: return Integer(SQL_FD_FETCH_NEXT);
        case SQL_SCROLL_OPTIONS: return Integer(SQL_SO_FORWARD_ONLY);
        case SQL_GETDATA_EXTENSIONS: return Integer(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND);
        case SQL_MAX_CHAR_LITERAL_LEN: return Integer(255);

        case SQL_DRIVER_HDBC:
        case SQL_DRIVER_HENV:
        case SQL_DRIVER_HSTMT:
        case SQL_ODBC_VER:
        case SQL_DRIVER_HLIB:
            return Unanswered(INFO_NOT_SUPPORTED);

        case INFO_PRIVATE_TYPE:
            return Integer(0);

        default:
            break;
    }
    // What is left below 115 is a mask or a limit of 0: isolation, scroll concurrency, conversion
    // and function masks (48 to 72), lock types, positioned operations, bookmarks, sensitivity,
    // ALTER TABLE, owner and qualifier usage, subqueries, UNION, the index, row and
    // statement sizes, date intervals and the binary literal length.
    if (infoType < 115) return Integer(0);
    if (infoType < 1000) return Unanswered(INFO_NOT_SUPPORTED);
    return Unanswered(INFO_OUT_OF_RANGE);
}

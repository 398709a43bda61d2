// The connection and statement options: the driver's fixed behaviour, offered as the only value a set call accepts.
#include "info/options.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// Option numbers from this value up are outside the option range.
enum { OPTION_LIMIT = 1000 };

const OptionRule NOT_CAPABLE = {OPTION_NOT_CAPABLE, 0};

OptionRule Only(uint32_t value) { return OptionRule{OPTION_ONLY, value}; }
OptionRule Answer(uint32_t value) { return OptionRule{OPTION_NUMBER, value}; }

// Statement options that are fixed at 0: no timeout, no row limit, escape scanning on, no length
// limit, synchronous, no bookmarks. A connection accepts them as defaults for its statements.
bool IsZeroStatementOption(uint16_t option) {
    switch (option) {
        case SQL_QUERY_TIMEOUT:
        case SQL_MAX_ROWS:
        case SQL_NOSCAN:
        case SQL_MAX_LENGTH:
        case SQL_ASYNC_ENABLE:
        case SQL_USE_BOOKMARKS:
            return true;
        default:
            return false;
    }
}

// Statement options whose one accepted value is the driver's fixed cursor: column-wise binding,
// forward-only, read-only, no keyset, one row per fetch, data retrieved.
bool FixedStatementValue(uint16_t option, uint32_t* value) {
    switch (option) {
        case SQL_BIND_TYPE: *value = SQL_BIND_BY_COLUMN; return true;
        case SQL_CURSOR_TYPE: *value = SQL_CURSOR_FORWARD_ONLY; return true;
        case SQL_CONCURRENCY: *value = SQL_CONCUR_READ_ONLY; return true;
        case SQL_KEYSET_SIZE: *value = 0; return true;
        case SQL_ROWSET_SIZE: *value = 1; return true;
        case SQL_RETRIEVE_DATA: *value = SQL_RD_ON; return true;
        default: return false;
    }
}

OptionRule ConnectRule(bool set, uint16_t option) {
    uint32_t fixed = 0;
    if (IsZeroStatementOption(option)) return set ? Only(0) : NOT_CAPABLE;
    // A connection takes statement options as defaults for its statements.
    if (FixedStatementValue(option, &fixed)) return set ? Only(fixed) : NOT_CAPABLE;
    switch (option) {
        case SQL_ACCESS_MODE: return set ? OptionRule{OPTION_ANY, 0} : Answer(SQL_MODE_READ_WRITE);
        case SQL_AUTOCOMMIT: return set ? Only(SQL_AUTOCOMMIT_ON) : Answer(SQL_AUTOCOMMIT_ON);
        case SQL_LOGIN_TIMEOUT:
        case SQL_OPT_TRACE:
        case SQL_ODBC_CURSORS:
            return set ? Only(0) : Answer(0);
        case SQL_TRANSLATE_DLL: return set ? Only(0) : OptionRule{OPTION_TEXT, 0};  // only a null name
        case SQL_OPT_TRACEFILE:
        case SQL_CURRENT_QUALIFIER:
            return set ? NOT_CAPABLE : OptionRule{OPTION_TEXT, 0};
        case SQL_TRANSLATE_OPTION: return set ? NOT_CAPABLE : Answer(0);
        default: return NOT_CAPABLE;
    }
}

OptionRule StatementRule(bool set, uint16_t option) {
    uint32_t fixed = 0;
    if (IsZeroStatementOption(option)) return set ? Only(0) : Answer(0);
    if (FixedStatementValue(option, &fixed)) return set ? Only(fixed) : Answer(fixed);
    if (option == SQL_ROW_NUMBER && !set) return Answer(0);
    return NOT_CAPABLE;
}

}  // namespace

OptionRule OptionRuleOf(int call, uint16_t option) {
    if (option >= OPTION_LIMIT) return OptionRule{OPTION_OUT_OF_RANGE, 0};
    switch (call) {
        case OPTION_SET_CONNECT: return ConnectRule(true, option);
        case OPTION_GET_CONNECT: return ConnectRule(false, option);
        case OPTION_SET_STMT: return StatementRule(true, option);
        default: return StatementRule(false, option);
    }
}

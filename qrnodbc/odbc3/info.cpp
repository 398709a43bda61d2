// SQLGetInfoW and SQLGetFunctions of the ODBC 3 library: the ODBC 3 information types answered
// here, the others as the driver answers them, text in UTF-16.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "info/getinfo.h"
#include "odbc3/catalog.h"
#include "odbc3/odbc3.h"
#include "table/table.h"

namespace {

// A fixed text, not looked up from the loaded module: if the library is built under another name,
// this has to follow.
const char* const DRIVER_FILE_NAME = "libqrnodbcw.so";

// The functions this library exports, by SQL_API_* number.
const SQLUSMALLINT FUNCTIONS[] = {
    SQL_API_SQLALLOCHANDLE, SQL_API_SQLBINDCOL, SQL_API_SQLBINDPARAMETER, SQL_API_SQLCANCEL,
    SQL_API_SQLCLOSECURSOR, SQL_API_SQLCOLATTRIBUTE, SQL_API_SQLCOLUMNS, SQL_API_SQLCONNECT,
    SQL_API_SQLDESCRIBECOL, SQL_API_SQLDESCRIBEPARAM, SQL_API_SQLDISCONNECT, SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLENDTRAN, SQL_API_SQLERROR, SQL_API_SQLEXECDIRECT, SQL_API_SQLEXECUTE, SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLFETCH, SQL_API_SQLFETCHSCROLL, SQL_API_SQLFREEHANDLE, SQL_API_SQLFREESTMT,
    SQL_API_SQLGETCONNECTATTR, SQL_API_SQLGETCURSORNAME, SQL_API_SQLGETDATA, SQL_API_SQLGETDESCFIELD,
    SQL_API_SQLGETDESCREC, SQL_API_SQLGETDIAGFIELD, SQL_API_SQLGETDIAGREC, SQL_API_SQLGETENVATTR,
    SQL_API_SQLGETFUNCTIONS, SQL_API_SQLGETINFO, SQL_API_SQLGETSTMTATTR, SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS, SQL_API_SQLNATIVESQL, SQL_API_SQLNUMPARAMS, SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLPARAMDATA, SQL_API_SQLPREPARE, SQL_API_SQLPRIMARYKEYS, SQL_API_SQLPUTDATA, SQL_API_SQLROWCOUNT,
    SQL_API_SQLSETCONNECTATTR, SQL_API_SQLSETCURSORNAME, SQL_API_SQLSETDESCFIELD, SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETSTMTATTR, SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLSTATISTICS, SQL_API_SQLTABLES,
};

// A plain search, so the list needs no order. SQLGetFunctions knows only what is listed: a newly
// exported function is reported as unsupported until its number is added.
bool Exported(SQLUSMALLINT function) {
    return std::find(std::begin(FUNCTIONS), std::end(FUNCTIONS), function) != std::end(FUNCTIONS);
}

// An answer of this library: text, or a 16- or 32-bit number.
struct Answer3 {
    int Form;  // INFO_TEXT, INFO_SMALL, INFO_INTEGER; 0 = the driver's answer
    // Set only for INFO_TEXT and null otherwise. It points to constant text, so nobody frees it.
    const char* Text;
    // Holds both widths of number; ReturnNumber narrows it for INFO_SMALL.
    SQLUINTEGER Number;
};

Answer3 Text(const char* text) { return Answer3{INFO_TEXT, text, 0}; }
// The choice between Small and Integer decides how many bytes reach the application's buffer, 2 or
// 4. It must match the type ODBC gives the information type: too wide overruns a 16-bit variable,
// too narrow leaves half of a 32-bit one unset.
Answer3 Small(SQLUINTEGER n) { return Answer3{INFO_SMALL, nullptr, n}; }
Answer3 Integer(SQLUINTEGER n) { return Answer3{INFO_INTEGER, nullptr, n}; }

// Asked before the driver, so an entry here overrides whatever the driver would say for the same
// type.
Answer3 AnswerOf(SQLUSMALLINT infoType) {
    switch (infoType) {
        case SQL_DRIVER_NAME: return Text(DRIVER_FILE_NAME);
        case SQL_DRIVER_ODBC_VER: return Text("03.80");
        case SQL_DRIVER_VER: return Text("03.80.0000");
        case SQL_MAX_COLUMN_NAME_LEN:
            // Catalog results have column names of their own, which may be longer than a table's
            // may be. With a table limit of 10 and a longest catalog name of 17, the answer would
            // be 17, so buffers sized by it hold either kind.
            return Small(SQLUINTEGER(std::max(TblMaxColumnNameLength(), Odbc3LongestCatalogName())));
        case SQL_MAX_IDENTIFIER_LEN:
            return Small(SQLUINTEGER(std::max(TblMaxTableNameLength(), Odbc3LongestCatalogName())));
        case SQL_DESCRIBE_PARAMETER: return Text("Y");
        case SQL_CATALOG_NAME: return Text("N");
        case SQL_CATALOG_LOCATION: return Small(0);  // no catalogs
        case SQL_COLLATION_SEQ: return Text("");
        case SQL_XOPEN_CLI_YEAR: return Text("1995");
        // An execution with an array of parameters gives one row count for the whole array, not
        // one for each set; the next answer says that statements producing results cannot be run
        // with such arrays.
        case SQL_PARAM_ARRAY_ROW_COUNTS: return Integer(SQL_PARC_NO_BATCH);
        case SQL_PARAM_ARRAY_SELECTS: return Integer(SQL_PAS_NO_SELECT);
        // Transactions of INSERT, UPDATE and DELETE; CREATE and DROP TABLE in one that has changed rows fail.
        case SQL_TXN_CAPABLE: return Small(SQL_TC_DML);
        case SQL_TXN_ISOLATION_OPTION:
        case SQL_DEFAULT_TXN_ISOLATION:
            // One value serves both questions: as a bitmask it lists the only level offered, as a
            // single value it names the default that SetConnectionDefaults stores.
            return Integer(SQL_TXN_SERIALIZABLE);
        // The end of a transaction closes the connection's cursors; prepared statements stay prepared.
        case SQL_CURSOR_COMMIT_BEHAVIOR:
        case SQL_CURSOR_ROLLBACK_BEHAVIOR:
            return Small(SQL_CB_CLOSE);
        case SQL_MULTIPLE_ACTIVE_TXN: return Text("Y");
        // SQL_GD_BLOCK is left out, so applications are not told that SQLGetData works on a rowset
        // of several rows.
        case SQL_GETDATA_EXTENSIONS: return Integer(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND);
        // Forward-only and static cursors, read-only.
        case SQL_SCROLL_OPTIONS: return Integer(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC);
        case SQL_FETCH_DIRECTION:
            // These six moves describe the static cursor; the forward-only attributes below admit
            // SQL_CA1_NEXT alone.
            return Integer(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR |
                           SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE);
        case SQL_SCROLL_CONCURRENCY: return Integer(SQL_SCCO_READ_ONLY);
        case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1: return Integer(SQL_CA1_NEXT);
        case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2: return Integer(SQL_CA2_READ_ONLY_CONCURRENCY);
        // In these masks ABSOLUTE also covers FIRST and LAST, and RELATIVE covers PRIOR, so three
        // bits state the same six moves as SQL_FETCH_DIRECTION.
        case SQL_STATIC_CURSOR_ATTRIBUTES1: return Integer(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE);
        case SQL_STATIC_CURSOR_ATTRIBUTES2: return Integer(SQL_CA2_READ_ONLY_CONCURRENCY);
        case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
        case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
        case SQL_KEYSET_CURSOR_ATTRIBUTES1:
        case SQL_KEYSET_CURSOR_ATTRIBUTES2:
            // No dynamic or keyset cursor is offered, in agreement with SQL_SCROLL_OPTIONS; adding
            // one means changing both places.
            return Integer(0);
        case SQL_CURSOR_SENSITIVITY: return Integer(SQL_UNSPECIFIED);
        case SQL_STATIC_SENSITIVITY: return Integer(0);
        case SQL_ODBC_INTERFACE_CONFORMANCE: return Integer(SQL_OIC_CORE);
        case SQL_SQL_CONFORMANCE: return Integer(SQL_SC_SQL92_ENTRY);
        case SQL_ASYNC_MODE: return Integer(SQL_AM_NONE);
        case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS: return Integer(0);
        case SQL_ASYNC_DBC_FUNCTIONS: return Integer(SQL_ASYNC_DBC_NOT_CAPABLE);
        case SQL_ASYNC_NOTIFICATION: return Integer(SQL_ASYNC_NOTIFICATION_NOT_CAPABLE);
        case SQL_DRIVER_AWARE_POOLING_SUPPORTED: return Integer(SQL_DRIVER_AWARE_POOLING_NOT_CAPABLE);
        case SQL_BATCH_ROW_COUNT:
        case SQL_BATCH_SUPPORT:
        case SQL_BOOKMARK_PERSISTENCE:
        case SQL_DTC_TRANSITION_COST:
        case SQL_AGGREGATE_FUNCTIONS:
        case SQL_ALTER_DOMAIN:
        case SQL_CREATE_ASSERTION:
        case SQL_CREATE_CHARACTER_SET:
        case SQL_CREATE_COLLATION:
        case SQL_CREATE_DOMAIN:
        case SQL_CREATE_SCHEMA:
        case SQL_CREATE_TRANSLATION:
        case SQL_CREATE_VIEW:
        case SQL_DROP_ASSERTION:
        case SQL_DROP_CHARACTER_SET:
        case SQL_DROP_COLLATION:
        case SQL_DROP_DOMAIN:
        case SQL_DROP_SCHEMA:
        case SQL_DROP_TRANSLATION:
        case SQL_DROP_VIEW:
        case SQL_DATETIME_LITERALS:
        case SQL_DDL_INDEX:
        case SQL_INDEX_KEYWORDS:
        case SQL_INFO_SCHEMA_VIEWS:
        case SQL_SQL92_DATETIME_FUNCTIONS:
        case SQL_SQL92_FOREIGN_KEY_DELETE_RULE:
        case SQL_SQL92_FOREIGN_KEY_UPDATE_RULE:
        case SQL_SQL92_GRANT:
        case SQL_SQL92_NUMERIC_VALUE_FUNCTIONS:
        case SQL_SQL92_PREDICATES:
        case SQL_SQL92_RELATIONAL_JOIN_OPERATORS:
        case SQL_SQL92_REVOKE:
        case SQL_SQL92_ROW_VALUE_CONSTRUCTOR:
        case SQL_SQL92_STRING_FUNCTIONS:
        case SQL_SQL92_VALUE_EXPRESSIONS:
        case SQL_STANDARD_CLI_CONFORMANCE:
        case SQL_OJ_CAPABILITIES:
        // Text of every kind reaches the application as UTF-16: applications look for these bits
        // to decide to use the wide C type.
        case SQL_CONVERT_CHAR:
        case SQL_CONVERT_VARCHAR:
        case SQL_CONVERT_LONGVARCHAR:
            return Integer(SQL_CVT_WCHAR | SQL_CVT_WVARCHAR | SQL_CVT_WLONGVARCHAR);
        case SQL_CONVERT_WCHAR:
        case SQL_CONVERT_WVARCHAR:
        case SQL_CONVERT_WLONGVARCHAR:
        case SQL_CONVERT_INTERVAL_DAY_TIME:
        case SQL_CONVERT_INTERVAL_YEAR_MONTH:
        case SQL_CONVERT_GUID:
            return Integer(0);
        case SQL_CREATE_TABLE: return Integer(SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT);
        case SQL_DROP_TABLE: return Integer(SQL_DT_DROP_TABLE);
        case SQL_INSERT_STATEMENT: return Integer(SQL_IS_INSERT_LITERALS);
        // For limits of this kind 0 means that there is no fixed limit or that it is not known,
        // not that none are allowed.
        case SQL_MAX_CONCURRENT_ACTIVITIES: return Small(0);
        case SQL_MAX_DRIVER_CONNECTIONS: return Small(0);
        case SQL_MAX_SCHEMA_NAME_LEN:
        case SQL_MAX_CATALOG_NAME_LEN:
            return Small(0);
        case SQL_ACTIVE_ENVIRONMENTS: return Small(0);
        // Form 0 sends SQLGetInfoW on to the driver. A type whose answer is simply zero therefore
        // needs its own Small(0) or Integer(0) above.
        default: return Answer3{0, nullptr, 0};
    }
}

// Takes no buffer length, since ODBC ignores it for numbers: the application must supply room for
// the full width. A null value or length is skipped, so either can be asked for alone.
SQLRETURN ReturnNumber(Connection* dbc, int form, SQLUINTEGER number, SQLPOINTER value, SQLSMALLINT* length) {
    if (form == INFO_SMALL) {
        // Narrowed by value before copying; taking the first two bytes of the 32-bit number would
        // pick the wrong half on a big-endian machine. The copy by memcpy makes no demand on the
        // buffer's alignment.
        SQLUSMALLINT small = static_cast<SQLUSMALLINT>(number);
        if (value != nullptr) std::memcpy(value, &small, sizeof small);
        if (length != nullptr) *length = sizeof small;
    } else {
        if (value != nullptr) std::memcpy(value, &number, sizeof number);
        if (length != nullptr) *length = sizeof number;
    }
    return Conn3Result(dbc, ERR_NONE);
}

SQLRETURN ReturnText(Connection* dbc, const char* text, SQLPOINTER value, SQLSMALLINT bufferLength,
                     SQLSMALLINT* length) {
    // A negative length is an error only when there is a buffer to fill; with a null value the
    // call just asks for the length.
    if (bufferLength < 0 && value != nullptr) return Conn3Result(dbc, ERR3_BUFFER_LENGTH);
    SQLLEN bytes = 0;
    // Lengths are in bytes while the text is UTF-16: "03.80" with its terminator needs a buffer of
    // 12 bytes, not 6. A cut text yields code 2, which becomes success with information.
    int code = ReturnWideBytes(value, bufferLength, &bytes, text);
    // The cast loses nothing for the texts passed here: the driver's text has at most 1023 bytes,
    // which make at most 1023 UTF-16 units or 2046 bytes.
    if (length != nullptr) *length = static_cast<SQLSMALLINT>(bytes);
    return Conn3Result(dbc, code);
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                              SQLSMALLINT BufferLength, SQLSMALLINT* StringLength) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    // This library's answer comes first; the driver is consulted only when there is none.
    Answer3 own = AnswerOf(InfoType);
    if (own.Form == INFO_TEXT) return ReturnText(dbc, own.Text, InfoValue, BufferLength, StringLength);
    if (own.Form != 0) return ReturnNumber(dbc, own.Form, own.Number, InfoValue, StringLength);
    // Only the form is needed from this lookup: it tells whether the driver's answer is narrow
    // text that must be converted or a number that can pass unchanged.
    InfoAnswer base = InfoAnswerOf(InfoType);
    switch (base.Form) {
        case INFO_TEXT: {
            // The driver writes narrow text, so it goes into a local buffer first and reaches the
            // application only as UTF-16.
            char text[1024];
            SQLSMALLINT textLength = 0;
            SQLRETURN rc = DrvGetInfo(dbc, InfoType, text, sizeof text, &textLength);
            // Anything but plain success, a cut text included, is passed back before the
            // application's buffer is touched.
            if (rc != SQL_SUCCESS) return rc;
            return ReturnText(dbc, text, InfoValue, BufferLength, StringLength);
        }
        case INFO_SMALL:
        case INFO_INTEGER:
            // Numbers need no conversion, so the driver writes straight into the application's
            // buffer.
            return DrvGetInfo(dbc, InfoType, InfoValue, BufferLength, StringLength);
        default:
            return Conn3Result(dbc, ERR_INFO_TYPE);
    }
}

// FunctionId decides how much memory Supported must have: a bitmap for the ODBC 3 request, 100
// elements for the ODBC 2 one, or a single element for one function.
SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT* Supported) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    if (Supported == nullptr) return Conn3Result(dbc, ERR3_NULL_POINTER);
    if (FunctionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
        // The bits below are only ever added, so the whole bitmap has to start at zero.
        std::memset(Supported, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
        // Each element holds 16 functions: the number divided by 16 picks the element and the
        // remainder the bit. SQL_API_SQLALLOCHANDLE, 1001, sets bit 9 of element 62, where the
        // SQL_FUNC_EXISTS macro looks for it.
        for (SQLUSMALLINT f : FUNCTIONS) Supported[f >> 4] |= static_cast<SQLUSMALLINT>(1 << (f & 0xF));
        return SQL_SUCCESS;
    }
    if (FunctionId == SQL_API_ALL_FUNCTIONS) {
        // The ODBC 2 form has one element for each number below 100, so functions numbered from
        // 1000 up, such as SQLAllocHandle, cannot appear in it; applications find those through
        // the bitmap or by asking for the single function.
        for (SQLUSMALLINT f = 0; f < 100; ++f) Supported[f] = Exported(f) ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    }
    *Supported = Exported(FunctionId) ? SQL_TRUE : SQL_FALSE;
    return SQL_SUCCESS;
}

}  // extern "C"

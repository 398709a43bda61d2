// Connecting a connection handle to a database directory: SQLConnect, SQLDriverConnect, SQLBrowseConnect, SQLDisconnect.
#include <cstring>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "platform/dialog.h"
#include "platform/installer.h"
#include "setup/setup.h"
#include "table/table.h"

namespace {

// Characters of each connection value, without the NUL.
enum {
    CONNECT_DSN_MAX = 32,         // SQLConnect cuts the name to this
    DRIVER_CONNECT_DSN_MAX = 35,  // SQLDriverConnect refuses a longer one
    DRIVER_VALUE_MAX = 255,
    DBQ_MAX = 127,
    UID_MAX = 63,
    PWD_MAX = 63,
    LOCK_TIMEOUT_MAX = 10,
    SORT_MEMORY_MAX = 10
};

// The values a connection string may carry.
struct ConnectValues {
    char Dsn[DRIVER_CONNECT_DSN_MAX + 1];
    char Driver[DRIVER_VALUE_MAX + 1];
    char Dbq[DBQ_MAX + 1];
    char Uid[UID_MAX + 1];
    char Pwd[PWD_MAX + 1];
    char LockTimeout[LOCK_TIMEOUT_MAX + 1];
    char SortMemory[SORT_MEMORY_MAX + 1];
};

// Clears a buffer that held a password before it goes out of scope.
void Wipe(void* block, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(block);
    while (size--) *p++ = 0;
}

void CopyCounted(char* out, const char* text, size_t length) {
    if (length) memcpy(out, text, length);
    out[length] = '\0';
}

bool InUse(const Connection* dbc) { return dbc->DataSourceName[0] != '\0' || dbc->Database != nullptr; }

// Reads the data source's directory; a stored path longer than DBQ_MAX is refused.
bool ReadDirectory(const char* dsn, char* dbq) {
    char buffer[DBQ_MAX + 2];
    PlatInstGetProfileString(dsn, "DBQ", ".", buffer, int(sizeof buffer));
    size_t length = strlen(buffer);
    if (length > DBQ_MAX) return false;
    memcpy(dbq, buffer, length + 1);
    return true;
}

// Splits "KEY=value;KEY=value" into the five slots. No quoting, no trimming;
// unknown keys are ignored. Returns 0 or error code 18 (a key without "=", an
// empty key, or a value longer than its slot).
int ParseConnectString(const char* text, size_t length, ConnectValues* values) {
    size_t pos = 0;
    while (pos < length) {
        size_t keyStart = pos;
        while (pos < length && text[pos] != '=') ++pos;
        if (pos >= length || pos == keyStart) return ERR_CONNECT_STRING;
        size_t keyLength = pos - keyStart;
        size_t valueStart = ++pos;
        while (pos < length && text[pos] != ';') ++pos;
        size_t valueLength = pos - valueStart;
        if (pos < length) ++pos;  // past the ";"

        const char* key = text + keyStart;
        char* slot = nullptr;
        size_t slotMax = 0;
        if (SetupKeyIs(key, keyLength, "DSN")) {
            slot = values->Dsn;
            slotMax = DRIVER_CONNECT_DSN_MAX;
        } else if (SetupKeyIs(key, keyLength, "DRIVER")) {
            slot = values->Driver;
            slotMax = DRIVER_VALUE_MAX;
        } else if (SetupKeyIs(key, keyLength, "DBQ")) {
            slot = values->Dbq;
            slotMax = DBQ_MAX;
        } else if (SetupKeyIs(key, keyLength, "UID")) {
            slot = values->Uid;
            slotMax = UID_MAX;
        } else if (SetupKeyIs(key, keyLength, "PWD")) {
            slot = values->Pwd;
            slotMax = PWD_MAX;
        } else if (SetupKeyIs(key, keyLength, "LOCKTIMEOUT")) {
            slot = values->LockTimeout;
            slotMax = LOCK_TIMEOUT_MAX;
        } else if (SetupKeyIs(key, keyLength, "SORTMEMORY")) {
            slot = values->SortMemory;
            slotMax = SORT_MEMORY_MAX;
        }
        if (!slot) continue;
        if (valueLength > slotMax) return ERR_CONNECT_STRING;
        CopyCounted(slot, text + valueStart, valueLength);
    }
    return ERR_NONE;
}

// A number the connection string gives for `key`, else the data source's entry: digits only, at
// most `maxDigits` of them; -1 when neither gives one (the library's default applies then).
int64_t NumberOf(const char* given, const char* dsn, const char* key, int maxDigits) {
    char stored[32];
    const char* text = given;
    if (text[0] == '\0' && dsn[0] != '\0') {
        PlatInstGetProfileString(dsn, key, "", stored, maxDigits + 2);
        text = stored;
    }
    int64_t value = 0;
    int digits = 0;
    for (; text[digits] >= '0' && text[digits] <= '9' && digits <= maxDigits; ++digits)
        value = value * 10 + (text[digits] - '0');
    if (digits == 0 || text[digits] != '\0') return -1;
    return value;
}

// The wait for a table another connection holds: the connection string's LockTimeout, else the
// data source's; milliseconds, -1 when neither gives a number (the library's default applies).
int32_t LockTimeoutOf(const char* given, const char* dsn) {
    int64_t value = NumberOf(given, dsn, "LockTimeout", LOCK_TIMEOUT_MAX);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// The memory an ORDER BY keeps its keys in before it spills runs to temporary files: the
// connection string's SortMemory, else the data source's, in MB; bytes, 0 (the sort's default,
// 64 MB) when neither gives a number above 0.
int64_t SortMemoryOf(const char* given, const char* dsn) {
    int64_t megabytes = NumberOf(given, dsn, "SortMemory", SORT_MEMORY_MAX);
    return megabytes > 0 ? megabytes << 20 : 0;
}

void Append(char* out, size_t outSize, const char* text) {
    size_t used = strlen(out);
    size_t n = strlen(text);
    if (n > outSize - 1 - used) n = outSize - 1 - used;
    memcpy(out + used, text, n);
    out[used + n] = '\0';
}

void AppendPair(char* out, size_t outSize, const char* key, const char* value) {
    if (out[0] != '\0') Append(out, outSize, ";");
    Append(out, outSize, key);
    Append(out, outSize, "=");
    Append(out, outSize, value);
}

}  // namespace

SQLRETURN DrvConnect(SQLHDBC hdbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN, SQLCHAR* szUID, SQLSMALLINT cbUID,
                             SQLCHAR* szAuthStr, SQLSMALLINT cbAuthStr) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    Connection* dbc = static_cast<Connection*>(hdbc);
    dbc->ErrorCode = ERR_NONE;
    // A connection that holds a database is in use, even when its name is empty.
    if (InUse(dbc)) return ConnResult(dbc, ERR_CONNECTION_IN_USE);

    const char* dsnText = reinterpret_cast<const char*>(szDSN);
    char dsn[CONNECT_DSN_MAX + 1];
    CopyCounted(dsn, dsnText, size_t(EffectiveLength(dsnText, cbDSN, CONNECT_DSN_MAX)));

    char uid[UID_MAX + 1];
    const char* uidText = reinterpret_cast<const char*>(szUID);
    CopyCounted(uid, uidText, size_t(EffectiveLength(uidText, cbUID, UID_MAX)));
    if (uid[0] == '\0') PlatInstGetProfileString(dsn, "UID", "", uid, int(sizeof uid));

    char pwd[PWD_MAX + 1];
    const char* pwdText = reinterpret_cast<const char*>(szAuthStr);
    CopyCounted(pwd, pwdText, size_t(EffectiveLength(pwdText, cbAuthStr, PWD_MAX)));
    if (pwd[0] == '\0') PlatInstGetProfileString(dsn, "PWD", "", pwd, int(sizeof pwd));

    char dbq[DBQ_MAX + 1];
    int code = ERR_NONE;
    if (!ReadDirectory(dsn, dbq)) {
        code = ERR_UNABLE_TO_CONNECT;
    } else {
        memcpy(dbc->DataSourceName, dsn, sizeof dsn);
        dbc->Database = TblConnect(dbq, dsn, uid, pwd);
        if (!dbc->Database) {
            dbc->DataSourceName[0] = '\0';
            code = ERR_ISAM;
        } else {
            dbc->Database->LockTimeout = LockTimeoutOf("", dsn);
            dbc->Database->SortMemory = SortMemoryOf("", dsn);
        }
    }
    Wipe(pwd, sizeof pwd);
    return ConnResult(dbc, code);
}

SQLRETURN DrvDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT fDriverCompletion) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    Connection* dbc = static_cast<Connection*>(hdbc);
    dbc->ErrorCode = ERR_NONE;
    if (InUse(dbc)) return ConnResult(dbc, ERR_CONNECTION_IN_USE);

    ConnectValues values;
    memset(&values, 0, sizeof values);
    const char* text = reinterpret_cast<const char*>(szConnStrIn);
    // A counted string is read no further than its length; otherwise up to its NUL.
    size_t length = 0;
    if (text && cbConnStrIn >= 0) {
        const void* nul = memchr(text, '\0', size_t(cbConnStrIn));
        length = nul ? size_t(static_cast<const char*>(nul) - text) : size_t(cbConnStrIn);
    } else if (text) {
        length = strlen(text);
    }
    int code = ParseConnectString(text, length, &values);

    if (code == ERR_NONE && values.Dsn[0] != '\0') {
        if (values.Dbq[0] == '\0' && !ReadDirectory(values.Dsn, values.Dbq)) code = ERR_UNABLE_TO_CONNECT;
        if (values.Uid[0] == '\0') PlatInstGetProfileString(values.Dsn, "UID", "", values.Uid, int(sizeof values.Uid));
        if (values.Pwd[0] == '\0') PlatInstGetProfileString(values.Dsn, "PWD", "", values.Pwd, int(sizeof values.Pwd));
    }

    if (code == ERR_NONE) {
        bool prompt = fDriverCompletion == SQL_DRIVER_PROMPT ||
                      (values.Dbq[0] == '\0' && fDriverCompletion != SQL_DRIVER_NOPROMPT);
        if (prompt && PlatDialogBox(PLAT_DLG_DIRECTORY, hwnd, dlgDirectory, reinterpret_cast<intptr_t>(values.Dbq)) ==
                          0) {
            Wipe(&values, sizeof values);
            return SQL_NO_DATA_FOUND;  // cancelled by the user: not an error
        }
    }
    if (code == ERR_NONE && values.Dbq[0] == '\0') code = ERR_UNABLE_TO_CONNECT;
    if (code == ERR_NONE) {
        dbc->Database = TblConnect(values.Dbq, values.Dsn, values.Uid, values.Pwd);
        if (!dbc->Database) code = ERR_ISAM;
        else {
            dbc->Database->LockTimeout = LockTimeoutOf(values.LockTimeout, values.Dsn);
            dbc->Database->SortMemory = SortMemoryOf(values.SortMemory, values.Dsn);
        }
    }
    if (code != ERR_NONE) {
        Wipe(&values, sizeof values);
        return ConnResult(dbc, code);
    }
    strcpy(dbc->DataSourceName, values.Dsn[0] != '\0' ? values.Dsn : " ");

    // The completed string: DSN (or DRIVER), DBQ, then UID and PWD when known.
    char out[8 + sizeof values.Driver + 6 + sizeof values.Dbq + 6 + sizeof values.Uid + 6 + sizeof values.Pwd];
    out[0] = '\0';
    if (values.Dsn[0] != '\0')
        AppendPair(out, sizeof out, "DSN", values.Dsn);
    else
        AppendPair(out, sizeof out, "DRIVER", values.Driver);
    AppendPair(out, sizeof out, "DBQ", values.Dbq);
    if (values.Uid[0] != '\0') AppendPair(out, sizeof out, "UID", values.Uid);
    if (values.Pwd[0] != '\0') AppendPair(out, sizeof out, "PWD", values.Pwd);
    code = ReturnString(reinterpret_cast<char*>(szConnStrOut), cbConnStrOutMax, pcbConnStrOut, out);
    Wipe(out, sizeof out);
    Wipe(&values, sizeof values);
    return ConnResult(dbc, code);
}

SQLRETURN DrvBrowseConnect(SQLHDBC hdbc, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    Connection* dbc = static_cast<Connection*>(hdbc);
    return ConnResult(dbc, ERR_NOT_SUPPORTED);
}

SQLRETURN DrvDisconnect(SQLHDBC hdbc) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    Connection* dbc = static_cast<Connection*>(hdbc);
    dbc->ErrorCode = ERR_NONE;
    // A failed close of a table (a pack or write-back) is reported, once the disconnect is done.
    bool closeFailed = false;
    for (Statement* stmt = dbc->StatementList; stmt; stmt = stmt->Next) {
        SQLRETURN rc = FreeStatement(stmt, SQL_CLOSE);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && stmt->ErrorCode != ERR_ISAM) {
            dbc->ErrorCode = stmt->ErrorCode;
            return rc;
        }
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) closeFailed = true;
    }
    // Prepared trees hold tables of this database: they go with it, so no
    // statement can reach the released database later.
    for (Statement* stmt = dbc->StatementList; stmt; stmt = stmt->Next) {
        ReleaseParseTree(stmt);
        if (stmt->CloseFailed) closeFailed = true;
        stmt->CloseFailed = 0;
    }
    dbc->DataSourceName[0] = '\0';
    if (dbc->Database) {
        TblDisconnect(dbc->Database);
        dbc->Database = nullptr;
    }
    return closeFailed ? ConnResult(dbc, ERR_ISAM) : SQL_SUCCESS;
}

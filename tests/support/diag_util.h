// Test helper: the pending diagnostic of a handle read with SQLError, from the driver manager or a driver's own export.
#ifndef QRN_TESTS_DIAG_UTIL_H
#define QRN_TESTS_DIAG_UTIL_H

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace qrntest {

using ErrorFunction = decltype(&::SQLError);

// The message buffer ReadDiag offers SQLError.
const SQLSMALLINT DIAG_MESSAGE_MAX = 512;

// One diagnostic as SQLError returns it. What the call does not write keeps a mark: State
// "?????", Native and Length -99, Message empty.
struct DiagRecord {
    SQLRETURN Rc = SQL_ERROR;
    std::string State;
    SQLINTEGER Native = -99;
    std::string Message;
    SQLSMALLINT Length = -99;
};

// Calls error (the driver manager's SQLError unless given) once on the handles, offering
// messageMax bytes (at most DIAG_MESSAGE_MAX) for the message.
DiagRecord ReadDiag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLSMALLINT messageMax = DIAG_MESSAGE_MAX,
                    ErrorFunction error = &::SQLError);

// SQLSTATE of the pending error on the innermost handle given: "00000" when none is pending,
// "" when SQLError wrote no state at all.
std::string PendingState(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, ErrorFunction error = &::SQLError);

}  // namespace qrntest

#endif

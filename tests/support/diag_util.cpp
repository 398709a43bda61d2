// Reading one diagnostic with SQLError.
#include "diag_util.h"

#include <cstring>

namespace qrntest {

// Marks the outputs before a single call, so fields the error function leaves alone stay
// recognisable; PendingState turns an untouched state into an empty string.
DiagRecord ReadDiag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLSMALLINT messageMax, ErrorFunction error) {
    SQLCHAR state[6] = "?????";
    SQLCHAR message[DIAG_MESSAGE_MAX];
    std::memset(message, 0, sizeof message);
    // The cap keeps the callee inside the 512-byte buffer; smaller values pass through unchanged.
    if (messageMax > DIAG_MESSAGE_MAX) messageMax = DIAG_MESSAGE_MAX;
    DiagRecord out;
    out.Rc = error(env, dbc, stmt, state, &out.Native, message, messageMax, &out.Length);
    out.State = reinterpret_cast<char*>(state);
    out.Message = reinterpret_cast<char*>(message);
    return out;
}

std::string PendingState(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, ErrorFunction error) {
    DiagRecord d = ReadDiag(env, dbc, stmt, DIAG_MESSAGE_MAX, error);
    return d.State == "?????" ? std::string() : d.State;
}

}  // namespace qrntest

// A connected statement over a small database of real table files, for the catalog and description tests.
#ifndef QRN_TESTS_CATALOG_FIXTURE_H
#define QRN_TESTS_CATALOG_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "odbc_env.h"

namespace cattest {

// The SQLSTATE SQLError reports for a statement ("00000" when none is pending).
std::string StateOf(SQLHSTMT stmt);

// The database of the suite: ROADS (NAME C(12), LANES N(19,4), PAVED L) with two rows, RIVERS
// (NAME C(20)), lakes (DEPTH N), and BROKEN, a geometry file without its attribute file.
// Tables are listed by the directory search in the order it finds them.
class CatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Expects rc and, for a failure, the SQLSTATE.
    void ExpectError(SQLRETURN rc, const char* state);

public:
    static qrntest::OdbcEnv* Env;
    static std::string Dir;

protected:
    SQLHENV Henv = SQL_NULL_HENV;
    SQLHDBC Hdbc = SQL_NULL_HDBC;
    SQLHSTMT Hstmt = SQL_NULL_HSTMT;
};

}  // namespace cattest

#endif

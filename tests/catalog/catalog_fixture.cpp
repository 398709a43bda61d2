// The catalog tests' database: tables made with the table layer, reached through the driver manager.
#include "catalog_fixture.h"

#include <cstdio>
#include <cstring>

#include "diag_util.h"
#include "table/table.h"

namespace cattest {

qrntest::OdbcEnv* CatalogTest::Env = nullptr;
std::string CatalogTest::Dir;

namespace {

struct FieldDef {
    const char* Name;
    int16_t SqlType;
    uint32_t Length;
    int16_t Scale;
};

bool MakeTable(DatabaseInfo* db, const char* name, std::initializer_list<FieldDef> fields) {
    TableCursor* handle = TblCreateTable(db, name);
    if (handle == nullptr) return false;
    bool ok = true;
    for (const FieldDef& f : fields) {
        ok = ok && TblAddColumn(handle, f.Name, f.SqlType, f.Length, f.Scale) == TBL_OK;
    }
    TblCloseTable(handle);
    return ok;
}

bool AddRoad(DatabaseInfo* db, const char* name, double lanes, double paved) {
    TableCursor* t = TblOpenTable(db, "ROADS", 0);
    if (t == nullptr) return false;
    bool ok = TblInsertRow(t) == TBL_OK && TblSetValue(t, 1, TBL_VALUE_TEXT, name, TBL_NTS) == TBL_OK &&
              TblSetValue(t, 2, TBL_VALUE_DOUBLE, &lanes, 8) == TBL_OK &&
              TblSetValue(t, 3, TBL_VALUE_DOUBLE, &paved, 8) == TBL_OK && TblUpdateRow(t) == TBL_OK;
    return TblCloseTable(t) == TBL_OK && ok;
}

}  // namespace

std::string StateOf(SQLHSTMT stmt) { return qrntest::PendingState(SQL_NULL_HENV, SQL_NULL_HDBC, stmt); }

// The driver manager keeps what it read of the profile for the life of the process, so the
// database and its data source are made once for every suite and removed at the end.
class DatabaseEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (!CatalogTest::Dir.empty()) qrntest::RemoveTree(CatalogTest::Dir);
        delete CatalogTest::Env;
        CatalogTest::Env = nullptr;
    }
};

void CatalogTest::SetUpTestSuite() {
    if (Env != nullptr) return;
    ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);
    Env = new qrntest::OdbcEnv();
    Dir = qrntest::MakeTempDir("qrn-catalog");
    DatabaseInfo* db = TblConnect(Dir.c_str(), "", "", "");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(MakeTable(db, "ROADS", {{"NAME", SQL_CHAR, 12, 0}, {"LANES", SQL_DOUBLE, 0, 0}, {"PAVED", SQL_BIT, 1, 0}}));
    ASSERT_TRUE(AddRoad(db, "Highway 12", 4, 1));
    ASSERT_TRUE(AddRoad(db, "Mill Lane", 1, 0));
    ASSERT_TRUE(MakeTable(db, "RIVERS", {{"NAME", SQL_CHAR, 20, 0}}));
    ASSERT_TRUE(MakeTable(db, "lakes", {{"DEPTH", SQL_DOUBLE, 0, 0}}));
    TblDisconnect(db);
    // A geometry file whose attribute file is missing: a table name that cannot be opened.
    std::FILE* f = std::fopen((Dir + "/BROKEN.QRN").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_TRUE(Env->AddDsn("catalog", Dir));
}

void CatalogTest::SetUp() {
    ASSERT_TRUE(Env->Ok());
    ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&Henv));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(Henv, &Hdbc));
    SQLRETURN rc = SQLConnect(Hdbc, (SQLCHAR*)"catalog", SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << rc;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(Hdbc, &Hstmt));
}

void CatalogTest::TearDown() {
    if (Hstmt != SQL_NULL_HSTMT) SQLFreeStmt(Hstmt, SQL_DROP);
    if (Hdbc != SQL_NULL_HDBC) {
        SQLDisconnect(Hdbc);
        SQLFreeConnect(Hdbc);
    }
    if (Henv != SQL_NULL_HENV) SQLFreeEnv(Henv);
}

void CatalogTest::ExpectError(SQLRETURN rc, const char* state) {
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(StateOf(Hstmt), state);
}

}  // namespace cattest

// Deeply nested statements through the driver manager: each one runs or fails whole with S1001, on
// the main thread and on a thread with a 1 MiB stack, and the host lives on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "deep_shapes.h"
#include "diag_util.h"
#include "odbc_env.h"
#include "sql/parser.h"

namespace {

using deepshapes::Shape;

// Runs work on a new thread with a stack of `bytes`; false when the thread cannot be made.
bool RunOnThread(size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, bytes) == 0;
    pthread_t thread;
    auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ok = ok && pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    return ok && pthread_join(thread, nullptr) == 0;
}

class DeepStatements : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-deep");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("deep_dsn", directory));
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
    }

    // Outcome of each shape on a fresh table: "" when it ran, else its SQLSTATE. Only gtest's
    // non-fatal checks are used, so this may run on any thread.
    static std::vector<std::string> RunShapes(const std::vector<Shape>& shapes) {
        std::vector<std::string> outcomes;
        SQLHENV env;
        SQLHDBC dbc;
        SQLHSTMT stmt;
        SQLAllocEnv(&env);
        SQLAllocConnect(env, &dbc);
        if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"deep_dsn", SQL_NTS, nullptr, 0, nullptr, 0))) {
            ADD_FAILURE() << "connect";
            return outcomes;
        }
        SQLAllocStmt(dbc, &stmt);
        const char* setup[] = {"DROP TABLE ROADS", "CREATE TABLE ROADS (NAME CHAR(8), LANES DOUBLE)",
                               "INSERT INTO ROADS VALUES (0, 'Mill', 2)", "INSERT INTO ROADS VALUES (0, 'Ring', 4)"};
        for (const char* sql : setup) {
            SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        for (const Shape& shape : shapes) {
            SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)shape.Sql.c_str(), static_cast<SQLINTEGER>(shape.Sql.size()));
            std::string outcome;
            if (SQL_SUCCEEDED(rc)) {
                while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
                    char value[64];
                    SQLLEN length;
                    rc = SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
                    if (!SQL_SUCCEEDED(rc)) break;
                }
                if (rc != SQL_NO_DATA_FOUND && rc != SQL_ERROR) outcome = "fetch " + std::to_string(rc);
            }
            if (rc == SQL_ERROR) outcome = qrntest::PendingState(env, dbc, stmt);
            outcomes.push_back(outcome);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
        return outcomes;
    }

    static void Check(const std::vector<Shape>& shapes, const std::vector<std::string>& outcomes) {
        ASSERT_EQ(outcomes.size(), shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i)
            EXPECT_EQ(outcomes[i], shapes[i].State) << shapes[i].Name << " (" << shapes[i].Sql.size() << " bytes)";
    }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
};

qrntest::OdbcEnv* DeepStatements::odbc = nullptr;
std::string DeepStatements::directory;

TEST_F(DeepStatements, RunOrFailWholeOnTheMainThread) {
    std::vector<Shape> shapes = deepshapes::Shapes(PARSE_DEPTH_MAX);
    Check(shapes, RunShapes(shapes));
}

// The default thread stack of Windows, and of many thread pools.
TEST_F(DeepStatements, RunOrFailWholeOnAOneMebibyteStack) {
    std::vector<Shape> shapes = deepshapes::Shapes(PARSE_DEPTH_MAX);
    std::vector<std::string> outcomes;
    ASSERT_TRUE(RunOnThread(1 << 20, [&] { outcomes = RunShapes(shapes); }));
    Check(shapes, outcomes);
}

}  // namespace

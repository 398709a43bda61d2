// Test fixture: a database in a temporary directory and statements run through parse, analysis and execution.
#ifndef QRN_TESTS_SQL_ENGINE_FIXTURE_H
#define QRN_TESTS_SQL_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/errors.h"
#include "driver/handles.h"
#include "sql/analyze.h"
#include "sql/eval.h"
#include "sql/execute.h"
#include "sql/params.h"
#include "sql/parser.h"
#include "sql/scan.h"
#include "sql/tree.h"
#include "table/table.h"

// One parameter value as an application would bind it.
struct Param {
    SQLSMALLINT CType;
    std::vector<unsigned char> Bytes;
    SQLLEN Length;

    static Param Text(const std::string& text) {
        return Param{SQL_C_CHAR, std::vector<unsigned char>(text.begin(), text.end()), static_cast<SQLLEN>(text.size())};
    }
    static Param Number(double value) {
        Param p{SQL_C_DOUBLE, std::vector<unsigned char>(sizeof value), sizeof value};
        std::memcpy(p.Bytes.data(), &value, sizeof value);
        return p;
    }
    static Param Null(SQLSMALLINT cType = SQL_C_CHAR) { return Param{cType, std::vector<unsigned char>(8), SQL_NULL_DATA}; }
    template <typename T>
    static Param Of(SQLSMALLINT cType, T value) {
        Param p{cType, std::vector<unsigned char>(sizeof value), sizeof value};
        std::memcpy(p.Bytes.data(), &value, sizeof value);
        return p;
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qrnsqlXXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        ASSERT_NE(mkdtemp(path.data()), nullptr);
        Dir = path.data();
        Database = TblConnect(Dir.c_str(), "", "", "");
        ASSERT_NE(Database, nullptr);
        Conn.Database = Database;
        Stmt.Connection = &Conn;
    }

    void TearDown() override {
        Close();
        if (Database) TblDisconnect(Database);
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }

    // Releases the statement's tree (closing its tables).
    void Close() {
        TreeFree(Stmt.ParseTree);
        Stmt.ParseTree = nullptr;
        Stmt.ResultKind = RESULT_NONE;
    }

    // Parses and analyses sql into the statement; the error code.
    int Prepare(const std::string& sql) {
        Close();
        ParseTree* tree = nullptr;
        int rc = ParseStatement(Database, sql.data(), static_cast<int32_t>(sql.size()), &tree);
        if (rc) return rc;
        rc = AnalyzeNode(&tree, 0, TblNamesCaseSensitive());
        if (rc) {
            TreeFree(tree);
            return rc;
        }
        Stmt.ParseTree = tree;
        return 0;
    }

    // Gives each parameter its value (in marker order) and executes; the error code.
    int Execute(const std::vector<Param>& params = {}) {
        Stmt.ResultKind = RESULT_NONE;
        size_t i = 0;
        for (int32_t p = Stmt.ParseTree->Root.Root.FirstParameter; p >= 0;
             p = TreeNode(Stmt.ParseTree, p)->Parameter.NextParameter, ++i) {
            if (i >= params.size()) return ERR_PARAM_MISSING;
            int rc = ConvertParameter(Stmt.ParseTree, p, nullptr, params[i].CType, params[i].Bytes.data(), params[i].Length);
            if (rc && rc != ERR_TRUNCATED) return rc;
        }
        int64_t rowCount = -1;
        bool selectResult = false;
        int rc = ExecuteTree(Stmt.ParseTree, &rowCount, &selectResult, false);
        Stmt.RowCount = static_cast<SQLLEN>(rowCount);
        if (!rc && selectResult) Stmt.ResultKind = RESULT_SELECT;
        return rc;
    }

    // Prepares and executes; the error code.
    int Run(const std::string& sql, const std::vector<Param>& params = {}) {
        int rc = Prepare(sql);
        return rc ? rc : Execute(params);
    }

    // Runs a statement that must succeed.
    void Exec(const std::string& sql, const std::vector<Param>& params = {}) {
        ASSERT_EQ(Run(sql, params), 0) << sql;
    }

    // A value as text; character columns come blank-padded to their width, shown without the blanks.
    static std::string Show(ParseNode* n) {
        if (n->IsNull) return "NULL";
        if (n->ValueType == SQL_CHAR) {
            std::string text = n->Value.Text;
            return text.erase(text.find_last_not_of(' ') + 1);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", n->Value.Number);
        return text;
    }

    // The rows of the executed SELECT, each as its values joined by "|"; "ERR n" on a failure.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        ParseTree* tree = Stmt.ParseTree;
        ParseNode* select = TreeNode(tree, tree->Root.Root.StatementNode);
        int32_t tableList = select->Select.TableList, where = select->Select.Where, list = select->Select.SelectList;
        for (;;) {
            int rc = ScanNext(tree, tableList, where);
            if (rc == ERR_NO_DATA) break;
            if (rc) {
                rows.push_back("ERR " + std::to_string(rc));
                break;
            }
            std::string row;
            for (int32_t item = list; item >= 0; item = TreeNode(tree, item)->List.Next) {
                int32_t expr = TreeNode(tree, item)->List.Item;
                rc = EvaluateNode(tree, expr);
                if (!row.empty() || item != list) row += "|";
                row += rc ? "ERR " + std::to_string(rc) : Show(TreeNode(tree, expr));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Runs a SELECT and returns its rows, or {"ERR n"} when it fails.
    std::vector<std::string> Query(const std::string& sql, const std::vector<Param>& params = {}) {
        int rc = Run(sql, params);
        if (rc) return {"ERR " + std::to_string(rc)};
        return Rows();
    }

    bool FileExists(const std::string& name) { return std::filesystem::exists(Dir + "/" + name); }

    std::string Dir;
    DatabaseInfo* Database = nullptr;
    Connection Conn{};
    Statement Stmt{};
};

typedef std::vector<std::string> RowList;

#endif

// SQLGetData as text on the driver itself: a SELECT's bare columns read straight from the current
// row against the same columns evaluated as expressions, for every field type and stored shape,
// buffer size, piece after piece, NULLs, failures and positions without a row.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "diag_util.h"
#include "driver/handles.h"
#include "driver_lib.h"
#include "odbc_env.h"
#include "table/table.h"
#include "table_files.h"

namespace {

const std::vector<tablefiles::Field> FIELDS = {
    {"NAME", 'C', 12, 0}, {"CODE", 'C', 1, 0}, {"NOTE", 'C', 40, 0}, {"LANES", 'N', 10, 2},
    {"LENGTH", 'F', 19, 4}, {"TOLL", 'L', 1, 0}, {"OPENED", 'D', 8, 0}, {"MEMO", 'M', 10, 0},
};

// Stored texts of each field, cycled through row by row: text with trailing or leading blanks, at
// full width, blank (NULL), with a NUL first or inside; numbers the digits decide and those the
// double does, blank and not a number; every LOGICAL byte, a bad one among them.
const std::vector<std::vector<std::string>> SHAPES = {
    {"Road 1", "  lead", "full width!!", "", std::string("\0xy", 3), std::string("ab\0cd", 5), "Stra\xdf" "e", "t  "},
    {"K", "", "7"},
    {std::string(40, 'n'), "a note with several words in it", "", "x"},
    {"12.50", "-3.25", "", "0.10", "abc", "1.5E3", "-0.00", "7"},
    {"1234.5000", "0.1000", "", "-99.9900", "3.0000", "12345678.1234"},
    {"T", "F", "Y", "N", "?", " ", "X", "1", "0", "t"},
    {"20240131", "", "19991231"},
    {""},
};
const size_t ROWS = 11;

// What one SQLGetData left: its return, its state, the length and the whole buffer.
struct Outcome {
    SQLRETURN Rc;
    std::string State;
    SQLLEN Length;
    std::string Buffer;
    bool operator==(const Outcome& o) const {
        return Rc == o.Rc && State == o.State && Length == o.Length && Buffer == o.Buffer;
    }
};

// One call of a run: the column, the buffer's size, and whether a buffer and a length are given.
struct Call {
    SQLUSMALLINT Column;
    SQLLEN BufferMax;
    bool Buffer;
    bool Length;
};

std::string Describe(const std::vector<Outcome>& outcomes) {
    std::string text;
    for (const Outcome& o : outcomes) {
        text += "[" + std::to_string(o.Rc) + " " + o.State + " " + std::to_string(o.Length) + " '";
        for (char c : o.Buffer) text += c >= ' ' && c < 127 ? std::string(1, c) : "\\" + std::to_string(int(c) & 0xff);
        text += "'] ";
    }
    return text;
}

class TextPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(odbc_.Ok());
        std::string why;
        const qrntest::DriverLib* loaded = qrntest::KeptDriverLib(&why);
        ASSERT_NE(loaded, nullptr) << why;
        d = *loaded;
        dir_ = qrntest::MakeTempDir("qrn-text-paths");
        ASSERT_FALSE(dir_.empty());
        std::vector<std::vector<std::string>> rows(ROWS);
        for (size_t r = 0; r < ROWS; ++r)
            for (const std::vector<std::string>& shapes : SHAPES) rows[r].push_back(shapes[r % shapes.size()]);
        tablefiles::WriteFile(dir_ + "/SHAPES.DBF", tablefiles::DbfBytes(FIELDS, rows));
        tablefiles::WriteGeometryPair(dir_, "SHAPES", ROWS);
        ASSERT_EQ(d.AllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(d.AllocConnect(env, &dbc), SQL_SUCCESS);
        std::string in = "DBQ=" + dir_;
        SQLCHAR out[512];
        SQLSMALLINT outLength = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(d.DriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                                  &outLength, SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(d.AllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override {
        if (env != nullptr) {
            EXPECT_EQ(d.FreeEnv(env), SQL_SUCCESS);
        }
        qrntest::RemoveTree(dir_);
    }

    Outcome Get(const Call& call) {
        std::string buffer(static_cast<size_t>(call.BufferMax) + 4, '#');
        SQLLEN length = -77;
        SQLRETURN rc = d.GetData(stmt, call.Column, SQL_C_CHAR, call.Buffer ? &buffer[0] : nullptr, call.BufferMax,
                                 call.Length ? &length : nullptr);
        std::string state = rc == SQL_SUCCESS ? "" : qrntest::PendingState(nullptr, nullptr, stmt, d.Error);
        return {rc, state, length, buffer};
    }

    // The calls on the current row from a fresh start, read straight or, with `evaluated`, with
    // every column evaluated as the driver evaluates any other expression.
    std::vector<Outcome> Run(const std::vector<Call>& calls, bool evaluated) {
        Statement* s = static_cast<Statement*>(stmt);
        uint16_t count = s->TextSourceCount;
        if (evaluated) s->TextSourceCount = 0;
        s->GetDataColumn = 0;
        s->GetDataOffset = 0;
        std::vector<Outcome> outcomes;
        for (const Call& call : calls) outcomes.push_back(Get(call));
        s->TextSourceCount = count;
        return outcomes;
    }

    // Every run of calls on the current row gives the same on both paths; the number of values
    // compared is added to *compared.
    void CompareRow(SQLUSMALLINT columns, const std::string& where, long* compared) {
        std::vector<std::vector<Call>> runs;
        for (SQLUSMALLINT c = 0; c <= columns + 1; ++c) {
            for (SQLLEN size : {0, 1, 2, 4, 300}) runs.push_back({{c, size, true, true}});
            runs.push_back({{c, 10, false, true}, {c, 10, true, false}});
            // Piece after piece, past the end, then another column and back.
            std::vector<Call> pieces(8, Call{c, 4, true, true});
            pieces.push_back({static_cast<SQLUSMALLINT>(c % columns + 1), 3, true, true});
            pieces.push_back({c, 3, true, true});
            runs.push_back(pieces);
        }
        for (const std::vector<Call>& run : runs) {
            std::vector<Outcome> straight = Run(run, false);
            std::vector<Outcome> evaluated = Run(run, true);
            EXPECT_TRUE(straight == evaluated) << where << " column " << run[0].Column << "\n  straight  "
                                               << Describe(straight) << "\n  evaluated " << Describe(evaluated);
            *compared += static_cast<long>(run.size());
        }
    }

    qrntest::OdbcEnv odbc_;
    qrntest::DriverLib d;
    std::string dir_;
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
};

TEST_F(TextPaths, BareColumnsReadStraightGiveWhatTheirEvaluationGives) {
    ASSERT_EQ(d.ExecDirect(stmt, (SQLCHAR*)"SELECT * FROM SHAPES", SQL_NTS), SQL_SUCCESS);
    const SQLUSMALLINT columns = static_cast<SQLUSMALLINT>(FIELDS.size() + 1);
    // Every column of the list is one the driver reads straight, so both paths are compared.
    Statement* s = static_cast<Statement*>(stmt);
    ASSERT_EQ(s->TextSourceCount, columns);
    for (SQLUSMALLINT c = 0; c < columns; ++c) EXPECT_NE(s->TextSources[c].Cursor, nullptr) << c;

    long compared = 0, nulls = 0, failures = 0;
    size_t rows = 0;
    SQLRETURN rc;
    while ((rc = d.Fetch(stmt)) == SQL_SUCCESS) {
        ++rows;
        CompareRow(columns, "row " + std::to_string(rows), &compared);
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            Outcome o = Run({{c, 300, true, true}}, false)[0];
            if (o.Rc == SQL_ERROR) {
                ++failures;
            } else if (o.Length == SQL_NULL_DATA) {
                ++nulls;
            }
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
    EXPECT_EQ(rows, ROWS);
    // With the reads at their end no row is current: both paths answer alike there too.
    CompareRow(columns, "after the last row", &compared);
    // The shapes came up: NULLs of every kind and values that cannot be read.
    EXPECT_GT(nulls, 10);
    EXPECT_GT(failures, 1);
    EXPECT_GT(compared, 2000);
}

}  // namespace

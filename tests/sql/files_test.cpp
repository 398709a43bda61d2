// Files written by SQL statements, read back by an independent dBASE reader while the tables are still open.
#include "engine_fixture.h"

#include <array>
#include <memory>

namespace {

const char* const PYTHON = "/usr/bin/python3";

bool HaveReader() {
    std::string command = std::string(PYTHON) + " -c 'import dbfread' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The records of a .DBF file as "value|value|..." lines, read with dbfread.
std::string ReadWithDbfread(const std::string& path) {
    std::string script =
        "import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1], char_decode_errors='replace'):\n"
        "    print('|'.join('NULL' if v is None else str(v) for v in r.values()))\n";
    std::string command = std::string(PYTHON) + " -c \"" + script + "\" '" + path + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "popen failed";
    std::string out;
    std::array<char, 256> chunk;
    while (fgets(chunk.data(), chunk.size(), pipe.get())) out += chunk.data();
    return out;
}

class SqlFiles : public EngineTest {};

TEST_F(SqlFiles, ChangesAreOnDiskWhenTheStatementReturns) {
    if (!HaveReader()) GTEST_SKIP() << "dbfread is not installed";
    Exec("CREATE TABLE towns (NAME CHAR(10), POP DOUBLE, CAP LOGICAL)");
    std::string path = Dir + "/towns.DBF";

    ASSERT_EQ(Prepare("INSERT INTO towns (NAME, POP, CAP) VALUES (?, ?, ?)"), 0);
    ASSERT_EQ(Execute({Param::Text("Alba"), Param::Number(99.99), Param::Of<uint8_t>(SQL_C_BIT, 1)}), 0);
    ASSERT_EQ(Execute({Param::Text("Brill"), Param::Number(-0.5), Param::Of<uint8_t>(SQL_C_BIT, 0)}), 0);
    ASSERT_EQ(Execute({Param::Null(), Param::Number(1e9), Param::Null(SQL_C_BIT)}), 0);
    // The insert statement still holds the table open; the file is complete all the same. (The reader
    // shows a blank text field as an empty string.)
    EXPECT_EQ(ReadWithDbfread(path), "Alba|99.99|True\nBrill|-0.5|False\n|1000000000.0|NULL\n");

    ASSERT_EQ(Run("UPDATE towns SET POP = 12.25 WHERE NAME = 'Brill'"), 0);
    EXPECT_EQ(ReadWithDbfread(path), "Alba|99.99|True\nBrill|12.25|False\n|1000000000.0|NULL\n");

    ASSERT_EQ(Run("DELETE FROM towns WHERE NAME IS NULL"), 0);
    EXPECT_EQ(Stmt.RowCount, 1);
    EXPECT_EQ(ReadWithDbfread(path), "Alba|99.99|True\nBrill|12.25|False\n");

    Close();
    EXPECT_EQ(ReadWithDbfread(path), "Alba|99.99|True\nBrill|12.25|False\n");
}

}  // namespace

// Temporary database directories and file helpers for the table-layer tests.
#include "table_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// A file that cannot be opened gives an empty vector, not an error, so a missing file looks the
// same as an empty one.
std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file; an empty vector leaves a file of length zero.
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

void TableTest::SetUp()
{
    const char* tmp = getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
    std::string templ = base + "/qrntblXXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    Root = buffer.data();
    Dir = Root + "/db";
    std::filesystem::create_directory(Dir);
    Database = TblConnect(Dir.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(Database, nullptr);
}

void TableTest::TearDown()
{
    // TearDown also runs after a failed SetUp, when Database may be null or Root empty. The
    // connection is closed before its directory goes.
    if (Database != nullptr)
        TblDisconnect(Database);
    if (!Root.empty())
        std::filesystem::remove_all(Root);
}

bool CreateTable(DatabaseInfo* database, const char* name, const std::vector<ColumnDef>& columns)
{
    TableCursor* handle = TblCreateTable(database, name);
    if (handle == nullptr)
        return false;
    bool ok = true;
    // After the first refused column no further one is tried, but the handle is still closed
    // below.
    for (const ColumnDef& column : columns)
        ok = ok && TblAddColumn(handle, column.Name, column.SqlType, column.Length, 0) == TBL_OK;
    TblCloseTable(handle);
    return ok;
}

// The collation keys against lstrcmpA on a table of tricky strings, the byte map that reads records
// against OemToCharBuffA, and through the driver DLL: ORDER BY in lstrcmpA order (also when it
// spills), and a text equality join giving the plain nested loop's rows.
#include "wintest.h"

#include <chrono>

#include "platform/platform.h"

namespace {

using wintest::Driver;

// Windows-1252 texts where a collation differs from byte order: case, accents, ligatures, word
// punctuation, ignorable characters, blanks, digits, long common prefixes.
const char* const TRICKY[] = {
    "", "a", "A", "b", "B", "ab", "aB", "Ab", "AB", "abc", "co-op", "coop", "co'op", "Co-op", "cote",
    "c\xF4te", "cot\xE9", "c\xF4t\xE9", "e", "\xE9", "E", "\xC9", "\xDF", "ss", "SS", "\xE6", "ae", "\xC6",
    "AE", "a b", "a  b", "ab ", " ab", "1", "10", "2", "-1", "_a", "~", "!", "\x7F", "\x01x", "x\x01",
    "\xA0", "\xAD", "a\xAD" "b", "ab\xAD", "\xFF", "y", "Y", "\xFF\xFF", "zzzzzzzzzzzzzzzzzzzza",
    "zzzzzzzzzzzzzzzzzzzzb", "zzzzzzzzzzzzzzzzzzzzA", "abcdefghijklmnopqrstuvwxyz",
    "abcdefghijklmnopqrstuvwxyZ", "Stra\xDF" "e", "Strasse", "strasse", "\x9C", "oe", "\x8C", "\x9A", "s",
    "\x8A", "S", "n", "\xF1", "\xD1", "N", "o\xAD", "o",
};
const int TRICKY_COUNT = sizeof TRICKY / sizeof TRICKY[0];

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// For every pair: the collation keys, compared byte by byte, order as lstrcmpA does and are equal
// exactly when lstrcmpA calls the texts equal.
void KeysAgreeWithLstrcmp() {
    std::vector<std::string> keys(TRICKY_COUNT);
    for (int i = 0; i < TRICKY_COUNT; ++i) {
        unsigned char key[4096];
        size_t length = 0;
        CHECK(PlatCollationKey(TRICKY[i], std::strlen(TRICKY[i]), key, sizeof key, &length), "key of #%d", i);
        keys[i].assign(reinterpret_cast<char*>(key), length);
    }
    for (int i = 0; i < TRICKY_COUNT; ++i) {
        for (int j = 0; j < TRICKY_COUNT; ++j) {
            int order = Sign(lstrcmpA(TRICKY[i], TRICKY[j]));
            int byKey = keys[i] < keys[j] ? -1 : keys[i] > keys[j] ? 1 : 0;
            CHECK(byKey == order, "keys of #%d and #%d order %d, lstrcmpA %d", i, j, byKey, order);
        }
    }
}

// The map makes of every byte, alone and inside a buffer of all 256, what OemToCharBuffA makes.
void OemMapAgreesWithOemToChar() {
    unsigned char map[256];
    if (!CHECK(PlatOemToAnsiMap(map), "a single-byte OEM code page (%u) has a byte map", GetOEMCP())) return;
    char all[256], converted[256];
    for (int b = 0; b < 256; ++b) {
        char one = static_cast<char>(b);
        OemToCharBuffA(&one, &one, 1);
        CHECK(static_cast<unsigned char>(one) == map[b], "byte %02X: map %02X, OemToCharBuffA %02X", b, map[b],
              static_cast<unsigned char>(one));
        all[b] = static_cast<char>(255 - b);
    }
    OemToCharBuffA(all, converted, sizeof converted);
    for (int i = 0; i < 256; ++i)
        CHECK(static_cast<unsigned char>(converted[i]) == map[255 - i], "byte %02X inside a buffer", 255 - i);
}

struct Session : wintest::Connection {
    bool Open(const Driver& driver, const std::string& dir) { return Connect(driver, dir) == SQL_SUCCESS; }
    void Close() { Disconnect(); }

    bool Exec(const std::string& sql) const {
        SQLHSTMT stmt = nullptr;
        D->SQLAllocStmt(Dbc, &stmt);
        SQLRETURN rc = D->SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        bool ok = CHECK(rc == SQL_SUCCESS, "%s: %s", sql.c_str(), wintest::Diagnostic(*D, nullptr, nullptr, stmt).c_str());
        D->SQLFreeStmt(stmt, SQL_DROP);
        return ok;
    }

    // The first column of every row as fetched (blank-padded), "<null>" for NULL.
    std::vector<std::string> Column(const std::string& sql) const {
        std::vector<std::string> values;
        SQLHSTMT stmt = nullptr;
        D->SQLAllocStmt(Dbc, &stmt);
        if (CHECK(D->SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS) == SQL_SUCCESS, "%s", sql.c_str())) {
            SQLRETURN rc;
            while ((rc = D->SQLFetch(stmt)) == SQL_SUCCESS) {
                char value[256] = {0};
                SQLLEN length = 0;
                D->SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
                values.push_back(length == SQL_NULL_DATA ? "<null>" : value);
            }
            CHECK(rc == SQL_NO_DATA_FOUND, "%s: fetch ended with %d", sql.c_str(), rc);
        }
        D->SQLFreeStmt(stmt, SQL_DROP);
        return values;
    }
};

// The tricky texts that can be written as SQL literals and that the OEM code page of the files
// holds (the driver refuses the others): converting to it and back gives the text again.
bool Writable(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c < 32 || *c == '\'' || *c == 0x7F) return false;
    char oem[64], back[64];
    CharToOemBuffA(text, oem, static_cast<DWORD>(std::strlen(text) + 1));
    OemToCharBuffA(oem, back, static_cast<DWORD>(std::strlen(text) + 1));
    return std::strcmp(back, text) == 0;
}

void OrderAndJoinThroughTheDriver(const Driver& driver, const wintest::TempDir& dir) {
    Session s;
    if (!CHECK(s.Open(driver, dir.Path), "connect")) return;
    s.Exec("CREATE TABLE words (T CHAR(30), N DOUBLE)");
    s.Exec("CREATE TABLE other (T CHAR(12))");
    int rows = 0;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < TRICKY_COUNT; ++i) {
            int k = (i * 7 + round * 3) % TRICKY_COUNT;
            if (!Writable(TRICKY[k])) continue;
            s.Exec(std::string("INSERT INTO words (T, N) VALUES ('") + TRICKY[k] + "', " + std::to_string(k) + ")");
            if (std::strlen(TRICKY[k]) <= 12 && (round == 0 || k % 2))
                s.Exec(std::string("INSERT INTO other (T) VALUES ('") + TRICKY[k] + "')");
            ++rows;
        }
    // Equal widths: the fetched texts order as lstrcmpA orders them.
    for (const char* direction : {"", " DESC"}) {
        std::vector<std::string> sorted = s.Column(std::string("SELECT T FROM words ORDER BY T") + direction);
        CHECK(int(sorted.size()) == rows, "ORDER BY T%s gave %d rows of %d", direction, int(sorted.size()), rows);
        // NULLs (an empty text is stored as blanks, which read as NULL) come first either way.
        size_t first = 0;
        while (first < sorted.size() && sorted[first] == "<null>") ++first;
        for (size_t i = first + 1; i < sorted.size(); ++i) {
            int order = lstrcmpA(sorted[i - 1].c_str(), sorted[i].c_str());
            CHECK(*direction ? order >= 0 : order <= 0, "ORDER BY T%s: '%s' before '%s'", direction,
                  sorted[i - 1].c_str(), sorted[i].c_str());
        }
    }
    // With a tiny sort memory the keys spill to temporary files and merge to the same order (equal
    // texts in record order), and the files go with the sort.
    for (const char* sql : {"SELECT FeatureId FROM words ORDER BY T", "SELECT FeatureId FROM words ORDER BY T DESC",
                            "SELECT FeatureId FROM words ORDER BY N DESC"}) {
        std::vector<std::string> inMemory = s.Column(sql);
        _putenv("QRN_SORT_MEMORY=200");
        std::vector<std::string> spilled = s.Column(sql);
        _putenv("QRN_SORT_MEMORY=");
        CHECK(int(inMemory.size()) == rows && spilled == inMemory, "%s: %d rows spilled, %d in memory, %s", sql,
              int(spilled.size()), int(inMemory.size()), spilled == inMemory ? "same order" : "in another order");
    }
    char temp[MAX_PATH];
    WIN32_FIND_DATAA found;
    GetTempPathA(sizeof temp, temp);
    HANDLE find = FindFirstFileA((std::string(temp) + "QRS*.TMP").c_str(), &found);
    CHECK(find == INVALID_HANDLE_VALUE, "a spill file is left: %s", find == INVALID_HANDLE_VALUE ? "" : found.cFileName);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    // The equality is served by an index of the inner table; NOT (<>) by the plain nested loop.
    std::vector<std::string> indexed =
        s.Column("SELECT words.N + 1000 * other.FeatureId FROM words, other WHERE words.T = other.T");
    std::vector<std::string> nested =
        s.Column("SELECT words.N + 1000 * other.FeatureId FROM words, other WHERE NOT (words.T <> other.T)");
    CHECK(!indexed.empty() && indexed == nested, "join: %d rows through the index, %d by the nested loop",
          int(indexed.size()), int(nested.size()));
    s.Close();
}

// By hand: "win_collation time DIR [SQL]" prints how long ORDER BY NAME (or SQL) over DIR's ROADS takes.
int TimeQuery(const Driver& driver, const char* dir, const char* sql) {
    Session s;
    if (!s.Open(driver, wintest::WinPath(dir))) return 1;
    auto start = std::chrono::steady_clock::now();
    SQLHSTMT stmt = nullptr;
    driver.SQLAllocStmt(s.Dbc, &stmt);
    if (driver.SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS) != SQL_SUCCESS) return 1;
    double executed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int rows = 0;
    while (driver.SQLFetch(stmt) == SQL_SUCCESS) {
        char value[256];
        SQLLEN length = 0;
        driver.SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
        ++rows;
    }
    driver.SQLFreeStmt(stmt, SQL_DROP);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d rows in %.3f s (%.3f s to execute)\n", sql, rows, seconds, executed);
    s.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    wintest::Start("collation");
    Driver driver;
    if (!CHECK(wintest::LoadDriver(QRN_DRIVER_FILE, &driver), "load %s", QRN_DRIVER_FILE))
        return wintest::Finish("collation");
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0)
        return TimeQuery(driver, argv[2], argc > 3 ? argv[3] : "SELECT NAME, LANES FROM ROADS ORDER BY NAME");
    KeysAgreeWithLstrcmp();
    OemMapAgreesWithOemToChar();
    wintest::TempDir dir;
    if (CHECK(!dir.Path.empty(), "temporary directory")) OrderAndJoinThroughTheDriver(driver, dir);
    return wintest::Finish("collation");
}

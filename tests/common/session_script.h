// One session of statements and catalog calls run through the driver by the Linux and the Windows
// tests; the table files it leaves must equal the reference files in tests/golden/session.
#ifndef QRN_TESTS_COMMON_SESSION_SCRIPT_H
#define QRN_TESTS_COMMON_SESSION_SCRIPT_H

namespace qrnsession {

enum StepKind {
    STEP_EXEC,     // SQLExecDirect, expected to succeed
    STEP_QUERY,    // SQLExecDirect and SQLFetch to the end; Expected: the rows, each column read as
                   // SQL_C_CHAR without its trailing blanks, "|" between columns, ";" after each
                   // row, "<null>" for NULL
    STEP_TABLES,   // SQLTables with no arguments; Expected: the table names sorted by byte value,
                   // each followed by ";" (the directory search order differs between systems)
    STEP_COLUMNS,  // SQLColumns of the table named in Sql; Expected: the column names in order,
                   // each followed by ";"
};

struct Step {
    StepKind Kind;
    const char* Sql;
    const char* Expected;
};

// ASCII data only: text above 127 is stored in a different code page on each system. The DELETE
// marks a row that the close of the statement packs out, so the files hold a packed table.
inline constexpr Step SESSION_STEPS[] = {
    {STEP_EXEC, "CREATE TABLE ROADS (NAME CHAR(16), LEN DOUBLE, PAVED LOGICAL)", nullptr},
    {STEP_EXEC, "INSERT INTO ROADS (NAME, LEN, PAVED) VALUES ('Main Street', 99.99, 1)", nullptr},
    {STEP_EXEC, "INSERT INTO ROADS (NAME, LEN, PAVED) VALUES ('Ring', 1000000000, 0)", nullptr},
    {STEP_EXEC, "INSERT INTO ROADS (NAME, LEN, PAVED) VALUES ('Ford', -0.5, NULL)", nullptr},
    {STEP_EXEC, "INSERT INTO ROADS (NAME, LEN, PAVED) VALUES (NULL, NULL, 1)", nullptr},
    {STEP_EXEC, "INSERT INTO ROADS (NAME, LEN, PAVED) VALUES ('Old Track', 0, 0)", nullptr},
    {STEP_EXEC, "INSERT INTO ROADS (NAME, LEN, PAVED) VALUES ('Bypass', 12345.678, 1)", nullptr},
    {STEP_EXEC, "UPDATE ROADS SET NAME = 'Unnamed', LEN = 7.25 WHERE NAME IS NULL", nullptr},
    {STEP_EXEC, "DELETE FROM ROADS WHERE NAME = 'Old Track'", nullptr},
    {STEP_QUERY, "SELECT NAME, LEN, PAVED FROM ROADS ORDER BY NAME",
     "Bypass|12345.6780000|1;Ford|-0.5|<null>;Main Street|99.9900000|1;Ring|1000000000.0|0;"
     "Unnamed|7.25|1;"},
    {STEP_EXEC, "CREATE TABLE TOWNS (TOWN CHAR(8), PEOPLE DOUBLE)", nullptr},
    {STEP_EXEC, "INSERT INTO TOWNS (TOWN, PEOPLE) VALUES ('Ash', 1200)", nullptr},
    {STEP_EXEC, "INSERT INTO TOWNS (TOWN, PEOPLE) VALUES ('Elm', 0.001)", nullptr},
    {STEP_QUERY, "SELECT FeatureId, TOWN, PEOPLE FROM TOWNS WHERE PEOPLE > 1", "1.0|Ash|1200.0;"},
    {STEP_EXEC, "CREATE TABLE SCRATCH (N DOUBLE)", nullptr},
    {STEP_EXEC, "INSERT INTO SCRATCH (N) VALUES (1)", nullptr},
    {STEP_TABLES, nullptr, "ROADS;SCRATCH;TOWNS;"},
    {STEP_COLUMNS, "ROADS", "FeatureId;NAME;LEN;PAVED;"},
    {STEP_EXEC, "DROP TABLE SCRATCH", nullptr},
    {STEP_TABLES, nullptr, "ROADS;TOWNS;"},
};

}  // namespace qrnsession

#endif

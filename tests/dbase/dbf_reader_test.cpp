// Files the engine writes are read back by an independent reader (python3-dbfread).
#include "dbf_test_util.h"

#include <cstdio>

namespace {

// Writes a small table through the engine, closes it, and has a separate Python process load it
// with dbfread and print what it sees, which is compared with an exact text. RunPython runs twice:
// the first call only tries the import, and its failure skips the test; the second runs the real
// script. The table is closed before that second call, since the other process reads it from disk.
std::string RunPython(const std::string& script, int* status) {
    // The shell gets the script inside single quotes, so it may hold newlines and double quotes
    // but no single quote. Python's error text joins the output, which the test prints when the
    // run fails.
    std::string command = "/usr/bin/python3 -c '" + script + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return "";
    }
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    *status = pclose(pipe);
    return output;
}

TEST(DbfReader, AnIndependentReaderReadsWhatTheEngineWrites) {
    int status = 0;
    RunPython("import dbfread", &status);
    if (status != 0) GTEST_SKIP() << "python3-dbfread is not installed";

    TempDir dir;
    std::string path = dir.File("CITIES.DBF");
    CreateTable(path, {{"NAME", 'C', 12, 0}, {"POP", 'N', 10, 0}, {"AREA", 'F', 12, 3},
                       {"FOUNDED", 'D', 8, 0}, {"CAPITAL", 'L', 1, 0}});
    DbfFileInfo* info = nullptr;
    ASSERT_EQ(DBF_OK, DbfOpen(path.c_str(), 0, 0, 0, &info));
    struct Row {
        const char* Name;
        double Pop;
        double Area;
        const char* Founded;
        const char* Capital;
    } rows[] = {
        {"Ostrava", 284982, 214.23, "1267-01-01", "N"},
        {"Gone", 1, 1, "2000-01-01", "N"},
        {"Praha", 1357326, 496.21, "0885-06-30", "Y"},
        {"Blank", -1, -1, nullptr, " "},
    };
    // A negative number or a null date means the field is not put at all: it keeps the blanks of
    // the appended record, and the reader must then report None.
    for (const Row& r : rows) {
        ASSERT_EQ(DBF_OK, DbfAppendBlank(info));
        ASSERT_EQ(DBF_OK, DbfPutText(info, 1, r.Name, -1));
        if (r.Pop >= 0) {
            ASSERT_EQ(DBF_OK, DbfPutNumber(info, 2, r.Pop));
        }
        if (r.Area >= 0) {
            ASSERT_EQ(DBF_OK, DbfPutNumber(info, 3, r.Area));
        }
        if (r.Founded) {
            ASSERT_EQ(DBF_OK, DbfPutText(info, 4, r.Founded, -1));
        }
        ASSERT_EQ(DBF_OK, DbfPutText(info, 5, r.Capital, -1));
    }
    // First lands on Ostrava and next on Gone, so the second of four records is deleted; the
    // script's first line is therefore "3 1".
    ASSERT_EQ(DBF_OK, DbfFirstRecord(info));
    ASSERT_EQ(DBF_OK, DbfNextRecord(info));
    ASSERT_EQ(DBF_OK, DbfDeleteRecord(info));
    ASSERT_EQ(DBF_OK, DbfClose(info));  // the deleted record stays, marked: packing is the table layer's

    std::string script =
        "import dbfread\n"
        "t = dbfread.DBF(\"" + path + "\", load=True)\n"
        "print(len(t.records), len(t.deleted))\n"
        "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
        "for r in t.records: print(list(r.values()))\n";
    std::string output = RunPython(script, &status);
    ASSERT_EQ(0, status) << output;
    EXPECT_EQ("3 1\n"
              "[('NAME', 'C', 12, 0), ('POP', 'N', 10, 0), ('AREA', 'F', 12, 3), ('FOUNDED', 'D', 8, 0), "
              "('CAPITAL', 'L', 1, 0)]\n"
              "['Ostrava', 284982, 214.23, datetime.date(1267, 1, 1), False]\n"
              "['Praha', 1357326, 496.21, datetime.date(885, 6, 30), True]\n"
              "['Blank', None, None, None, None]\n",
              output);
}

}  // namespace

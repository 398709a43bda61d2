// The table check tool: its line per table and exit status on healthy, damaged and held tables,
// that it changes nothing without --repair, and what --repair leaves.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dbase/dbf.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"
#include "table_fixture.h"

namespace {

// Holds one finished run of the tool. ExitStatus stays -1 when the tool could not be started or
// did not exit normally, a value that matches none of the statuses 0, 1 and 2 the tests expect.
struct RunResult {
    int ExitStatus;
    std::string Output;
};

// Runs the tool through the shell and waits for it to end. The shell splits the arguments at
// blanks, so an option and a directory can be passed in one string.
RunResult RunCheck(const std::string& arguments) {
    // Standard error is merged into the pipe, so messages the tool writes there land in Output too
    // and are held to the same exact comparisons.
    std::string command = std::string(QRN_QRNCHECK_PATH) + " " + arguments + " 2>&1";
    RunResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    // Reading goes on until end of file before pclose, so the output is complete and the tool
    // cannot be left blocked on a full pipe.
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, got);
    // pclose gives a wait status, not the exit code. It has to be taken apart, and a run ended by
    // a signal becomes -1.
    int status = pclose(pipe);
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// File name to whole contents. Comparing two of these finds changed bytes as well as files added,
// removed or renamed, and the map's order hides the unspecified order of a directory listing.
typedef std::map<std::string, std::vector<unsigned char>> Snapshot;

Snapshot TakeSnapshot(const std::string& dir) {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

// Overwrites width bytes in place, low byte first, as the attribute file's header stores its
// numbers: 66 at width 2 becomes 42 00. The range from at to at + width must already lie inside
// bytes, as nothing is grown or checked here.
void PutLittle(std::vector<unsigned char>& bytes, size_t at, int width, uint32_t value) {
    for (int i = 0; i < width; ++i) bytes[at + i] = (unsigned char)(value >> (8 * i));
}

// The counterpart for the geometry file and its index, whose numbers patched here are four bytes
// with the high byte first: 3 becomes 00 00 00 03.
void PutBig(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (unsigned char)(value >> (8 * (3 - i)));
}

// Builds sound tables through the table layer, then damages them as raw bytes, because the layer
// itself would not write such states. Results are judged from the tool's output, from the bytes on
// disk and from rows read back through the layer.
class QrncheckTest : public TableTest {
protected:
    // Table name with a NAME CHAR(10) column and rows named prefix + "1", prefix + "2", ...
    void MakeTable(const char* name, int rows, const std::string& prefix = "row") {
        // A failed ASSERT in this helper records the failure and returns from the helper alone;
        // the calling test runs on. With rows 0 the loop is skipped and an empty table is left.
        ASSERT_TRUE(CreateTable(Database, name, {{"NAME", 1, 10}}));
        TableCursor* cursor = TblOpenTable(Database, name, 0);
        ASSERT_NE(cursor, nullptr);
        for (int i = 1; i <= rows; ++i) {
            ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
            std::string text = prefix + std::to_string(i);
            ASSERT_EQ(TblSetValue(cursor, 1, TBL_VALUE_TEXT, text.c_str(), TBL_NTS), TBL_OK);
            ASSERT_EQ(TblUpdateRow(cursor), TBL_OK);
        }
        // The writer must be closed before the tool runs, since a table still held for writing is
        // reported as in use and not checked.
        ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    }

    // Copies the table's three files under another name, or other extensions.
    void CopyFiles(const std::string& from, const std::string& to, const char* const extensions[3]) {
        // The order is the contract with callers: extensions[0] receives the attribute file,
        // extensions[1] the geometry and extensions[2] the index.
        static const char* const own[3] = {".DBF", ".QRN", ".QRX"};
        for (int i = 0; i < 3; ++i)
            WriteFileBytes(PathOf(to + extensions[i]), ReadFileBytes(PathOf(from + own[i])));
    }

    // Reads the whole file, lets change alter or resize the bytes, and writes them all back. A
    // resize can therefore cut a file short or lengthen it with zero bytes. The table must not be
    // open meanwhile.
    void Edit(const std::string& file, const std::function<void(std::vector<unsigned char>&)>& change) {
        std::vector<unsigned char> bytes = ReadFileBytes(PathOf(file));
        change(bytes);
        WriteFileBytes(PathOf(file), bytes);
    }

    size_t SizeOf(const std::string& file) { return ReadFileBytes(PathOf(file)).size(); }

    // The marker a pack writes once its copies of `rows` rows are complete.
    static std::vector<unsigned char> Marker(long rows, const std::vector<size_t>& dbfQrnQrxSizes) {
        // The text is spelled out here instead of being taken from the driver, so a change of the
        // marker's format must be repeated here. Sizes go in as DBF, QRN, QRX, and the vector must
        // hold all three. They may be chosen to disagree with the copies.
        std::string text = "QRNODBC pack 2\r\nrows " + std::to_string(rows) + "\r\nPKD " +
                           std::to_string(dbfQrnQrxSizes[0]) + "\r\nPKQ " + std::to_string(dbfQrnQrxSizes[1]) +
                           "\r\nPKX " + std::to_string(dbfQrnQrxSizes[2]) + "\r\n";
        return std::vector<unsigned char>(text.begin(), text.end());
    }

    // The NAME values of a table's rows, read through the table layer; empty when the two files
    // do not count the same records.
    std::vector<std::string> ReadRows(const char* name) {
        std::vector<std::string> rows;
        // Mode 1 opens for reading, so looking at the result does not itself start a writer's
        // recovery and hide what the repair left undone.
        TableCursor* cursor = TblOpenTable(Database, name, 1);
        if (!cursor) return rows;
        while (TblFetchNext(cursor) == TBL_OK) {
            char text[16];
            int32_t indicator = 0;
            TblGetValue(cursor, 1, 0, TBL_VALUE_TEXT, text, sizeof text, &indicator);
            std::string value(text);
            // CHAR values come back padded with blanks. For a value of blanks alone
            // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is erased.
            value.erase(value.find_last_not_of(' ') + 1);
            rows.push_back(value);
        }
        // Has to be read before the close, as both counts are reached through the cursor.
        bool inStep = QrnGetNumRecs(cursor->Geometry) == (int32_t)cursor->Dbf->Header.RecordCount;
        TblCloseTable(cursor);
        if (!inStep) rows.clear();
        return rows;
    }
};

// Same order as CopyFiles reads its sources, so passing this array copies a table under another
// name with its extensions kept.
const char* const TABLE_FILES[3] = {".DBF", ".QRN", ".QRX"};
// Names for the packed attribute file, geometry and index, in the order CopyFiles needs. The
// marker, .PKM, is not among them and is written separately, since its presence changes what the
// tool reports.
const char* const PACK_COPIES[3] = {".PKD", ".PKQ", ".PKX"};

// A pack that is owed adds a line but leaves the exit status at 0. The expected lines also fix the
// order of tables, which ignores case: lower, PENDING, ROADS, T, towns.
TEST_F(QrncheckTest, HealthyTablesAreOkAndUnknownFilesIgnored) {
    MakeTable("ROADS", 3);
    MakeTable("towns", 0);
    // A row deleted in both files and not packed yet (the writer still has it open) is sound.
    MakeTable("T", 3);
    TableCursor* cursor = TblOpenTable(Database, "T", 0);
    ASSERT_NE(cursor, nullptr);
    // Two fetches put the cursor on row 2, which is the row then deleted.
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblFetchNext(cursor), TBL_OK);
    ASSERT_EQ(TblDeleteRow(cursor), TBL_OK);
    // Flushing brings the deletion to disk while the writer is still open. The copy must be made
    // between this and the close: after the close T itself is expected to owe no pack.
    ASSERT_EQ(TblFlush(cursor), TBL_OK);
    CopyFiles("T", "PENDING", TABLE_FILES);
    ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    // File names in any case name one table, as the driver finds them.
    MakeTable("LOWER", 2);
    for (const char* extension : {"DBF", "QRN", "QRX"}) {
        std::string lower(extension);
        for (char& c : lower) c = (char)tolower((unsigned char)c);
        std::filesystem::rename(PathOf(std::string("LOWER.") + extension), PathOf("lower." + lower));
    }
    // A file with none of the table extensions must yield no line and must not raise the exit
    // status.
    WriteFileBytes(PathOf("notes.txt"), {'h', 'i'});

    RunResult run = RunCheck(Dir);
    EXPECT_EQ(run.ExitStatus, 0);
    // The pending pack takes the header, two rows of 11 bytes and the end mark (88 bytes), two
    // geometry records of 28 bytes behind their header (156) and their index (116).
    EXPECT_EQ(run.Output, "lower: ok\nPENDING: ok\n"
                          "PENDING: a pack is owed (1 deleted row); it needs 360 bytes free beside the table for its copies\n"
                          "ROADS: ok\nT: ok\ntowns: ok\n");
}

// For each case a fresh table T is made, damaged once and checked without --repair. The tool must
// exit with 1, print exactly the expected line and leave the directory byte for byte as it was.
TEST_F(QrncheckTest, EachDamageIsReportedAndNothingChanges) {
    // Three rows of 11-byte attribute records (header 65 bytes) and 28-byte geometry records.
    struct Case {
        const char* Name;
        // Runs after T has been made and closed, so building the list of cases touches no file.
        std::function<void()> Damage;
        // The complete expected output without its final newline. Several findings on one table
        // share the line, separated by semicolons.
        std::string Line;
    };
    // Most sums follow from the file sizes. With the count lowered to 2, the counted records end
    // at 65 + 2 * 11 = 87, and the 99-byte file has 12 bytes left: the third record and the end
    // mark. Cutting 4 bytes from the 124-byte index leaves 120, which is 100 + 2.5 entries of 8,
    // hence the finding about an entry cut inside.
    const std::vector<Case> cases = {
        {"missing index", [&] { std::filesystem::remove(PathOf("T.QRX")); }, "T: T.QRX is missing"},
        {"attribute file alone",
         [&] {
             // Without T.QRN the name no longer counts as a table, so the message speaks of
             // leftovers. With only the index gone, as in the case before, T is still a table with
             // a missing file.
             std::filesystem::remove(PathOf("T.QRN"));
             std::filesystem::remove(PathOf("T.QRX"));
         },
         "T: no table (T.QRN is missing): leftovers of an unfinished CREATE TABLE or DROP TABLE: T.DBF"},
        {"geometry pair alone", [&] { std::filesystem::remove(PathOf("T.DBF")); }, "T: T.DBF is missing"},
        {"attribute count beyond the file",
         [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { b.resize(65 + 2 * 11 + 5); }); },
         "T: T.DBF counts 3 records but holds 2"},
        {"append cut short: attribute count behind its data and the geometry",
         [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { PutLittle(b, 4, 4, 2); }); },
         "T: T.DBF holds 12 bytes past its 2 counted records; T.DBF counts 2 records but T.QRN counts 3"},
        {"geometry data past its header",
         [&] { Edit("T.QRN", [](std::vector<unsigned char>& b) { b.resize(b.size() + 28); }); },
         "T: T.QRN header gives 184 bytes but the file holds 212"},
        {"index cut inside an entry",
         [&] { Edit("T.QRX", [](std::vector<unsigned char>& b) { b.resize(b.size() - 4); }); },
         "T: T.QRX header gives 124 bytes but the file holds 120; T.QRX ends inside an index entry; "
         "T.QRN is refused by the geometry engine"},
        {"header length past the field descriptors",
         [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { PutLittle(b, 8, 2, 66); }); },
         "T: T.DBF gives a header length of 66 bytes, but its field descriptors end at 65"},
        {"unknown field type", [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { b[32 + 11] = 'Q'; }); },
         "T: T.DBF field NAME has the unknown type 0x51"},
        {"deletion flag neither blank nor '*'",
         [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { b[65 + 11] = 'X'; }); },
         "T: T.DBF has 1 record whose deletion flag is neither blank nor '*' (first at FeatureId 2)"},
        {"geometry record header with another record's number",
         [&] { Edit("T.QRN", [](std::vector<unsigned char>& b) { PutBig(b, 100 + 28, 3); }); },
         "T: 1 record header of T.QRN gives another record number or length than the index (first at FeatureId 2)"},
        {"create temporaries beside the table",
         [&] {
             static const char* const created[3] = {".NWD", ".NWX", ".NWQ"};
             CopyFiles("T", "T", created);
         },
         "T: leftovers of an unfinished CREATE TABLE: T.NWD, T.NWQ, T.NWX"},
        {"geometry of fixed-size records, without an index",
         [&] {
             // Byte 8 of the geometry header takes the record size, 28 with the record's own
             // header. The index has to go as well, because this layout is recognised here as
             // having none.
             Edit("T.QRN", [](std::vector<unsigned char>& b) { PutBig(b, 8, 28); });
             std::filesystem::remove(PathOf("T.QRX"));
         },
         "T: T.QRN has fixed-size records and no index, which the driver reads but does not write"},
        {"not a geometry file", [&] { Edit("T.QRN", [](std::vector<unsigned char>& b) { PutBig(b, 0, 0); }); },
         "T: T.QRN is not a geometry file (file code 0)"},
        {"index entry past the main file",
         [&] { Edit("T.QRX", [](std::vector<unsigned char>& b) { PutBig(b, 100 + 8 * 2, 1000); }); },
         "T: 1 index entry points outside T.QRN (first at FeatureId 3)"},
        {"row deleted in the attribute file only",
         [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { b[65 + 11] = '*'; }); },
         "T: 1 row is deleted in one file only (first at FeatureId 2)"},
        {"unmarked pack copies", [&] { CopyFiles("T", "T", PACK_COPIES); },
         "T: leftovers of an interrupted pack: T.PKD, T.PKQ, T.PKX (not marked complete)"},
        {"marked pack",
         [&] {
             CopyFiles("T", "T", PACK_COPIES);
             // An empty marker is enough for the check, which reports copies as marked complete
             // when the file exists. Whether its contents fit the copies matters when repairing.
             WriteFileBytes(PathOf("T.PKM"), {});
         },
         "T: leftovers of an interrupted pack: T.PKD, T.PKQ, T.PKX, T.PKM (marked complete)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starting from an empty directory keeps one case's damage and leftovers out of the next
        // one's output.
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        MakeTable("T", 3);
        // The offsets in the cases rest on these sizes, 99 and 184 bytes. Byte 65 + 11 = 76 is the
        // second record's deletion flag, and byte 100 + 28 = 128 starts the second geometry
        // record's number. If the layout changes, this stops the test before the edits hit the
        // wrong bytes.
        ASSERT_EQ(SizeOf("T.DBF"), 65u + 3 * 11 + 1);
        ASSERT_EQ(SizeOf("T.QRN"), 100u + 3 * 28);
        c.Damage();
        Snapshot before = TakeSnapshot(Dir);

        RunResult run = RunCheck(Dir);
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(run.Output, c.Line + "\n");
        EXPECT_TRUE(TakeSnapshot(Dir) == before) << "the check changed a file";
    }
}

// Each state is repaired beside a healthy table H, whose attribute file must keep its bytes. T
// must then read back as the expected rows with both files in step.
TEST_F(QrncheckTest, RepairLeavesWhatTheWritersRecoveryMustGive) {
    // What opening a table for writing must leave of each state a crash can leave behind: the
    // acknowledged rows, in step in both files, and nothing else.
    struct Case {
        const char* Name;
        std::function<void()> Damage;
        std::vector<std::string> Rows;
        // Set where the row values alone might not show that surplus bytes were cut off: 212 bytes
        // must shrink back to 100 + 3 * 28 = 184.
        size_t QrnSize;  // 0: whatever the rows take
    };
    const std::vector<Case> cases = {
        {"append cut short", [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { PutLittle(b, 4, 4, 2); }); },
         {"row1", "row2"}, 0},
        {"geometry data past its header",
         [&] { Edit("T.QRN", [](std::vector<unsigned char>& b) { b.resize(b.size() + 28); }); },
         {"row1", "row2", "row3"}, 100 + 3 * 28},
        {"unmarked pack copies", [&] { CopyFiles("T", "T", PACK_COPIES); }, {"row1", "row2", "row3"}, 0},
        {"create temporaries beside the table",
         [&] {
             static const char* const created[3] = {".NWD", ".NWQ", ".NWX"};
             CopyFiles("T", "T", created);
         },
         {"row1", "row2", "row3"}, 0},
        {"marked pack",
         [&] {
             // The copies come from a separate table with its own row texts, so reading packed1
             // and packed2 proves that the copies replaced T's old files, which hold row1 to row3.
             MakeTable("P", 2, "packed");
             CopyFiles("P", "T", PACK_COPIES);
             // The row count and all three sizes must match the copies, or the repair refuses
             // them. P is measured before its files are removed.
             WriteFileBytes(PathOf("T.PKM"), Marker(2, {SizeOf("P.DBF"), SizeOf("P.QRN"), SizeOf("P.QRX")}));
             // P has to disappear, or the tool would check it as a table of its own and print a
             // line for it.
             for (const char* extension : TABLE_FILES) std::filesystem::remove(PathOf(std::string("P") + extension));
         },
         {"packed1", "packed2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        MakeTable("H", 1);
        MakeTable("T", 3);
        std::vector<unsigned char> healthy = ReadFileBytes(PathOf("H.DBF"));
        c.Damage();

        RunResult run = RunCheck("--repair " + Dir);
        EXPECT_EQ(run.ExitStatus, 0) << run.Output;
        // H sorts before T, and its line "H: ok\n" is exactly six characters long.
        EXPECT_EQ(run.Output.substr(0, 6), "H: ok\n");
        // The leading newline ties the match to the start of a line. What the tool prints about
        // the damage before it is left open here, as the other tests pin those texts.
        EXPECT_NE(run.Output.find("\nT: after repair: ok\n"), std::string::npos) << run.Output;
        EXPECT_TRUE(ReadFileBytes(PathOf("H.DBF")) == healthy) << "a healthy table was written";
        EXPECT_EQ(ReadRows("T"), c.Rows);
        if (c.QrnSize != 0) {
            EXPECT_EQ(SizeOf("T.QRN"), c.QrnSize);
        }
    }
}

// What a CREATE TABLE or DROP TABLE that did not finish leaves is no table, as the driver lists and
// opens tables by their NAME.QRN: reported, and removed by --repair as DROP TABLE would.
TEST_F(QrncheckTest, LeftoversOfAnUnfinishedCreateOrDropAreRemovedByRepair) {
    struct Case {
        // None of the cases lists .QRN, which is what makes T no table.
        std::vector<std::string> Files;  // of T's files, the ones left
        std::string List;
    };
    const std::vector<Case> cases = {
        {{".DBF"}, "T.DBF"},
        {{".DBF", ".QRX"}, "T.DBF, T.QRX"},
        {{".DBF", ".QRX", ".NWQ"}, "T.DBF, T.QRX, T.NWQ"},
        {{".NWD"}, "T.NWD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.List);
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        MakeTable("H", 1);
        MakeTable("T", 2);
        // Says which finished file supplies the bytes of each leftover. An extension used in a
        // case needs an entry here, because operator[] would otherwise add an empty source name.
        std::map<std::string, std::string> from = {{".DBF", ".DBF"}, {".QRX", ".QRX"}, {".NWQ", ".QRN"}, {".NWD", ".DBF"}};
        // The wanted files are set aside under .keep names first, then T's own three are removed,
        // then the kept ones get their final names. Renaming straight away would let the removal
        // delete a leftover such as T.DBF again.
        for (const std::string& extension : c.Files)
            WriteFileBytes(PathOf("T" + extension + ".keep"), ReadFileBytes(PathOf("T" + from[extension])));
        for (const char* extension : TABLE_FILES) std::filesystem::remove(PathOf(std::string("T") + extension));
        for (const std::string& extension : c.Files)
            std::filesystem::rename(PathOf("T" + extension + ".keep"), PathOf("T" + extension));
        Snapshot before = TakeSnapshot(Dir);
        std::string line = "T: no table (T.QRN is missing): leftovers of an unfinished CREATE TABLE or DROP TABLE: " + c.List + "\n";

        RunResult run = RunCheck(Dir);
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(run.Output, "H: ok\n" + line);
        EXPECT_TRUE(TakeSnapshot(Dir) == before) << "the check changed a file";

        // The repair repeats the finding before saying what it did, and exits with 0 since nothing
        // is wrong any more.
        run = RunCheck("--repair " + Dir);
        EXPECT_EQ(run.ExitStatus, 0);
        EXPECT_EQ(run.Output, "H: ok\n" + line + "T: after repair: leftovers removed\n");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(Dir)) left.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before the comparison.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"H.DBF", "H.QRN", "H.QRX"}));
    }
}

// States no crash of the driver leaves, which an open for update refuses or leaves alone: the
// repair mends them explicitly and says what it did, or says why it refuses.
TEST_F(QrncheckTest, RepairSaysWhatOnlyAnExplicitRepairDoesAndWhyItRefuses) {
    struct Case {
        const char* Name;
        std::function<void()> Damage;
        std::string Output;
        int ExitStatus;
        // Compared only when the repair is expected to succeed; a refused case is judged by its
        // unchanged files instead.
        std::vector<std::string> Rows;
    };
    const std::vector<Case> cases = {
        {"geometry two records ahead",
         [&] {
             // Appending through the geometry engine keeps that file and its index consistent with
             // each other, so the lead of 5 records over 3 is the sole finding. QrnFree must come
             // before the tool runs, to let go of the files.
             QrnFileInfo* geometry = QrnAlloc(PathOf("T.QRN").c_str());
             ASSERT_TRUE(geometry != nullptr && QrnOpen(geometry, QRN_OPEN_UPDATE));
             unsigned char blank[20] = {1};
             ASSERT_TRUE(QrnAppendRecord(geometry, blank, 20) && QrnAppendRecord(geometry, blank, 20));
             QrnFree(geometry);
         },
         "T: T.DBF counts 3 records but T.QRN counts 5 (geometry records past the count that no crash leaves; "
         "--repair drops them)\n"
         "T: dropped 2 geometry records past the attribute file's count\n"
         "T: after repair: ok\n",
         0, {"row1", "row2", "row3"}},
        {"row deleted in the attribute file only, by another program",
         [&] { Edit("T.DBF", [](std::vector<unsigned char>& b) { b[65 + 11] = '*'; }); },
         "T: 1 row is deleted in one file only (first at FeatureId 2)\n"
         "T: marked deleted the geometry of 1 row deleted in the attribute file only\n"
         "T: after repair: ok\n",
         0, {"row1", "row3"}},
        {"pack marker that does not match its copies",
         [&] {
             CopyFiles("T", "T", PACK_COPIES);
             // The three sizes are right and just the row count, 2 against the 3 rows in the
             // copies, is wrong. One disagreement must be enough for a refusal.
             WriteFileBytes(PathOf("T.PKM"), Marker(2, {SizeOf("T.DBF"), SizeOf("T.QRN"), SizeOf("T.QRX")}));
         },
         "T: leftovers of an interrupted pack: T.PKD, T.PKQ, T.PKX, T.PKM (marked complete)\n"
         "T: repair refused: the marker of an interrupted pack does not match its copies; nothing was renamed\n"
         "T: repair failed: leftovers of an interrupted pack: T.PKD, T.PKQ, T.PKX, T.PKM (marked complete)\n",
         1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directory(Dir);
        MakeTable("T", 3);
        c.Damage();
        Snapshot damaged = TakeSnapshot(Dir);
        RunResult run = RunCheck("--repair " + Dir);
        EXPECT_EQ(run.ExitStatus, c.ExitStatus);
        EXPECT_EQ(run.Output, c.Output);
        if (c.ExitStatus == 0) {
            EXPECT_EQ(ReadRows("T"), c.Rows);
            // A second repair must find nothing to do. The exact output also rules out a pack
            // still being owed for the row whose deletion was completed.
            EXPECT_EQ(RunCheck("--repair " + Dir).Output, "T: ok\n");
        } else {
            // A refusal must come before the first rename or write, leaving the copies, the marker
            // and T's files as they were.
            EXPECT_TRUE(TakeSnapshot(Dir) == damaged) << "the refused repair changed a file";
        }
    }
}

// Values are read as a statement reads them: a number field that holds no number is reported.
TEST_F(QrncheckTest, ValuesTheDriverCannotReadAreReported) {
    ASSERT_TRUE(CreateTable(Database, "N", {{"NAME", 1, 4}, {"V", 8, 0}}));
    TableCursor* cursor = TblOpenTable(Database, "N", 0);
    ASSERT_NE(cursor, nullptr);
    // The edits below need all three rows in the file, with V holding 1, 2 and 3. NAME is never
    // set, and the clean check that follows shows that an unset value is no finding.
    for (int i = 1; i <= 3; ++i) {
        double value = i;
        ASSERT_EQ(TblInsertRow(cursor), TBL_OK);
        ASSERT_EQ(TblSetValue(cursor, 2, TBL_VALUE_DOUBLE, &value, 8), TBL_OK);
    }
    ASSERT_EQ(TblCloseTable(cursor), TBL_OK);
    // Checking before the damage shows that the two findings below come from the edited bytes
    // alone.
    ASSERT_EQ(RunCheck(Dir).Output, "N: ok\n");
    // Records of 24 bytes behind a 97-byte header: the flag, NAME, then V's 19 characters.
    Edit("N.DBF", [](std::vector<unsigned char>& b) {
        // The sum is 97 + 24 + 1 + 4 + 10 = 136, the eleventh character of V in row 2. The next
        // edit hits 97 + 48 + 1 + 4 + 3 = 153, the fourth character of V in row 3. The tool counts
        // both values but names just the first place, FeatureId 2.
        b[97 + 24 * 1 + 1 + 4 + 10] = 'x';
        b[97 + 24 * 2 + 1 + 4 + 3] = '-';
    });
    RunResult run = RunCheck(Dir);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Output, "N: 2 values cannot be read (first at FeatureId 2, column V)\n");
}

// A missing index is beyond this repair: the finding is printed again as the reason for the
// failure, the exit status is 1, and neither H nor what remains of T is changed.
TEST_F(QrncheckTest, RepairWritesNoHealthyTableAndReportsWhatItCannotMend) {
    MakeTable("H", 1);
    MakeTable("T", 2);
    std::filesystem::remove(PathOf("T.QRX"));
    Snapshot before = TakeSnapshot(Dir);
    RunResult run = RunCheck("--repair " + Dir);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Output, "H: ok\nT: T.QRX is missing\nT: repair failed: T.QRX is missing\n");
    EXPECT_TRUE(TakeSnapshot(Dir) == before);
}

// The cursors are held by the test process while the tool runs as a separate one, so this
// exercises the locking between processes. An open reader leaves the check possible; an open
// writer blocks both the check and the repair.
TEST_F(QrncheckTest, TableHeldForWritingIsRefusedReadersAreNot) {
    MakeTable("T", 2);
    Snapshot before = TakeSnapshot(Dir);
    TableCursor* reader = TblOpenTable(Database, "T", 1);
    ASSERT_NE(reader, nullptr);
    RunResult run = RunCheck(Dir);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Output, "T: ok\n");
    TblCloseTable(reader);

    TableCursor* writer = TblOpenTable(Database, "T", 0);
    ASSERT_NE(writer, nullptr);
    for (const char* options : {"", "--repair "}) {
        run = RunCheck(options + Dir);
        EXPECT_EQ(run.ExitStatus, 1) << options;
        EXPECT_EQ(run.Output, "T: in use by another process; not checked\n") << options;
    }
    // The snapshot is compared after the close, so opening a table for writing and closing it
    // without an edit must also leave the bytes alone.
    TblCloseTable(writer);
    EXPECT_TRUE(TakeSnapshot(Dir) == before);
}

// Status 2 is kept for runs that never get to check tables: no directory, an unknown option, two
// directories or a path that does not exist. Status 1 stands for findings in tables, so a caller
// can tell the two apart.
TEST_F(QrncheckTest, ArgumentsAndDirectoryErrors) {
    EXPECT_EQ(RunCheck("").ExitStatus, 2);
    EXPECT_EQ(RunCheck("--frobnicate " + Dir).ExitStatus, 2);
    EXPECT_EQ(RunCheck(Dir + " " + Dir).ExitStatus, 2);
    RunResult run = RunCheck(Root + "/absent");
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_NE(run.Output.find("is not a directory"), std::string::npos) << run.Output;
    run = RunCheck(Dir);  // an empty directory has nothing wrong
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Output, "");
}

}  // namespace

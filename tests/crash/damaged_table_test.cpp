// Damaged tables: each gives the right rows or a clear error, a statement that fails leaves every byte
// as it was, reads never write, and what a crash can leave behind is repaired by the next writer.
// qrncheck calls a damaged table ok exactly when the driver takes it as it is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>

#include "crash_fixture.h"
#include "odbc_env.h"
#include "quorin/Qrnfile.h"

using namespace crashtest;

namespace {

void PutLittle32(Bytes& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}
uint32_t Little32(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
void PutBig32(Bytes& b, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (24 - 8 * i));
}
int32_t Big32(const Bytes& b, size_t at) {
    return int32_t(uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 |
                   uint32_t(b.at(at + 3)));
}

// Layout of the fixture's files.
size_t DbfHeaderLength(const Bytes& dbf) {
    return size_t(dbf.at(8)) | size_t(dbf.at(9)) << 8;
}
size_t DbfRecordLength(const Bytes& dbf) {
    return size_t(dbf.at(10)) | size_t(dbf.at(11)) << 8;
}
size_t DbfRecordAt(const Bytes& dbf, long rec) {
    return DbfHeaderLength(dbf) + size_t(rec) * DbfRecordLength(dbf);
}
size_t IndexEntryAt(long rec) {
    return 100 + 8 * size_t(rec);
}

Bytes& Dbf(Snapshot& f) {
    return f.at("ROADS.DBF");
}
Bytes& Qrn(Snapshot& f) {
    return f.at("ROADS.QRN");
}
Bytes& Qrx(Snapshot& f) {
    return f.at("ROADS.QRX");
}

// Marks record rec deleted in the attribute file.
void DeleteAttribute(Snapshot& f, long rec) {
    Dbf(f).at(DbfRecordAt(Dbf(f), rec)) = '*';
}
// Marks record rec deleted in the geometry pair, as the engine does: its length in the index and in
// the record header replaced by the deletion marker.
void DeleteGeometry(Snapshot& f, long rec) {
    size_t offset = size_t(Big32(Qrx(f), IndexEntryAt(rec))) * 2;
    PutBig32(Qrx(f), IndexEntryAt(rec) + 4, QRN_DELETED_LENGTH);
    PutBig32(Qrn(f), offset + 4, QRN_DELETED_LENGTH);
}
void SetFileLength(Bytes& b, size_t bytes) {
    PutBig32(b, 24, int32_t(bytes / 2));
}
// One more record in both geometry files for the ID, counted by their headers.
void AppendGeometry(Snapshot& f, long id) {
    Bytes content = PointContent(1, double(id), -double(id));
    Bytes& qrn = Qrn(f);
    Bytes& qrx = Qrx(f);
    size_t offset = qrn.size();
    long rec = long(qrx.size() - 100) / 8;
    Bytes header(8);
    PutBig32(header, 0, int32_t(rec + 1));
    PutBig32(header, 4, int32_t(content.size() / 2));
    qrn.insert(qrn.end(), header.begin(), header.end());
    qrn.insert(qrn.end(), content.begin(), content.end());
    Bytes entry(8);
    PutBig32(entry, 0, int32_t(offset / 2));
    PutBig32(entry, 4, int32_t(content.size() / 2));
    qrx.insert(qrx.end(), entry.begin(), entry.end());
    SetFileLength(qrn, qrn.size());
    SetFileLength(qrx, qrx.size());
}
// A copy of the last attribute record with a new ID, after the counted data and not counted.
void AppendUncountedAttribute(Snapshot& f, long id) {
    Bytes& dbf = Dbf(f);
    size_t length = DbfRecordLength(dbf);
    long count = long(Little32(dbf, 4));
    Bytes record(dbf.begin() + long(DbfRecordAt(dbf, count - 1)), dbf.begin() + long(DbfRecordAt(dbf, count)));
    std::string text = std::to_string(id);
    std::memset(&record[1], ' ', 10);
    std::memcpy(&record[1 + 10 - text.size()], text.data(), text.size());
    size_t end = DbfRecordAt(dbf, count);
    if (dbf.size() > end && dbf.back() == 0x1A) dbf.pop_back();
    dbf.insert(dbf.end(), record.begin(), record.begin() + long(length));
    dbf.push_back(0x1A);
}

std::vector<long> Ids(long first, long last, const std::set<long>& without = {}) {
    std::vector<long> ids;
    for (long id = first; id <= last; ++id)
        if (without.count(id) == 0) ids.push_back(id);
    return ids;
}

std::string IdText(const std::vector<long>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Runs of consecutive IDs as a-b, to keep the messages short.
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        out += (out.empty() ? "" : " ") + std::to_string(ids[i]) + (j > i ? "-" + std::to_string(ids[j]) : "");
        i = j;
    }
    return out;
}

// The packed table of the fixture without `deleted`, as the pack leaves it, for leftover copies.
Snapshot PackedFixture(const std::string& scratch, const std::set<long>& deleted) {
    ::mkdir(scratch.c_str(), 0755);
    EXPECT_EQ(MakeRoadsWithIds(scratch, Ids(1, BASE_ROWS, deleted)), "");
    Snapshot packed = ReadDir(scratch);
    qrntest::RemoveTree(scratch);
    return packed;
}

// The state a pack of rows 5 and 6 (records 4 and 5) starts from: both records marked deleted in
// both files. Returns the packed table that pack writes as its copies.
Snapshot StartPackOfFiveAndSix(Snapshot& f, const std::string& scratch) {
    for (long rec : {4L, 5L}) {
        DeleteAttribute(f, rec);
        DeleteGeometry(f, rec);
    }
    return PackedFixture(scratch, {5, 6});
}

// The marker a pack writes once its copies (the packed table's files) are complete.
Bytes PackMarker(const Snapshot& packed) {
    const Bytes& dbf = packed.at("ROADS.DBF");
    std::string text = "QRNODBC pack 2\r\nrows " + std::to_string(Little32(dbf, 4)) + "\r\nPKD " +
                       std::to_string(dbf.size()) + "\r\nPKQ " + std::to_string(packed.at("ROADS.QRN").size()) +
                       "\r\nPKX " + std::to_string(packed.at("ROADS.QRX").size()) + "\r\n";
    return Bytes(text.begin(), text.end());
}

struct DamageCase {
    const char* Test;            // the test's name
    const char* Name;
    std::function<void(Snapshot&, const std::string& scratch)> Damage;
    std::vector<long> Rows;      // the right rows
    bool MustWork;               // what a crash leaves: the next writer repairs it and the table works
    std::set<long> Damaged;      // rows whose geometry the damage destroyed
    std::set<long> HealedByPack; // rows whose geometry is marked deleted until the next pack restores it
    // The driver reads and writes it right as it is (the attribute file's deletion flags decide),
    // but the files disagree: qrncheck reports it, and --repair mends it.
    bool QrncheckStricter = false;
};

const std::set<std::string> ROADS_FILES = {"ROADS.DBF", "ROADS.QRN", "ROADS.QRX"};

// Reads, then writes, the damaged table; "" or everything wrong in the order found.
std::string Exercise(const DamageCase& c, const Workspace& ws) {
    std::string problems;
    auto fail = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
    std::string state;

    Snapshot before = ReadDir(ws.Dir);
    std::map<long, std::string> rows;
    bool read;
    {
        Session s;
        if (!s.Connect(ws.Dir)) return "connect fails";
        read = s.ReadRows(TABLE, &rows, &state);
    }
    std::string changed = Differences(before, ReadDir(ws.Dir));
    if (!changed.empty()) fail("a SELECT wrote to the table: " + changed);
    if (read) {
        std::vector<long> seen;
        for (const auto& row : rows) seen.push_back(row.first);
        if (seen != c.Rows) fail("SELECT returns IDs " + IdText(seen) + ", the right rows are " + IdText(c.Rows));
    } else if (state.empty() || state == "00000" || state == "?????") {
        fail("SELECT fails without a clear error");
    }

    // A writer's open that changes no row: it repairs the table, to a state in step with nothing
    // past its counted data, which the next writer's open leaves as it is; or it is refused and
    // changes nothing.
    std::set<long> unchecked = c.Damaged;
    unchecked.insert(c.HealedByPack.begin(), c.HealedByPack.end());
    for (int pass = 0; pass < 2; ++pass) {
        before = ReadDir(ws.Dir);
        SQLRETURN touched;
        {
            Session s;
            if (!s.Connect(ws.Dir)) return "connect fails";
            touched = s.Exec("DELETE FROM ROADS WHERE ID = -1", &state);
        }
        changed = Differences(before, ReadDir(ws.Dir));
        if (!SQL_SUCCEEDED(touched)) {
            if (!changed.empty()) fail("the refused open for update (" + state + ") changed " + changed);
            break;
        }
        if (pass == 1 && !changed.empty()) fail("a second open for update changed " + changed);
        TableFiles files = CheckTableFiles(ws.Dir, TABLE, unchecked);
        if (pass == 0 && !files.Problem.empty()) fail("after an open for update: " + files.Problem);
        if (pass == 0 && files.Ids != c.Rows) fail("after an open for update the files hold IDs " + IdText(files.Ids));
    }

    before = ReadDir(ws.Dir);
    SQLRETURN inserted, closed;
    {
        Session s;
        if (!s.Connect(ws.Dir)) return "connect fails";
        inserted = s.Exec("INSERT INTO ROADS (ID, NAME, VAL) VALUES (500000, 'check', 1)", &state);
        closed = s.Disconnect(&state);
    }
    if (!SQL_SUCCEEDED(inserted)) {
        changed = Differences(before, ReadDir(ws.Dir));
        if (!changed.empty()) fail("the failed INSERT (" + state + ") changed " + changed);
        if (c.MustWork) fail("INSERT refused (" + state + ")");
        return problems;
    }
    if (!SQL_SUCCEEDED(closed)) fail("disconnect after INSERT fails (" + state + ")");
    TableFiles files = CheckTableFiles(ws.Dir, TABLE, unchecked);
    std::vector<long> expected = c.Rows;
    expected.push_back(500000);
    if (!files.Problem.empty()) fail("after the INSERT: " + files.Problem);
    if (files.Ids != expected) fail("after the INSERT the files hold IDs " + IdText(files.Ids));

    before = ReadDir(ws.Dir);
    SQLRETURN deleted;
    bool packFailed = false;
    {
        Session s;
        if (!s.Connect(ws.Dir)) return "connect fails";
        deleted = s.Exec("DELETE FROM ROADS WHERE ID = 10 OR ID = 500000", &state, &packFailed);
        closed = s.Disconnect(&state);
    }
    expected.pop_back();
    expected.erase(std::remove(expected.begin(), expected.end(), 10L), expected.end());
    if (packFailed) {
        // The DELETE itself succeeded and only the pack at its close failed: the rows are gone,
        // kept marked in both files for the next pack, and the files are in step.
        files = CheckTableFiles(ws.Dir, TABLE, c.Damaged);
        if (!files.Problem.empty()) fail("after DELETE and a failed pack: " + files.Problem);
        if (files.Ids != expected) fail("after DELETE and a failed pack the files hold IDs " + IdText(files.Ids));
        if (files.Deleted != 2) fail("after a failed pack " + std::to_string(files.Deleted) + " records are marked deleted, not 2");
        if (c.MustWork) fail("the pack after DELETE failed (" + state + ")");
        return problems;
    }
    if (!SQL_SUCCEEDED(deleted)) {
        changed = Differences(before, ReadDir(ws.Dir));
        if (!changed.empty()) fail("the failed DELETE (" + state + ") changed " + changed);
        if (c.MustWork) fail("DELETE refused (" + state + ")");
        return problems;
    }
    if (!SQL_SUCCEEDED(closed)) fail("disconnect after DELETE fails (" + state + ")");
    files = CheckTableFiles(ws.Dir, TABLE, c.Damaged);
    if (!files.Problem.empty()) fail("after DELETE and pack: " + files.Problem);
    if (files.Deleted != 0) fail("the pack left " + std::to_string(files.Deleted) + " deleted records");
    if (files.Ids != expected) fail("after DELETE and pack the files hold IDs " + IdText(files.Ids));
    std::set<std::string> listing = ListDir(ws.Dir);
    for (const std::string& name : listing)
        if (ROADS_FILES.count(name) == 0) fail("the directory keeps " + name);
    if (!ListDir(ws.Tmp).empty()) fail("TMPDIR keeps " + *ListDir(ws.Tmp).begin());
    return problems;
}

// What the driver makes of the table as it is: "" when it reads every value, a writer's open
// changes no byte, and a DELETE with its pack succeeds; else what it refused or repaired first.
std::string DriverVerdict(const Workspace& ws) {
    Session s;
    std::string state;
    if (!s.Connect(ws.Dir)) return "connect fails";
    if (!s.ReadAll(TABLE, &state)) return "SELECT * fails (" + state + ")";
    Snapshot before = ReadDir(ws.Dir);
    if (!SQL_SUCCEEDED(s.Exec("DELETE FROM ROADS WHERE ID = -1", &state))) return "a writer's open is refused (" + state + ")";
    std::string changed = Differences(before, ReadDir(ws.Dir));
    if (!changed.empty()) return "a writer's open repairs " + changed;
    if (!SQL_SUCCEEDED(s.Exec("DELETE FROM ROADS WHERE ID = 7", &state))) return "DELETE with its pack fails (" + state + ")";
    return "";
}

// qrncheck on the damaged files against the driver's verdict: ok exactly when the driver takes the
// table as it is (or, readsThrough, never ok although the driver takes it as it is); and
// what --repair calls ok the driver takes as it is. "" or what disagrees.
std::string Agreement(const Workspace& ws, const Snapshot& damaged, bool mustWork, bool readsThrough) {
    std::string problems;
    auto fail = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
    RestoreDir(ws.Dir, damaged);
    CheckRun check = RunQrncheck(ws.Dir);
    std::string changed = Differences(damaged, ReadDir(ws.Dir));
    if (!changed.empty()) fail("qrncheck changed " + changed);
    std::string verdict = DriverVerdict(ws);
    bool driverTakes = verdict.empty();
    if (check.ExitStatus != 0 && check.ExitStatus != 1) fail("qrncheck exits " + std::to_string(check.ExitStatus));
    if (readsThrough ? check.ExitStatus == 0 || !driverTakes : (check.ExitStatus == 0) != driverTakes)
        fail("qrncheck says \"" + check.Output.substr(0, check.Output.find('\n')) + "\" but the driver " +
             (driverTakes ? "takes the table as it is" : verdict));

    RestoreDir(ws.Dir, damaged);
    CheckRun repaired = RunQrncheck("--repair " + ws.Dir);
    if (mustWork && repaired.ExitStatus != 0) fail("qrncheck --repair does not mend it: " + repaired.Output);
    if (repaired.ExitStatus == 0) {
        verdict = DriverVerdict(ws);
        if (!verdict.empty()) fail("after qrncheck --repair calls it ok, " + verdict);
    }
    RestoreDir(ws.Dir, damaged);
    return problems;
}

class DamagedTableTest : public ::testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite() { UseTestDriver(); }
};

const std::vector<long> ALL = Ids(1, BASE_ROWS);


const DamageCase CASES[] = {
    // Left by a crash: the next writer drops what was never committed.
    {"AttributeRecordPastTheCountIsDropped", "attribute record past the counted data",
     [](Snapshot& f, const std::string&) { AppendUncountedAttribute(f, 121); }, ALL, true, {}, {}},
    {"GeometryRecordPastTheCountIsDropped", "geometry record past the attribute file's count",
     [](Snapshot& f, const std::string&) { AppendGeometry(f, 121); }, ALL, true, {}, {}},
    {"UncountedRecordInBothFilesIsDropped", "both files hold an uncounted record",
     [](Snapshot& f, const std::string&) {
         AppendGeometry(f, 121);
         AppendUncountedAttribute(f, 121);
     },
     ALL, true, {}, {}},
    // A power cut in an INSERT that kept the attribute header but not its record: the file short
    // of it, or holding a hole after the old end-of-file byte where a later write reached further.
    {"AttributeHeaderWithoutItsRecordIsLowered", "attribute header counting an appended record the file lacks",
     [](Snapshot& f, const std::string&) {
         AppendGeometry(f, 121);
         PutLittle32(Dbf(f), 4, Little32(Dbf(f), 4) + 1);
     },
     ALL, true, {}, {}},
    {"AttributeRecordLostBehindItsEndByteIsLowered", "attribute header counting an appended record left as a hole",
     [](Snapshot& f, const std::string&) {
         AppendGeometry(f, 121);
         Bytes& dbf = Dbf(f);
         PutLittle32(dbf, 4, Little32(dbf, 4) + 1);
         dbf.resize(DbfRecordAt(dbf, Little32(dbf, 4)), 0);
         dbf.push_back(0x1A);
     },
     ALL, true, {}, {}},
    {"GeometryMarkedDeletedAloneKeepsItsRow", "geometry marked deleted for a row the attribute file keeps",
     [](Snapshot& f, const std::string&) { DeleteGeometry(f, 29); }, ALL, true, {}, {30}, true},
    {"IndexCutBeforeItsHeaderIsRepaired", "uncounted geometry record whose index entry a killed repair already cut",
     [](Snapshot& f, const std::string&) {
         AppendGeometry(f, 121);
         Qrx(f).resize(Qrx(f).size() - 8);  // the headers still count the record
     },
     ALL, true, {}, {}},
    {"GeometryRecordPastTheIndexCountIsDropped", "geometry record, its main header and index entry written, not the index header",
     [](Snapshot& f, const std::string&) {
         size_t indexSize = Qrx(f).size();
         AppendGeometry(f, 121);
         SetFileLength(Qrx(f), indexSize);
     },
     ALL, true, {}, {}},
    {"MainFileCutBeforeItsHeaderIsRepaired", "geometry main file cut by a killed repair before its header was rewritten",
     [](Snapshot& f, const std::string&) { SetFileLength(Qrn(f), Qrn(f).size() + 28); }, ALL, true, {}, {}},
    {"GeometryHeaderLengthGarbageIsRewritten", "geometry header length far shorter than the file",
     [](Snapshot& f, const std::string&) { SetFileLength(Qrn(f), 60); }, ALL, true, {}, {}},
    {"AttributeMarkedDeletedAloneDropsItsRow", "attribute marked deleted, geometry not",
     [](Snapshot& f, const std::string&) { DeleteAttribute(f, 29); }, Ids(1, BASE_ROWS, {30}), true, {}, {}, true},
    {"PackCopiesWithMarkerAreFinished", "pack copies complete, with their marker",
     [](Snapshot& f, const std::string& scratch) {
         Snapshot packed = StartPackOfFiveAndSix(f, scratch);
         f["ROADS.PKD"] = packed.at("ROADS.DBF");
         f["ROADS.PKQ"] = packed.at("ROADS.QRN");
         f["ROADS.PKX"] = packed.at("ROADS.QRX");
         f["ROADS.PKM"] = PackMarker(packed);
     },
     Ids(1, BASE_ROWS, {5, 6}), true, {}, {}},
    {"HalfRenamedPackWithMarkerIsFinished", "pack with its marker, the geometry pair already renamed",
     [](Snapshot& f, const std::string& scratch) {
         Snapshot packed = StartPackOfFiveAndSix(f, scratch);
         f["ROADS.QRN"] = packed.at("ROADS.QRN");
         f["ROADS.QRX"] = packed.at("ROADS.QRX");
         f["ROADS.PKD"] = packed.at("ROADS.DBF");
         f["ROADS.PKM"] = PackMarker(packed);
     },
     Ids(1, BASE_ROWS, {5, 6}), true, {}, {}},
    {"PackMarkerWithTheAttributeCopyAloneIsRefused", "pack marker and attribute copy, geometry neither copied nor renamed",
     [](Snapshot& f, const std::string& scratch) {
         Snapshot packed = StartPackOfFiveAndSix(f, scratch);
         f["ROADS.PKD"] = packed.at("ROADS.DBF");
         f["ROADS.PKM"] = PackMarker(packed);
     },
     {}, false, {}, {}},
    {"PackCopiesWithoutMarkerAreDiscarded", "pack copies without a marker, one of them cut",
     [](Snapshot& f, const std::string& scratch) {
         Snapshot packed = StartPackOfFiveAndSix(f, scratch);
         f["ROADS.PKD"] = packed.at("ROADS.DBF");
         f["ROADS.PKQ"] = Bytes(packed.at("ROADS.QRN").begin(), packed.at("ROADS.QRN").begin() + 700);
     },
     Ids(1, BASE_ROWS, {5, 6}), true, {}, {}},

    // Damage no crash leaves: the right rows or a clear error.
    {"AttributeCountBeyondTheFile", "attribute header counts two records more than the file holds",
     [](Snapshot& f, const std::string&) { PutLittle32(Dbf(f), 4, Little32(Dbf(f), 4) + 2); }, ALL, false, {},
     {}},
    {"AttributeFileCutInsideARecord", "attribute file cut inside its last record",
     [](Snapshot& f, const std::string&) { Dbf(f).resize(Dbf(f).size() - 20); }, Ids(1, BASE_ROWS - 1), false,
     {}, {}},
    {"GeometryBehindTheAttributeFile", "geometry index counts one record fewer than the attribute file",
     [](Snapshot& f, const std::string&) {
         Qrx(f).resize(Qrx(f).size() - 8);
         Qrn(f).resize(Qrn(f).size() - 28);
         SetFileLength(Qrx(f), Qrx(f).size());
         SetFileLength(Qrn(f), Qrn(f).size());
     },
     ALL, false, {}, {}},
    {"IndexCutShortOfTheAttributeCount", "geometry index cut by one entry, its header counting the entry",
     [](Snapshot& f, const std::string&) { Qrx(f).resize(Qrx(f).size() - 8); }, ALL, false, {}, {}},
    {"GeometryTwoRecordsAheadIsRefused", "geometry file two records ahead of the attribute file",
     [](Snapshot& f, const std::string&) {
         AppendGeometry(f, 121);
         AppendGeometry(f, 122);
     },
     ALL, false, {}, {}},
    {"GeometryIndexEntryPastTheFile", "geometry index entry pointing past the geometry file",
     [](Snapshot& f, const std::string&) { PutBig32(Qrx(f), IndexEntryAt(50), 0x00100000); }, ALL, false, {51},
     {}},
    {"GeometryFileCutInsideARecord", "geometry file cut inside its last record",
     [](Snapshot& f, const std::string&) {
         Qrn(f).resize(Qrn(f).size() - 10);
     },
     ALL, false, {BASE_ROWS}, {}},
    {"GeometryHeaderLengthBeyondTheFile", "geometry header length longer than the file",
     [](Snapshot& f, const std::string&) { SetFileLength(Qrn(f), Qrn(f).size() + 200); }, ALL, false, {}, {}},
    {"GeometryIndexHeaderLengthShort", "geometry index header length shorter than the file",
     [](Snapshot& f, const std::string&) { SetFileLength(Qrx(f), Qrx(f).size() - 16); }, ALL, false, {}, {}},
};

}  // namespace

// Reads, then INSERT, DELETE and the pack at close on the damaged table.
TEST_P(DamagedTableTest, RightRowsOrAClearErrorAndNoChangeOnFailure) {
    const DamageCase& c = CASES[GetParam()];
    SCOPED_TRACE(c.Name);
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    Snapshot damaged = ReadDir(ws.Dir);
    c.Damage(damaged, ws.Root + "/scratch");
    RestoreDir(ws.Dir, damaged);
    EXPECT_EQ(Exercise(c, ws), "");
}

TEST_P(DamagedTableTest, QrncheckCallsOkExactlyWhatTheDriverTakesAsItIs) {
    const DamageCase& c = CASES[GetParam()];
    SCOPED_TRACE(c.Name);
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    Snapshot damaged = ReadDir(ws.Dir);
    c.Damage(damaged, ws.Root + "/scratch");
    EXPECT_EQ(Agreement(ws, damaged, c.MustWork, c.QrncheckStricter), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTableTest, ::testing::Range<size_t>(0, sizeof CASES / sizeof CASES[0]),
                         [](const ::testing::TestParamInfo<size_t>& info) { return CASES[info.param].Test; });

namespace {

// Damage that breaks what the driver relies on in the files' contents; only qrncheck and the
// driver's verdict are asked about.
struct ContentDamage {
    const char* Test;
    const char* Name;
    std::function<void(Snapshot&)> Damage;
    bool ReadsThrough;  // the driver reads through it; qrncheck reports it all the same
};

const ContentDamage CONTENT_CASES[] = {
    {"HeaderLengthOneByteLong", "attribute header length one byte past the descriptors",
     [](Snapshot& f) { Dbf(f).at(8) = static_cast<unsigned char>(Dbf(f).at(8) + 1); }, false},
    {"UnknownFieldType", "a field of an unknown type", [](Snapshot& f) { Dbf(f).at(32 + 2 * 32 + 11) = 'Q'; }, false},
    {"GarbageInANumberField", "letters in a number field",
     [](Snapshot& f) { std::memcpy(&Dbf(f).at(DbfRecordAt(Dbf(f), 29) + 1 + 10 + 12), "12abc.x", 7); }, false},
    {"DeletionFlagNeitherBlankNorStar", "a deletion flag that is neither blank nor '*'",
     [](Snapshot& f) { Dbf(f).at(DbfRecordAt(Dbf(f), 29)) = 'X'; }, true},
    {"GeometryRecordHeaderWithAnotherNumber", "a geometry record header giving another record number",
     [](Snapshot& f) { PutBig32(Qrn(f), size_t(Big32(Qrx(f), IndexEntryAt(29))) * 2, 99); }, false},
    {"GeometryOfFixedSizeRecords", "a geometry file of fixed-size records without an index",
     [](Snapshot& f) {
         PutBig32(Qrn(f), 8, 28);
         f.erase("ROADS.QRX");
     },
     false},
};

class ContentDamageTest : public ::testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite() { UseTestDriver(); }
};

}  // namespace

TEST_P(ContentDamageTest, QrncheckCallsNoTableOkThatTheDriverRefuses) {
    const ContentDamage& c = CONTENT_CASES[GetParam()];
    SCOPED_TRACE(c.Name);
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    Snapshot damaged = ReadDir(ws.Dir);
    c.Damage(damaged);
    EXPECT_EQ(Agreement(ws, damaged, false, c.ReadsThrough), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentDamageTest,
                         ::testing::Range<size_t>(0, sizeof CONTENT_CASES / sizeof CONTENT_CASES[0]),
                         [](const ::testing::TestParamInfo<size_t>& info) { return CONTENT_CASES[info.param].Test; });

// A DELETE that fails part way, on a record it cannot read or a table it cannot write, deletes
// nothing: both files keep every byte, also after the statement and the connection are closed.
TEST_F(DamagedTableTest, FailedDeleteChangesNothing) {
    struct Case {
        const char* Name;
        std::function<void(Snapshot&)> Damage;
        const char* Sql;
    };
    const Case cases[] = {
        {"garbage in the ID of record 20, rows before it match",
         [](Snapshot& f) { Dbf(f).at(DbfRecordAt(Dbf(f), 20) + 5) = 'x'; }, "DELETE FROM ROADS WHERE ID > 10"},
        {"garbage in the ID of the last record",
         [](Snapshot& f) { Dbf(f).at(DbfRecordAt(Dbf(f), BASE_ROWS - 1) + 5) = 'x'; },
         "DELETE FROM ROADS WHERE ID < 100"},
        {"geometry of fixed-size records without an index",
         [](Snapshot& f) {
             PutBig32(Qrn(f), 8, 28);
             f.erase("ROADS.QRX");
         },
         "DELETE FROM ROADS WHERE ID = 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Workspace ws;
        ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
        Snapshot damaged = ReadDir(ws.Dir);
        c.Damage(damaged);
        RestoreDir(ws.Dir, damaged);
        std::string state;
        SQLRETURN rc;
        {
            Session s;
            ASSERT_TRUE(s.Connect(ws.Dir));
            rc = s.Exec(c.Sql, &state);
            s.Disconnect();
        }
        EXPECT_FALSE(SQL_SUCCEEDED(rc));
        EXPECT_EQ(state, "S0000");
        EXPECT_EQ(Differences(damaged, ReadDir(ws.Dir)), "");
    }
}

// A deleted record has lost its length. When it is the last counted one and a crash left an
// uncounted record behind it, the repair cuts the main file where that record begins, which the
// index entry past the count tells, and not where the header says the file ends.
TEST_F(DamagedTableTest, GeometryRecordPastADeletedLastRecordIsDropped) {
    Workspace ws;
    ASSERT_EQ(MakeRoads(ws.Dir, BASE_ROWS), "");
    Snapshot f = ReadDir(ws.Dir);
    DeleteAttribute(f, BASE_ROWS - 1);
    DeleteGeometry(f, BASE_ROWS - 1);
    const Snapshot marked = f;
    size_t indexSize = Qrx(f).size();
    AppendGeometry(f, 121);
    SetFileLength(Qrx(f), indexSize);  // the main header counts the record, the index header not
    RestoreDir(ws.Dir, f);
    std::string state;
    {
        Session s;
        ASSERT_TRUE(s.Connect(ws.Dir));
        ASSERT_TRUE(SQL_SUCCEEDED(s.Exec("DELETE FROM ROADS WHERE ID = -1", &state))) << state;
    }
    EXPECT_EQ(Differences(marked, ReadDir(ws.Dir)), "");
}

// qrncheck: checks the tables of a database directory without changing them; --repair applies the
// recovery that opening a table for writing performs, to the tables found wrong.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "platform/platform.h"
#include "table/table.h"
#include "tables.h"

namespace {

enum {
    EXIT_ALL_OK = 0,
    EXIT_PROBLEMS = 1,  // a table is damaged, could not be repaired, or is held by another process
    EXIT_USAGE = 2      // bad arguments, or the directory cannot be searched
};

void PrintUsage(FILE* out) {
    fputs("usage: qrncheck [--repair] DIRECTORY\n"
          "Checks every table of DIRECTORY (NAME.DBF with NAME.QRN and NAME.QRX) and prints one line\n"
          "per table: \"ok\" or what is wrong, and a line for a pack that is owed. Files are only\n"
          "read. With --repair, each table found wrong is opened for writing once, which applies the\n"
          "driver's crash recovery, and checked again; the files of a name without its NAME.QRN,\n"
          "left by an unfinished CREATE TABLE or DROP TABLE, are removed. Exit status: 0 all tables\n"
          "ok, 1 a table is not ok, 2 usage or directory error.\n",
          out);
}

// The table layer's explicit repair: the recovery any writer applies at open, and what only an
// explicit repair does, each said on a line of its own; a refusal is said with its reason. Of a
// name without its geometry file, removes the leftovers, as DROP TABLE of that name does.
bool RepairTable(DatabaseInfo* database, const std::string& diskName, bool absent) {
    char tableName[TBL_NAME_SIZE];
    snprintf(tableName, sizeof tableName, "%s", diskName.c_str());
    PlatOemToAnsi(tableName);  // the table layer takes names in the ANSI code page
    if (absent) return TblDropTable(database, tableName) == TBL_OK;
    TblRepairReport report;
    bool repaired = TblRepairTable(database, tableName, &report) == TBL_OK;
    const char* name = diskName.c_str();
    if (report.ExtraGeometry > 0)
        printf("%s: dropped %d geometry record%s past the attribute file's count\n", name, (int)report.ExtraGeometry,
               report.ExtraGeometry == 1 ? "" : "s");
    if (report.MarkedGeometry > 0)
        printf("%s: marked deleted the geometry of %d row%s deleted in the attribute file only\n", name,
               (int)report.MarkedGeometry, report.MarkedGeometry == 1 ? "" : "s");
    if (report.UnmarkedGeometry > 0)
        printf("%s: restored by a pack the geometry of %d row%s deleted in the geometry only\n", name,
               (int)report.UnmarkedGeometry, report.UnmarkedGeometry == 1 ? "" : "s");
    if (!repaired && database->Refusal[0] != '\0') {
        const char* reason = strchr(database->Refusal, ':');
        printf("%s: repair refused:%s\n", name, reason != nullptr ? reason + 1 : database->Refusal);
    }
    return repaired;
}

void PrintReport(const std::string& name, const char* prefix, const CheckReport& report) {
    printf("%s: %s%s\n", name.c_str(), prefix, report.Text);
    if (report.PackBytes >= 0)
        printf("%s: a pack is owed (%u deleted %s); it needs %lld bytes free beside the table for its copies\n",
               name.c_str(), (unsigned)report.DeletedRows, report.DeletedRows == 1 ? "row" : "rows",
               (long long)report.PackBytes);
}

}  // namespace

int main(int argc, char** argv) {
    bool repair = false;
    const char* directory = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--repair") == 0) {
            repair = true;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return EXIT_ALL_OK;
        } else if (argv[i][0] == '-' || directory) {
            PrintUsage(stderr);
            return EXIT_USAGE;
        } else {
            directory = argv[i];
        }
    }
    if (!directory) {
        PrintUsage(stderr);
        return EXIT_USAGE;
    }

    std::vector<std::string> names;
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        fprintf(stderr, "qrncheck: %s is not a directory\n", directory);
        return EXIT_USAGE;
    }
    DatabaseInfo* database = TblConnect(directory, nullptr, nullptr, nullptr);
    if (!database || !CheckListTables(directory, &names)) {
        fprintf(stderr, "qrncheck: %s cannot be searched for tables\n", directory);
        if (database) TblDisconnect(database);
        return EXIT_USAGE;
    }

    int status = EXIT_ALL_OK;
    CheckReport report;
    for (const std::string& name : names) {
        CheckTable(database, name.c_str(), &report);
        PrintReport(name, "", report);
        if (report.Status == CHECK_DAMAGED && repair) {
            bool absent = report.Absent;
            bool repaired = RepairTable(database, name, absent);
            CheckTable(database, name.c_str(), &report);
            if (repaired && absent && report.Status == CHECK_OK) {
                printf("%s: after repair: leftovers removed\n", name.c_str());
            } else {
                PrintReport(name, repaired ? "after repair: " : "repair failed: ", report);
            }
        }
        if (report.Status != CHECK_OK) status = EXIT_PROBLEMS;
    }
    TblDisconnect(database);
    return status;
}

// Test helper: a private driver-manager configuration (odbcinst.ini naming the built driver, odbc.ini) in a temporary directory.
#ifndef QRN_TESTS_ODBC_ENV_H
#define QRN_TESTS_ODBC_ENV_H

#include <string>
#include <utility>
#include <vector>

namespace qrntest {

// A new empty directory under $TMPDIR (or /tmp); empty string on failure.
std::string MakeTempDir(const char* prefix = "qrn");
// Removes a directory and everything below it.
void RemoveTree(const std::string& path);
// The built driver: $QRN_BUILD_DIR/qrnodbc/driver/libqrnodbc.so, else the path this build knows.
std::string DriverLibraryPath();
// The built Unicode driver: $QRN_BUILD_DIR/qrnodbc/odbc3/libqrnodbcw.so, else the path this build knows.
std::string UnicodeDriverLibraryPath();

// Construct before the driver manager is first used in the process: it writes odbcinst.ini with
// the driver "QRNODBC" (Driver= and Setup= the built library, Threading = 2) and the driver
// "QRNODBC Unicode" (Driver= the Unicode library, Setup= the ANSI one), an empty system
// odbc.ini and a user odbc.ini for the data sources, and points ODBCSYSINI, ODBCINSTINI and
// ODBCINI at them. The destructor restores the variables and removes the directory.
class OdbcEnv {
public:
    OdbcEnv();
    ~OdbcEnv();
    OdbcEnv(const OdbcEnv&) = delete;
    OdbcEnv& operator=(const OdbcEnv&) = delete;

    bool Ok() const { return ok_; }
    const std::string& ConfigDir() const { return dir_; }
    std::string OdbcIniPath() const { return dir_ + "/user/odbc.ini"; }  // ODBCINI
    std::string OdbcInstIniPath() const { return dir_ + "/odbcinst.ini"; }

    // Adds the data source [name] with Driver = driver, DBQ = directory and any extra keys.
    bool AddDsn(const std::string& name, const std::string& directory,
                const std::vector<std::pair<std::string, std::string>>& extra = {},
                const std::string& driver = "QRNODBC");

private:
    std::string dir_;
    bool ok_ = false;
    std::vector<std::pair<std::string, std::string>> saved_;  // variable, old value ("\x01" = unset)
};

}  // namespace qrntest

#endif

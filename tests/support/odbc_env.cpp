// Private driver-manager configuration for tests, and temporary directories.
#include "odbc_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrntest {

namespace {

// Gives a test process its own driver-manager configuration and removes it afterwards. The OdbcEnv
// constructor creates a temporary directory, writes the ini files there and only then redirects
// the environment variables, saving their old values. ok_ turns true last, so an early return
// leaves the environment as it was and makes AddDsn refuse. The destructor restores the variables
// before it deletes the directory tree.
const char* const UNSET = "\x01";

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

}  // namespace

std::string MakeTempDir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string templ = std::string(base) + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy with its own
    // terminator.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return std::string();
    return std::string(buf.data());
}

void RemoveTree(const std::string& path) {
    // FTW_DEPTH visits a directory's contents before the directory, which remove can delete only
    // when empty. FTW_PHYS reports symbolic links without following them, so their targets
    // survive.
    if (!path.empty()) ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string DriverLibraryPath() {
    const char* build = std::getenv("QRN_BUILD_DIR");
    if (build != nullptr && *build != '\0') return std::string(build) + "/qrnodbc/driver/libqrnodbc.so";
#ifdef QRN_DEFAULT_DRIVER_PATH
    return QRN_DEFAULT_DRIVER_PATH;
#else
    return "libqrnodbc.so";
#endif
}

std::string UnicodeDriverLibraryPath() {
    const char* build = std::getenv("QRN_BUILD_DIR");
    if (build != nullptr && *build != '\0') return std::string(build) + "/qrnodbc/odbc3/libqrnodbcw.so";
#ifdef QRN_DEFAULT_UNICODE_DRIVER_PATH
    return QRN_DEFAULT_UNICODE_DRIVER_PATH;
#else
    return "libqrnodbcw.so";
#endif
}

OdbcEnv::OdbcEnv() {
    dir_ = MakeTempDir("qrn-odbc");
    if (dir_.empty()) return;
    std::string driver = DriverLibraryPath();
    {
        std::ofstream inst(OdbcInstIniPath());
        inst << "[ODBC]\nTrace = No\n\n"
             << "[QRNODBC]\n"
             << "Description = QRNODBC test driver\n"
             << "Driver = " << driver << "\n"
             << "Setup = " << driver << "\n"
             << "Threading = 2\n\n"
             << "[QRNODBC Unicode]\n"
             << "Description = QRNODBC Unicode test driver\n"
             << "Driver = " << UnicodeDriverLibraryPath() << "\n"
             << "Setup = " << driver << "\n"
             << "Threading = 2\n";
        if (!inst) return;
    }
    {
        // The system odbc.ini beside odbcinst.ini stays empty; data sources go to the user file.
        std::ofstream sys(dir_ + "/odbc.ini");
        if (::mkdir((dir_ + "/user").c_str(), 0700) != 0) return;
        std::ofstream ini(OdbcIniPath());
        if (!sys || !ini) return;
    }
    const std::pair<const char*, std::string> vars[] = {
        {"ODBCSYSINI", dir_},
        {"ODBCINSTINI", "odbcinst.ini"},
        {"ODBCINI", OdbcIniPath()},
    };
    for (const auto& v : vars) {
        const char* old = std::getenv(v.first);
        saved_.emplace_back(v.first, old != nullptr ? std::string(old) : std::string(UNSET));
        ::setenv(v.first, v.second.c_str(), 1);
    }
    ok_ = true;
}

OdbcEnv::~OdbcEnv() {
    for (const auto& v : saved_) {
        if (v.second == UNSET)
            ::unsetenv(v.first.c_str());
        else
            ::setenv(v.first.c_str(), v.second.c_str(), 1);
    }
    RemoveTree(dir_);
}

bool OdbcEnv::AddDsn(const std::string& name, const std::string& directory,
                     const std::vector<std::pair<std::string, std::string>>& extra, const std::string& driver) {
    if (!ok_) return false;
    std::ofstream ini(OdbcIniPath(), std::ios::app);
    ini << "\n[" << name << "]\n"
        << "Driver = " << driver << "\n"
        << "DBQ = " << directory << "\n";
    for (const auto& kv : extra) ini << kv.first << " = " << kv.second << "\n";
    ini.flush();
    return static_cast<bool>(ini);
}

}  // namespace qrntest

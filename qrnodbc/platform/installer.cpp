// The installer operations through the system's ODBC installer library (odbcinst / odbccp32).
#include "platform/installer.h"

#if defined(_WIN32)
#include <windows.h>
#endif
#include <odbcinst.h>

#include <cstring>

namespace {
const char PROFILE_FILE[] = "ODBC.INI";

void CopyDefault(const char* defaultValue, char* out, int outMax) {
    size_t n = defaultValue ? strlen(defaultValue) : 0;
    if (n > size_t(outMax - 1)) n = size_t(outMax - 1);
    if (n) memcpy(out, defaultValue, n);
    out[n] = '\0';
}
}  // namespace

int PlatInstGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outMax) {
    if (!out || outMax <= 0) return 0;
    // A null or empty section or key would list sections or keys instead of reading a value.
    if (!section || !*section || !key || !*key) {
        CopyDefault(defaultValue, out, outMax);
        return int(strlen(out));
    }
    out[0] = '\0';
    SQLGetPrivateProfileString(section, key, defaultValue ? defaultValue : "", out, outMax, PROFILE_FILE);
    out[outMax - 1] = '\0';
    return int(strlen(out));
}

bool PlatInstWriteProfileString(const char* section, const char* key, const char* value) {
    if (!section || !*section || !key || !*key) return false;
    return SQLWritePrivateProfileString(section, key, value, PROFILE_FILE) != 0;
}

bool PlatInstWriteDsn(const char* dsn, const char* driver) {
    if (!dsn || !*dsn) return false;
    return SQLWriteDSNToIni(dsn, driver ? driver : "") != 0;
}

bool PlatInstRemoveDsn(const char* dsn) {
    if (!dsn || !*dsn) return false;
    return SQLRemoveDSNFromIni(dsn) != 0;
}

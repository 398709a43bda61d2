// The ODBC installer operations on the "ODBC.INI" profile: profile strings and data-source entries.
#ifndef QRN_INSTALLER_H
#define QRN_INSTALLER_H

// Reads key in section into out (at most outMax - 1 characters and a NUL);
// out receives defaultValue when the key is absent. Returns the characters
// stored. An empty section holds no keys.
int PlatInstGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outMax);

// Writes key = value in section. True when the installer accepted it.
bool PlatInstWriteProfileString(const char* section, const char* key, const char* value);

// Creates (or replaces) the data-source entry dsn for the driver description.
bool PlatInstWriteDsn(const char* dsn, const char* driver);

// Removes the data-source entry dsn with all its keys.
bool PlatInstRemoveDsn(const char* dsn);

#endif

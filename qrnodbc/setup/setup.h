// Data-source setup: the installer entry point ConfigDSN and the setup and directory dialogs.
#ifndef QRN_SETUP_H
#define QRN_SETUP_H

#include <cstddef>
#include <cstdint>

#include "platform/dialog.h"

// Request codes of ConfigDSN.
enum {
    SETUP_ADD_DSN = 1,
    SETUP_CONFIG_DSN = 2,
    SETUP_REMOVE_DSN = 3
};

// Field sizes, NUL included.
enum {
    SETUP_DSN_SIZE = 33,
    SETUP_DBQ_SIZE = 128,
    SETUP_UID_SIZE = 64,
    SETUP_DRIVER_SIZE = 256
};

// The working record of one ConfigDSN call; dlgSetup's initialisation value.
struct SetupInfo {
    uint16_t Request;
    char Dsn[SETUP_DSN_SIZE];     // the entry being configured or removed
    char NewDsn[SETUP_DSN_SIZE];  // the name the entry is written under
    char Dbq[SETUP_DBQ_SIZE];     // database directory
    char Uid[SETUP_UID_SIZE];     // user id
};

// Reads a key=value list (each string NUL-ended, the list ended by an empty
// string; null = empty) into info: DSN into Dsn and NewDsn, DBQ, UID; other
// keys (PWD among them) are ignored, strings without "=" skipped. False for an
// empty key or a value too long for its field; info may then be partly filled.
bool SetupParseAttributes(const char* attributes, SetupInfo* info);

// True when the counted key equals name (given in capitals) without regard to
// ASCII case; attribute lists and connection strings share their keys.
bool SetupKeyIs(const char* key, size_t keyLength, const char* name);

// Cleans a directory typed into a dialog, in place: to the OEM code page,
// blanks removed at both ends, empty becomes ".", otherwise one trailing
// backslash is removed.
void SetupCleanDirectory(char* directory);

extern "C" {

// Adds, changes or removes a data source. hwndParent null = no dialog.
// TRUE (1) or FALSE (0).
int PLAT_CALLBACK ConfigDSN(PLAT_WINDOW hwndParent, uint16_t fRequest, const char* lpszDriver,
                            const char* lpszAttributes);

// Procedure of the setup dialog; the initialisation lParam is the SetupInfo.
// Ends with 1 for OK, 0 for Cancel.
intptr_t PLAT_CALLBACK dlgSetup(PLAT_WINDOW hwnd, unsigned message, uintptr_t wParam, intptr_t lParam);

// Procedure of the directory dialog; the initialisation lParam is the caller's
// SETUP_DBQ_SIZE-byte directory buffer, which OK rewrites. 1 for OK, 0 for Cancel.
intptr_t PLAT_CALLBACK dlgDirectory(PLAT_WINDOW hwnd, unsigned message, uintptr_t wParam, intptr_t lParam);
}

#endif

// ConfigDSN: adding, changing and removing data sources in the ODBC.INI profile.
#include "setup/setup.h"

#include <cstring>

#include "platform/installer.h"
#include "platform/platform.h"

namespace {

enum { CAPTION_ID = 1000, OVERWRITE_ID = 1001 };

// Copies value into a field of fieldSize bytes; false when it does not fit.
bool CopyField(char* field, size_t fieldSize, const char* value) {
    size_t n = strlen(value);
    if (n >= fieldSize) return false;
    memcpy(field, value, n + 1);
    return true;
}

// Reads a profile value into a field; a stored value too long for the field is refused.
bool ReadField(const char* section, const char* key, const char* defaultValue, char* field, size_t fieldSize) {
    char buffer[SETUP_DRIVER_SIZE + 2];
    PlatInstGetProfileString(section, key, defaultValue, buffer, int(sizeof buffer));
    return CopyField(field, fieldSize, buffer);
}

bool DsnExists(const char* dsn) {
    char driver[SETUP_DRIVER_SIZE];
    PlatInstGetProfileString(dsn, "DRIVER", "", driver, int(sizeof driver));
    return driver[0] != '\0';
}

bool ConfirmOverwrite(PLAT_WINDOW owner) {
    char caption[100];
    char text[128];
    PlatLoadString(CAPTION_ID, caption, int(sizeof caption));
    PlatLoadString(OVERWRITE_ID, text, int(sizeof text));
    return PlatMessageBoxOkCancel(owner, text, caption) == PLAT_ID_OK;
}

// Writes the keys the setup owns. PWD is never written.
void WriteKeys(const SetupInfo* info) {
    PlatInstWriteProfileString(info->NewDsn, "DBQ", info->Dbq);
    if (info->Uid[0] != '\0') PlatInstWriteProfileString(info->NewDsn, "UID", info->Uid);
}

bool RunSetupDialog(PLAT_WINDOW owner, SetupInfo* info) {
    return PlatDialogBox(PLAT_DLG_SETUP, owner, dlgSetup, reinterpret_cast<intptr_t>(info)) != 0;
}

bool AddDsn(PLAT_WINDOW owner, const char* driver, SetupInfo* info) {
    if (owner && !RunSetupDialog(owner, info)) return false;
    if (DsnExists(info->NewDsn)) {
        if (owner && !ConfirmOverwrite(owner)) return false;
        if (!PlatInstRemoveDsn(info->NewDsn)) return false;
    }
    if (!PlatInstWriteDsn(info->NewDsn, driver)) return false;
    WriteKeys(info);
    return true;
}

bool ChangeDsn(PLAT_WINDOW owner, const char* driver, SetupInfo* info) {
    if (info->Dsn[0] != '\0') {
        if (info->Dbq[0] == '\0' && !ReadField(info->Dsn, "DBQ", ".", info->Dbq, sizeof info->Dbq)) return false;
        if (info->Uid[0] == '\0' && !ReadField(info->Dsn, "UID", "", info->Uid, sizeof info->Uid)) return false;
    }
    if (owner && !RunSetupDialog(owner, info)) return false;
    if (PlatCompareNoCase(info->NewDsn, info->Dsn) != 0) {
        // Without a name there is no old entry to remove: fail before writing anything.
        if (info->Dsn[0] == '\0') return false;
        if (DsnExists(info->NewDsn)) {
            if (!ConfirmOverwrite(owner)) return false;
            if (!PlatInstRemoveDsn(info->NewDsn)) return false;
        }
        // The new entry is written before the old one goes, so a rename that
        // cannot be written leaves the data source where it was.
        if (!PlatInstWriteDsn(info->NewDsn, driver)) return false;
        if (!PlatInstRemoveDsn(info->Dsn)) return false;
    }
    WriteKeys(info);
    return true;
}

}  // namespace

bool SetupKeyIs(const char* key, size_t keyLength, const char* name) {
    if (strlen(name) != keyLength) return false;
    for (size_t i = 0; i < keyLength; ++i) {
        char c = key[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != name[i]) return false;
    }
    return true;
}

bool SetupParseAttributes(const char* attributes, SetupInfo* info) {
    if (!attributes) return true;
    for (const char* item = attributes; *item != '\0'; item += strlen(item) + 1) {
        const char* equals = strchr(item, '=');
        if (!equals) continue;
        if (equals == item) return false;
        size_t keyLength = size_t(equals - item);
        const char* value = equals + 1;
        if (SetupKeyIs(item, keyLength, "DSN")) {
            if (!CopyField(info->Dsn, sizeof info->Dsn, value)) return false;
            strcpy(info->NewDsn, info->Dsn);
        } else if (SetupKeyIs(item, keyLength, "DBQ")) {
            if (!CopyField(info->Dbq, sizeof info->Dbq, value)) return false;
        } else if (SetupKeyIs(item, keyLength, "UID")) {
            if (!CopyField(info->Uid, sizeof info->Uid, value)) return false;
        }
    }
    return true;
}

extern "C" int PLAT_CALLBACK ConfigDSN(PLAT_WINDOW hwndParent, uint16_t fRequest, const char* lpszDriver,
                                       const char* lpszAttributes) {
    SetupInfo info;
    memset(&info, 0, sizeof info);
    info.Request = fRequest;
    if (!SetupParseAttributes(lpszAttributes, &info)) return 0;
    switch (fRequest) {
    case SETUP_ADD_DSN:
        return AddDsn(hwndParent, lpszDriver, &info) ? 1 : 0;
    case SETUP_CONFIG_DSN:
        return ChangeDsn(hwndParent, lpszDriver, &info) ? 1 : 0;
    case SETUP_REMOVE_DSN:
        if (info.Dsn[0] == '\0') return 0;
        return PlatInstRemoveDsn(info.Dsn) ? 1 : 0;
    default:
        return 1;
    }
}

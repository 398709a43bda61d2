// The setup and directory dialog procedures, and the cleaning of a typed directory.
#include "setup/setup.h"

#include <cstring>

#include "platform/platform.h"

// Lets the user edit a data source's name and directory, or a directory alone, directly in memory
// the caller owns. On the initialisation message each procedure keeps the pointer from lParam as
// the dialog's data and fills the controls from it. A later OK command fetches that pointer,
// copies the controls back, passes the directory through SetupCleanDirectory and ends the dialog
// with 1. Cancel ends it with 0 and leaves the caller's memory untouched.
void SetupCleanDirectory(char* directory) {
    PlatAnsiToOem(directory);
    size_t start = 0;
    while (directory[start] == ' ') ++start;
    size_t len = strlen(directory + start);
    // The two ranges overlap, which memmove allows and memcpy does not; len + 1 takes the NUL
    // along.
    memmove(directory, directory + start, len + 1);
    while (len > 0 && directory[len - 1] == ' ') directory[--len] = '\0';
    if (len == 0) {
        strcpy(directory, ".");
        return;
    }
    if (directory[len - 1] == '\\') directory[len - 1] = '\0';
}

namespace {
// Only the low 16 bits are compared with the control ids; 0x00010001 gives 1.
int CommandId(uintptr_t wParam) { return int(wParam & 0xffff); }

// A dialog started without the record it shows and fills in (its initialisation value) has
// nothing to do: it ends as cancelled instead of reading or writing through a null pointer.
intptr_t EndWithoutRecord(PLAT_WINDOW hwnd) {
    PlatDialogEnd(hwnd, 0);
    return 1;
}
}  // namespace

extern "C" intptr_t PLAT_CALLBACK dlgSetup(PLAT_WINDOW hwnd, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == PLAT_MSG_INITDIALOG) {
        SetupInfo* info = reinterpret_cast<SetupInfo*>(lParam);
        if (info == nullptr) return EndWithoutRecord(hwnd);
        // The limits count characters without the NUL: 32 for the name, 127 for the directory.
        PlatDialogLimitText(hwnd, PLAT_CTL_DSN, SETUP_DSN_SIZE - 1);
        PlatDialogLimitText(hwnd, PLAT_CTL_DIRECTORY, SETUP_DBQ_SIZE - 1);
        PlatDialogSetData(hwnd, info);
        PlatDialogSetText(hwnd, PLAT_CTL_DSN, info->NewDsn);
        PlatDialogSetText(hwnd, PLAT_CTL_DIRECTORY, info->Dbq);
        // A data source added under a given name keeps that name.
        if (info->Request == SETUP_ADD_DSN && info->NewDsn[0] != '\0')
            PlatDialogEnableItem(hwnd, PLAT_CTL_DSN, false);
        return 1;
    }
    if (message != PLAT_MSG_COMMAND) return 0;
    // This is the pointer stored at initialisation; OK must check it before writing through it.
    SetupInfo* info = static_cast<SetupInfo*>(PlatDialogGetData(hwnd));
    switch (CommandId(wParam)) {
    case PLAT_ID_OK:
        if (info == nullptr) return EndWithoutRecord(hwnd);
        PlatDialogGetText(hwnd, PLAT_CTL_DSN, info->NewDsn, SETUP_DSN_SIZE);
        PlatDialogGetText(hwnd, PLAT_CTL_DIRECTORY, info->Dbq, SETUP_DBQ_SIZE);
        SetupCleanDirectory(info->Dbq);
        PlatDialogEnd(hwnd, 1);
        return 1;
    case PLAT_ID_CANCEL:
        PlatDialogEnd(hwnd, 0);
        return 1;
    default:
        return 0;
    }
}

extern "C" intptr_t PLAT_CALLBACK dlgDirectory(PLAT_WINDOW hwnd, unsigned message, uintptr_t wParam,
                                               intptr_t lParam) {
    if (message == PLAT_MSG_INITDIALOG) {
        char* directory = reinterpret_cast<char*>(lParam);
        if (directory == nullptr) return EndWithoutRecord(hwnd);
        PlatDialogLimitText(hwnd, PLAT_CTL_DIRECTORY, SETUP_DBQ_SIZE - 1);
        PlatDialogSetData(hwnd, directory);
        PlatDialogSetText(hwnd, PLAT_CTL_DIRECTORY, directory);
        return 1;
    }
    if (message != PLAT_MSG_COMMAND) return 0;
    char* directory = static_cast<char*>(PlatDialogGetData(hwnd));
    switch (CommandId(wParam)) {
    case PLAT_ID_OK:
        if (directory == nullptr) return EndWithoutRecord(hwnd);
        PlatDialogGetText(hwnd, PLAT_CTL_DIRECTORY, directory, SETUP_DBQ_SIZE);
        SetupCleanDirectory(directory);
        PlatDialogEnd(hwnd, 1);
        return 1;
    case PLAT_ID_CANCEL:
        PlatDialogEnd(hwnd, 0);
        return 1;
    default:
        return 0;
    }
}

// Windows dialogs: thin wrappers over the Win32 dialog manager and message box.
#include "platform/dialog.h"
#include "platform/platform.h"

#include <windows.h>

// Forwards each dialog operation to its Win32 ANSI call, casting the platform's opaque window
// handles to HWND. PlatDialogBox blocks until the dialog procedure calls PlatDialogEnd, whose
// result it then returns. In between, the procedure can keep one pointer with the dialog through
// PlatDialogSetData and PlatDialogGetData.
intptr_t PlatDialogBox(const char* templateName, PLAT_WINDOW owner, PLAT_DLGPROC proc, intptr_t initParam) {
    INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(PlatGetModuleInstance()), templateName,
                                     static_cast<HWND>(owner), reinterpret_cast<DLGPROC>(proc), LPARAM(initParam));
    return result == -1 ? 0 : intptr_t(result);  // a dialog that could not be shown counts as cancelled
}

void PlatDialogEnd(PLAT_WINDOW dialog, intptr_t result) { EndDialog(static_cast<HWND>(dialog), INT_PTR(result)); }

void PlatDialogSetData(PLAT_WINDOW dialog, void* data) {
    SetWindowLongPtrA(static_cast<HWND>(dialog), DWLP_USER, reinterpret_cast<LONG_PTR>(data));
}

// Gives null until PlatDialogSetData has run, since the slot starts as zero.
void* PlatDialogGetData(PLAT_WINDOW dialog) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(static_cast<HWND>(dialog), DWLP_USER));
}

void PlatDialogLimitText(PLAT_WINDOW dialog, int controlId, int maxChars) {
    // Limits only what the user types; PlatDialogSetText can still put in longer text.
    SendDlgItemMessageA(static_cast<HWND>(dialog), controlId, EM_LIMITTEXT, WPARAM(maxChars), 0);
}

void PlatDialogEnableItem(PLAT_WINDOW dialog, int controlId, bool enabled) {
    EnableWindow(GetDlgItem(static_cast<HWND>(dialog), controlId), enabled ? TRUE : FALSE);
}

void PlatDialogSetText(PLAT_WINDOW dialog, int controlId, const char* text) {
    SetDlgItemTextA(static_cast<HWND>(dialog), controlId, text);
}

int PlatDialogGetText(PLAT_WINDOW dialog, int controlId, char* out, int outMax) {
    if (!out || outMax <= 0) return 0;
    // Cuts the text to outMax - 1 characters plus a NUL; 0 means either an empty control or a
    // failure.
    return int(GetDlgItemTextA(static_cast<HWND>(dialog), controlId, out, outMax));
}

int PlatMessageBoxOkCancel(PLAT_WINDOW owner, const char* text, const char* caption) {
    int answer = MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OKCANCEL | MB_ICONQUESTION);
    // A box that could not be shown returns 0, which also ends up as cancel.
    return answer == IDOK ? PLAT_ID_OK : PLAT_ID_CANCEL;
}

// Modal dialogs and the message box: Win32 dialogs on Windows, a replaceable DialogHost on Linux.
#ifndef QRN_DIALOG_H
#define QRN_DIALOG_H

#include <cstdint>

// ---------------------------------------------------------------------------
// Dialog procedures keep the Win32 shape so that one procedure serves both
// targets: the window is opaque, messages and results are the Win32 values.
#if defined(_WIN32)
#define PLAT_CALLBACK __stdcall
#else
#define PLAT_CALLBACK
#endif

typedef void* PLAT_WINDOW;  // an owner window or a dialog; null = none
typedef intptr_t(PLAT_CALLBACK* PLAT_DLGPROC)(PLAT_WINDOW dialog, unsigned message, uintptr_t wParam,
                                               intptr_t lParam);

enum {
    PLAT_MSG_INITDIALOG = 0x0110,  // lParam = the value given to PlatDialogBox
    PLAT_MSG_COMMAND = 0x0111      // low word of wParam = the control id
};

enum {
    PLAT_ID_OK = 1,
    PLAT_ID_CANCEL = 2
};

// The two dialog templates of the driver and their controls.
#define PLAT_DLG_SETUP "dlgSetup"
#define PLAT_DLG_DIRECTORY "dlgDirectory"
enum {
    PLAT_CTL_DIRECTORY = 100,  // edit: database directory (both templates)
    PLAT_CTL_DSN = 101         // edit: data source name (setup template)
};

// Runs the template's dialog modally over owner with proc as its procedure.
// Returns the value the procedure passed to PlatDialogEnd; 0 when the dialog
// could not be shown (on Linux: no owner window, or the host cancelled).
intptr_t PlatDialogBox(const char* templateName, PLAT_WINDOW owner, PLAT_DLGPROC proc, intptr_t initParam);

// Calls a dialog procedure may make on its own dialog.
void PlatDialogEnd(PLAT_WINDOW dialog, intptr_t result);
void PlatDialogSetData(PLAT_WINDOW dialog, void* data);  // the procedure's own pointer
void* PlatDialogGetData(PLAT_WINDOW dialog);
void PlatDialogLimitText(PLAT_WINDOW dialog, int controlId, int maxChars);
void PlatDialogEnableItem(PLAT_WINDOW dialog, int controlId, bool enabled);
void PlatDialogSetText(PLAT_WINDOW dialog, int controlId, const char* text);
// Copies at most outMax - 1 characters and a NUL; returns the characters copied.
int PlatDialogGetText(PLAT_WINDOW dialog, int controlId, char* out, int outMax);

// An OK/Cancel question with a question icon. Returns PLAT_ID_OK or
// PLAT_ID_CANCEL. owner may be null (a message box without owner).
int PlatMessageBoxOkCancel(PLAT_WINDOW owner, const char* text, const char* caption);

// ---------------------------------------------------------------------------
// Linux: the DialogHost. A dialog is presented to the host as a view: its
// title and its edit fields (label, text, limit, enabled). The host edits the
// texts of the enabled fields and answers OK or Cancel; the dialog procedure
// then receives the matching command and reads the fields back. Texts the host
// leaves longer than a field's limit are cut to the limit, as an edit control
// refuses to take more.
#if !defined(_WIN32)

enum {
    PLAT_DIALOG_MAX_FIELDS = 4,
    PLAT_DIALOG_TEXT_MAX = 256  // bytes of a field's text, NUL included
};

struct PlatDialogField {
    int Id;                           // control id
    char Label[64];                   // the static text beside the edit, "&" removed
    char Text[PLAT_DIALOG_TEXT_MAX];  // current text
    int Limit;                        // most characters the edit takes
    bool Enabled;                     // false = shown greyed out, not editable
};

struct PlatDialogView {
    char Title[64];
    int FieldCount;
    PlatDialogField Fields[PLAT_DIALOG_MAX_FIELDS];
};

struct PlatDialogHost {
    // Shows the view and lets the user edit it: true for OK, false for Cancel.
    bool (*RunDialog)(PLAT_WINDOW owner, PlatDialogView* view);
    // Asks an OK/Cancel question: PLAT_ID_OK or PLAT_ID_CANCEL.
    int (*AskOkCancel)(PLAT_WINDOW owner, const char* text, const char* caption);
};

// Replaces the host; null restores the terminal host. Meant for tests.
void PlatSetDialogHost(const PlatDialogHost* host);

// The terminal host, the default. It talks to the controlling terminal
// (/dev/tty), never to stdin/stdout:
// - No owner window, or no controlling terminal: Cancel at once, nothing shown.
// - A dialog prints its title, then each field in turn: its label and current
//   text and, for an enabled field, a line to edit that starts out holding the
//   current text: printable characters are appended (up to
//   the field's limit), Backspace removes the last character, Ctrl-U clears
//   the line. Enter accepts the line (an empty line is an empty text) and
//   moves to the next field; Enter on the last field is OK. Escape, Ctrl-C,
//   Ctrl-D or the end of input is Cancel. Cursor keys and other escape
//   sequences are ignored.
// - A question prints the caption and the text, then waits for Enter (OK) or
//   Escape, Ctrl-C, Ctrl-D, end of input (Cancel); other keys are ignored.
//   A question without owner window is answered Cancel at once: an unattended
//   caller never overwrites anything.
extern const PlatDialogHost PlatTerminalDialogHost;

#endif

#endif

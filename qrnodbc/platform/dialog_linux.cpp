// Linux dialogs: the driver's templates as views, run through the replaceable DialogHost.
#include "platform/dialog.h"

#include <cstring>

namespace {

// Runs a dialog without a window system: a template is turned into a view of edit fields, the
// dialog procedure fills it, the current host lets the user edit it, and the procedure gets one OK
// or Cancel command. The window handle a procedure receives points to a DialogWindow on the stack
// of PlatDialogBox, so it is valid only until that call returns. The PlatDialog calls find their
// field in that record by control id and do nothing when there is no match.
struct DialogTemplateField {
    int Id;
    const char* Label;
};

struct DialogTemplate {
    const char* Name;
    const char* Title;
    DialogTemplateField Fields[2];
    int FieldCount;
};

// FieldCount keeps the filler entry of the one-field template from being read.
const DialogTemplate TEMPLATES[] = {
    {PLAT_DLG_SETUP, "Setup", {{PLAT_CTL_DSN, "Data source:"}, {PLAT_CTL_DIRECTORY, "Database:"}}, 2},
    {PLAT_DLG_DIRECTORY, "Database", {{PLAT_CTL_DIRECTORY, "Please enter database directory"}, {0, nullptr}}, 1},
};

// The record behind a Linux dialog window.
struct DialogWindow {
    PlatDialogView View;
    void* Data;
    // Set by PlatDialogEnd and read by PlatDialogBox after each call of the procedure.
    bool Ended;
    intptr_t Result;
};

// The one piece of replaceable state: which host shows dialogs.
const PlatDialogHost* currentHost = &PlatTerminalDialogHost;

// Folds ASCII letters only, independent of locale. The final comparison rejects a mere prefix,
// because one string then still has a character left.
bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
        char y = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// Cuts to the smaller of maxChars and outSize - 1, so 64 and 64 copy at most 63 characters and the
// NUL. outSize must be at least 1, or the subtraction wraps.
void CopyBounded(char* out, size_t outSize, const char* text, size_t maxChars) {
    size_t n = text ? strlen(text) : 0;
    if (n > maxChars) n = maxChars;
    if (n > outSize - 1) n = outSize - 1;
    memcpy(out, text ? text : "", n);
    out[n] = '\0';
}

PlatDialogField* FindField(PLAT_WINDOW dialog, int controlId) {
    if (!dialog) return nullptr;
    PlatDialogView* view = &static_cast<DialogWindow*>(dialog)->View;
    for (int i = 0; i < view->FieldCount; ++i)
        if (view->Fields[i].Id == controlId) return &view->Fields[i];
    return nullptr;
}

// Sends one command and reports whether the procedure ended the dialog.
bool SendCommand(DialogWindow* window, PLAT_DLGPROC proc, int id) {
    proc(window, PLAT_MSG_COMMAND, uintptr_t(id), 0);
    return window->Ended;
}

}  // namespace

// Keeps the pointer, not a copy: the host must outlive its use.
void PlatSetDialogHost(const PlatDialogHost* host) { currentHost = host ? host : &PlatTerminalDialogHost; }

intptr_t PlatDialogBox(const char* templateName, PLAT_WINDOW owner, PLAT_DLGPROC proc, intptr_t initParam) {
    if (!owner || !templateName || !proc) return 0;
    const DialogTemplate* tmpl = nullptr;
    for (const DialogTemplate& t : TEMPLATES)
        if (SameNameNoCase(t.Name, templateName)) tmpl = &t;
    if (!tmpl) return 0;

    DialogWindow window;
    // Gives empty texts, a null Data and Ended false before the procedure first runs.
    memset(&window, 0, sizeof window);
    CopyBounded(window.View.Title, sizeof window.View.Title, tmpl->Title, sizeof window.View.Title);
    window.View.FieldCount = tmpl->FieldCount;
    for (int i = 0; i < tmpl->FieldCount; ++i) {
        PlatDialogField* field = &window.View.Fields[i];
        field->Id = tmpl->Fields[i].Id;
        CopyBounded(field->Label, sizeof field->Label, tmpl->Fields[i].Label, sizeof field->Label);
        // Set before the procedure runs, because PlatDialogSetText cuts to this limit and a limit
        // of 0 would drop every text.
        field->Limit = PLAT_DIALOG_TEXT_MAX - 1;
        field->Enabled = true;
    }

    proc(&window, PLAT_MSG_INITDIALOG, 0, initParam);
    // A procedure that ends the dialog while initialising keeps the host from being called.
    if (window.Ended) return window.Result;

    bool ok = currentHost->RunDialog(owner, &window.View);
    // Whatever the host left behind, no text is longer than its edit allows.
    for (int i = 0; i < window.View.FieldCount; ++i) {
        PlatDialogField* field = &window.View.Fields[i];
        // The terminator comes first so that strlen stays inside the buffer.
        field->Text[sizeof field->Text - 1] = '\0';
        if (strlen(field->Text) > size_t(field->Limit)) field->Text[field->Limit] = '\0';
    }
    // A procedure that does not end on its command is treated as cancelled.
    if (SendCommand(&window, proc, ok ? PLAT_ID_OK : PLAT_ID_CANCEL)) return window.Result;
    return 0;
}

// Only records the result; the procedure runs on, and a second call replaces the first result.
void PlatDialogEnd(PLAT_WINDOW dialog, intptr_t result) {
    if (!dialog) return;
    DialogWindow* window = static_cast<DialogWindow*>(dialog);
    window->Ended = true;
    window->Result = result;
}

void PlatDialogSetData(PLAT_WINDOW dialog, void* data) {
    if (dialog) static_cast<DialogWindow*>(dialog)->Data = data;
}

void* PlatDialogGetData(PLAT_WINDOW dialog) { return dialog ? static_cast<DialogWindow*>(dialog)->Data : nullptr; }

void PlatDialogLimitText(PLAT_WINDOW dialog, int controlId, int maxChars) {
    PlatDialogField* field = FindField(dialog, controlId);
    if (!field) return;
    // Zero, negative or oversized limits become 255, which keeps the cut below inside Text.
    if (maxChars <= 0 || maxChars > PLAT_DIALOG_TEXT_MAX - 1) maxChars = PLAT_DIALOG_TEXT_MAX - 1;
    field->Limit = maxChars;
    if (strlen(field->Text) > size_t(maxChars)) field->Text[maxChars] = '\0';
}

void PlatDialogEnableItem(PLAT_WINDOW dialog, int controlId, bool enabled) {
    PlatDialogField* field = FindField(dialog, controlId);
    if (field) field->Enabled = enabled;
}

void PlatDialogSetText(PLAT_WINDOW dialog, int controlId, const char* text) {
    PlatDialogField* field = FindField(dialog, controlId);
    if (field) CopyBounded(field->Text, sizeof field->Text, text, size_t(field->Limit));
}

int PlatDialogGetText(PLAT_WINDOW dialog, int controlId, char* out, int outMax) {
    if (!out || outMax <= 0) return 0;
    PlatDialogField* field = FindField(dialog, controlId);
    CopyBounded(out, size_t(outMax), field ? field->Text : "", size_t(outMax - 1));
    return int(strlen(out));
}

int PlatMessageBoxOkCancel(PLAT_WINDOW owner, const char* text, const char* caption) {
    // Any host answer other than PLAT_ID_OK counts as Cancel.
    return currentHost->AskOkCancel(owner, text ? text : "", caption ? caption : "") == PLAT_ID_OK ? PLAT_ID_OK
                                                                                                  : PLAT_ID_CANCEL;
}

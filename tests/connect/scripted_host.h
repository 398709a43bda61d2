// Test helper: a DialogHost that answers from a script instead of the terminal.
#ifndef QRN_TESTS_SCRIPTED_HOST_H
#define QRN_TESTS_SCRIPTED_HOST_H

#include <cstring>
#include <map>
#include <string>

#include "platform/dialog.h"

namespace qrntest {

struct DialogScript {
    bool Ok = true;                      // the answer to every dialog
    std::map<int, std::string> Edits;    // control id -> text the "user" types
    int Answer = PLAT_ID_CANCEL;         // the answer to every question
    int Runs = 0;                        // dialogs shown
    int Asks = 0;                        // questions asked
    PlatDialogView Seen{};               // the last dialog as shown
    std::string LastQuestion;
    std::string LastCaption;
};

inline DialogScript& Script() {
    static DialogScript script;
    return script;
}

inline bool ScriptedRun(PLAT_WINDOW, PlatDialogView* view) {
    DialogScript& s = Script();
    s.Runs++;
    s.Seen = *view;
    for (int i = 0; i < view->FieldCount; ++i) {
        PlatDialogField& field = view->Fields[i];
        auto edit = s.Edits.find(field.Id);
        if (edit == s.Edits.end() || !field.Enabled) continue;
        // Like a user pasting into the edit: the host may hand back more than the limit.
        std::strncpy(field.Text, edit->second.c_str(), sizeof field.Text - 1);
        field.Text[sizeof field.Text - 1] = '\0';
    }
    return s.Ok;
}

inline int ScriptedAsk(PLAT_WINDOW, const char* text, const char* caption) {
    DialogScript& s = Script();
    s.Asks++;
    s.LastQuestion = text;
    s.LastCaption = caption;
    return s.Answer;
}

const PlatDialogHost SCRIPTED_HOST = {ScriptedRun, ScriptedAsk};

// Installs a fresh script for one test and restores the terminal host after it.
struct ScriptedHostScope {
    ScriptedHostScope() {
        Script() = DialogScript();
        PlatSetDialogHost(&SCRIPTED_HOST);
    }
    ~ScriptedHostScope() { PlatSetDialogHost(nullptr); }
};

}  // namespace qrntest

#endif

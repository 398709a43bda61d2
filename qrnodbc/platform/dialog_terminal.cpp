// The default Linux DialogHost: dialogs and questions as prompts on the controlling terminal.
#include "platform/dialog.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

// Runs dialogs and OK/Cancel questions as text prompts on /dev/tty. Both entry points, which the
// host table at the end exports, open the terminal in raw mode, print, take keys through ReadKey
// and then restore the saved settings. ReadKey sorts input into character, accept, cancel or
// ignore, and EditLine builds the field text from that. Every successful TerminalOpen needs its
// TerminalClose, or the terminal stays raw. A null owner or an unavailable terminal counts as a
// cancel.
enum { KEY_ESCAPE = 0x1b, KEY_CTRL_C = 3, KEY_CTRL_D = 4, KEY_CTRL_U = 0x15, KEY_BACKSPACE = 8, KEY_DELETE = 0x7f };

enum { INPUT_CHAR, INPUT_ACCEPT, INPUT_CANCEL, INPUT_IGNORE };

// The controlling terminal in raw mode for the length of one prompt.
struct Terminal {
    int Fd;
    struct termios Saved;
};

bool TerminalOpen(Terminal* term) {
    term->Fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (term->Fd < 0) return false;
    if (tcgetattr(term->Fd, &term->Saved) != 0) {
        close(term->Fd);
        return false;
    }
    struct termios raw = term->Saved;
    // With ISIG off, Ctrl+C arrives as byte 3 and cancels the prompt instead of ending the process
    // while the terminal is raw; with ECHO off, EditLine has to draw the text itself.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    // Without ICRNL, Enter arrives as '\r'; ReadKey accepts '\n' too.
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(term->Fd, TCSANOW, &raw) != 0) {
        close(term->Fd);
        return false;
    }
    return true;
}

void TerminalClose(Terminal* term) {
    tcsetattr(term->Fd, TCSANOW, &term->Saved);
    close(term->Fd);
}

void Put(const Terminal* term, const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t done = write(term->Fd, text, left);
        if (done <= 0) return;
        text += done;
        left -= size_t(done);
    }
}

// Reads one key. An escape followed at once by more bytes is a key sequence
// (cursor keys and the like) and is swallowed; a lone escape cancels.
int ReadKey(const Terminal* term, unsigned char* c) {
    ssize_t n = read(term->Fd, c, 1);
    // End of input or a read error cancels, so the callers' loops end when the terminal goes away.
    if (n <= 0) return INPUT_CANCEL;
    switch (*c) {
    case '\r':
    case '\n':
        return INPUT_ACCEPT;
    case KEY_CTRL_C:
    case KEY_CTRL_D:
        return INPUT_CANCEL;
    case KEY_ESCAPE: {
        struct pollfd p = {term->Fd, POLLIN, 0};
        // Nothing within 50 ms means the user pressed Escape itself.
        if (poll(&p, 1, 50) <= 0) return INPUT_CANCEL;
        unsigned char next = 0;
        if (read(term->Fd, &next, 1) <= 0) return INPUT_CANCEL;
        if (next == '[' || next == 'O') {
            // Parameters and intermediates, up to the final byte.
            for (int i = 0; i < 16; ++i) {
                if (poll(&p, 1, 50) <= 0 || read(term->Fd, &next, 1) <= 0) break;
                // The Delete key, for example, sends ESC [ 3 ~: '3' (0x33) is passed over and '~'
                // (0x7e) ends the sequence.
                if (next >= 0x40 && next <= 0x7e) break;
            }
        }
        return INPUT_IGNORE;
    }
    default:
        return INPUT_CHAR;
    }
}

// Edits text in place on one line; true when accepted with Enter.
bool EditLine(const Terminal* term, char* text, int limit) {
    size_t len = strlen(text);
    Put(term, "> ");
    Put(term, text);
    for (;;) {
        unsigned char c = 0;
        int kind = ReadKey(term, &c);
        if (kind == INPUT_ACCEPT) return true;
        if (kind == INPUT_CANCEL) return false;
        if (kind == INPUT_IGNORE) continue;
        if (c == KEY_BACKSPACE || c == KEY_DELETE) {
            if (len == 0) continue;
            // Remove a whole UTF-8 character.
            do {
                // Steps back over trail bytes (10xxxxxx) to the lead byte: for "é", stored as C3
                // A9, A9 goes first and the loop runs once more to take C3.
                --len;
            } while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xc0) == 0x80);
            text[len] = '\0';
            Put(term, "\b \b");
        } else if (c == KEY_CTRL_U) {
            while (len > 0) {
                --len;
                // Trail bytes occupy no column, so only the first byte of each character erases
                // one.
                if ((static_cast<unsigned char>(text[len]) & 0xc0) != 0x80) Put(term, "\b \b");
            }
            text[0] = '\0';
        } else if (c >= 0x20) {
            // Both bounds count bytes, not characters, and the second keeps room for the NUL.
            // Bytes from 0x80 up pass too, so a UTF-8 character is built one byte at a time.
            if (len >= size_t(limit) || len >= PLAT_DIALOG_TEXT_MAX - 1) continue;
            text[len++] = char(c);
            text[len] = '\0';
            char echo[2] = {char(c), '\0'};
            Put(term, echo);
        }
    }
}

bool TerminalRunDialog(PLAT_WINDOW owner, PlatDialogView* view) {
    if (!owner) return false;
    Terminal term;
    if (!TerminalOpen(&term)) return false;
    Put(&term, "\r\n== ");
    Put(&term, view->Title);
    Put(&term, " ==   (Enter = OK, Esc = Cancel)\r\n");
    bool ok = true;
    for (int i = 0; ok && i < view->FieldCount; ++i) {
        PlatDialogField* field = &view->Fields[i];
        Put(&term, field->Label);
        Put(&term, field->Enabled ? "\r\n  current: " : " ");
        Put(&term, field->Text);
        Put(&term, field->Enabled ? "\r\n" : "  (fixed)\r\n");
        if (!field->Enabled) continue;
        // Edits go straight into the view's own buffer, so the caller must go by the result, not
        // by the text, to tell a cancel.
        ok = EditLine(&term, field->Text, field->Limit);
        Put(&term, "\r\n");
    }
    Put(&term, ok ? "OK\r\n" : "Cancelled\r\n");
    TerminalClose(&term);
    return ok;
}

int TerminalAskOkCancel(PLAT_WINDOW owner, const char* text, const char* caption) {
    if (!owner) return PLAT_ID_CANCEL;
    Terminal term;
    if (!TerminalOpen(&term)) return PLAT_ID_CANCEL;
    Put(&term, "\r\n== ");
    Put(&term, caption);
    Put(&term, " ==\r\n");
    Put(&term, text);
    Put(&term, "\r\n(Enter = OK, Esc = Cancel) ");
    int answer = PLAT_ID_CANCEL;
    for (;;) {
        unsigned char c = 0;
        int kind = ReadKey(&term, &c);
        if (kind == INPUT_ACCEPT) {
            answer = PLAT_ID_OK;
            break;
        }
        // Other keys are dropped and the question keeps waiting.
        if (kind == INPUT_CANCEL) break;
    }
    Put(&term, answer == PLAT_ID_OK ? "OK\r\n" : "Cancelled\r\n");
    TerminalClose(&term);
    return answer;
}

}  // namespace

const PlatDialogHost PlatTerminalDialogHost = {TerminalRunDialog, TerminalAskOkCancel};

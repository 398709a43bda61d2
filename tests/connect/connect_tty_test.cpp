// The real terminal prompt of SQLDriverConnect, driven through tmux: keys sent to the pane, the outcome read back.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "odbc_env.h"

namespace {

// Plays the user at the driver's terminal prompt: a small program connects inside a detached tmux
// session, keys are sent to its pane, and the outcome is read from a file it writes. Each test
// waits for the prompt to appear before typing, then polls for the result. Commands are built as
// shell text, so variable parts are wrapped in single quotes, with an inner quote written as '\''.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Returns standard output only. The exit status is dropped, and a pipe that cannot be opened looks
// like a command that printed nothing.
std::string Shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// A file that does not exist yet reads as empty text, which lets WaitForResult poll for it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One tmux server of its own, running the prompt program in a detached session.
class TerminalPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp early but TearDown still runs, so socket_ stays empty and no
        // server is killed.
        if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(env_.Ok());
        dir_ = qrntest::MakeTempDir("qrn-tty");
        ASSERT_FALSE(dir_.empty());
        // The process id keeps the servers of parallel runs apart.
        socket_ = "qrn-connect-" + std::to_string(getpid());
        result_ = dir_ + "/result.txt";
    }
    void TearDown() override {
        if (!socket_.empty()) Shell(Tmux("kill-server") + " 2>/dev/null");
        qrntest::RemoveTree(dir_);
    }
    // With /dev/null as its configuration, tmux ignores the user's own settings.
    std::string Tmux(const std::string& args) const { return "tmux -L " + Quote(socket_) + " -f /dev/null " + args; }

    void Start(const std::string& connect, int completion) {
        std::string program = std::string(QRN_CONNECT_PROMPT);
        std::string command = "env";
        // Handed over explicitly so that the program in the pane uses the test's configuration;
        // unset variables are left out rather than set empty.
        for (const char* var : {"ODBCSYSINI", "ODBCINSTINI", "ODBCINI", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* value = getenv(var);
            if (value) command += " " + std::string(var) + "=" + Quote(value);
        }
        command += " " + Quote(program) + " " + Quote(connect) + " " + std::to_string(completion) + " " + Quote(result_);
        // Quoted a second time: the shell behind popen removes this layer, and the one in the pane
        // removes the quotes around each argument.
        Shell(Tmux("new-session -d -s prompt -x 160 -y 40 " + Quote(command)));
    }
    // Waits until the pane shows text; returns the pane.
    std::string WaitForPane(const std::string& text) {
        std::string pane;
        // 200 tries with 50 ms pauses wait about 10 seconds; on a timeout the last pane is
        // returned, so a failed check can print it.
        for (int i = 0; i < 200; ++i) {
            pane = Shell(Tmux("capture-pane -p -t prompt 2>/dev/null"));
            if (pane.find(text) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pane;
    }
    void Keys(const std::string& args) { Shell(Tmux("send-keys -t prompt " + args)); }
    std::string WaitForResult() {
        for (int i = 0; i < 200; ++i) {
            std::string text = ReadFile(result_);
            // The closing newline guards against a half-written file, and finding "out=" first
            // ensures that back() is not called on empty text.
            if (text.find("out=") != std::string::npos && text.back() == '\n') return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

    qrntest::OdbcEnv env_;
    std::string dir_;
    std::string socket_;
    std::string result_;
};

TEST_F(TerminalPrompt, EditedDirectoryConnects) {
    Start("DRIVER=QRNODBC;DBQ=/old/maps", SQL_DRIVER_PROMPT);
    std::string pane = WaitForPane("> /old/maps");
    EXPECT_NE(std::string::npos, pane.find("Database")) << pane;
    EXPECT_NE(std::string::npos, pane.find("Please enter database directory")) << pane;
    Keys("C-u");
    // The -l option sends the text literally. The blanks around the path and the trailing
    // backslash must be gone from the resulting DBQ.
    Keys("-l " + Quote("  " + dir_ + "\\ "));
    Keys("Enter");
    std::string result = WaitForResult();
    EXPECT_EQ("rc=0\nout=DRIVER=QRNODBC;DBQ=" + dir_ + "\n", result);
}

TEST_F(TerminalPrompt, BackspaceEditsAndEscapeCancels) {
    // An empty directory with completion allowed prompts too; typing and erasing leaves the line as edited.
    Start("DRIVER=QRNODBC", SQL_DRIVER_COMPLETE);
    WaitForPane("Please enter database directory");
    Keys("-l abc");
    Keys("BSpace");
    std::string pane = WaitForPane("> ab");
    EXPECT_EQ(std::string::npos, pane.find("> abc")) << pane;
    Keys("Escape");
    // 100 is SQL_NO_DATA, the answer for a cancelled prompt.
    EXPECT_EQ("rc=100\nout=\n", WaitForResult());
}

TEST_F(TerminalPrompt, CursorKeysAreIgnoredAndEndOfInputCancels) {
    Start("DRIVER=QRNODBC;DBQ=/keep", SQL_DRIVER_PROMPT);
    WaitForPane("> /keep");
    Keys("Left Up");
    Keys("-l X");
    // X lands at the end of the line, so Left did not move the cursor.
    WaitForPane("> /keepX");
    Keys("C-d");
    EXPECT_EQ("rc=100\nout=\n", WaitForResult());
}

}  // namespace

// Data-source setup at unit level: directory cleaning, the dialogs under a scripted host, ConfigDSN on a private profile.
#include <gtest/gtest.h>
#include <odbcinst.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "attribute_list.h"
#include "odbc_env.h"
#include "platform/dialog.h"
#include "scripted_host.h"
#include "setup/setup.h"

namespace {

using qrntest::Attributes;
using qrntest::Script;
using qrntest::ScriptedHostScope;

PLAT_WINDOW const WINDOW = reinterpret_cast<PLAT_WINDOW>(0x1);

std::string Profile(const std::string& dsn, const std::string& key) {
    char value[300] = "";
    SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "<none>", value, sizeof value, "ODBC.INI");
    return value;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own OdbcEnv.
class SetupProfile : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so ConfigDSN is not run when the private
    // environment could not be made.
    void SetUp() override { ASSERT_TRUE(env_.Ok()); }
    // Returns the whole file, so a test can compare it before and after a call, or search it for
    // text that must not appear under any key. A file that cannot be opened gives an empty string.
    std::string IniText() const {
        std::ifstream in(env_.OdbcIniPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The packed list stays in a local because ConfigDSN gets a pointer into it. The driver name
    // is fixed here, which is why the tests expect QRNODBC under the Driver key.
    int Config(PLAT_WINDOW window, int request, const std::vector<std::string>& items) {
        std::string list = Attributes(items);
        return ConfigDSN(window, uint16_t(request), "QRNODBC", list.c_str());
    }
    qrntest::OdbcEnv env_;
};

TEST(SetupCleanDirectory, TrimsBlanksAndOneBackslash) {
    struct Case {
        const char* typed;
        const char* cleaned;
    };
    const Case cases[] = {
        {"  c:\\maps\\  ", "c:\\maps"},
        {"c:\\maps\\\\", "c:\\maps\\"},
        {"", "."},
        {"     ", "."},
        {"\\", ""},
        {"/data/maps/", "/data/maps/"},
        {"/data/my maps", "/data/my maps"},
    };
    for (const Case& c : cases) {
        // The cleaner edits its argument in place, so the literal is copied into a writable buffer
        // first.
        char buffer[SETUP_DBQ_SIZE];
        strcpy(buffer, c.typed);
        SetupCleanDirectory(buffer);
        EXPECT_STREQ(c.cleaned, buffer) << "typed [" << c.typed << "]";
    }
}

TEST(SetupAttributes, ParsesKeysAndRefusesBadInput) {
    struct Case {
        std::vector<std::string> items;
        bool ok;
        std::string dsn;
        std::string dbq;
        std::string uid;
    };
    // Both lengths are one past what is accepted: a name may have 32 characters and a directory
    // 127.
    const std::string longName(33, 'n');
    const std::string longDir(128, 'd');
    const Case cases[] = {
        {{"DSN=roads", "DBQ=/maps", "UID=joe"}, true, "roads", "/maps", "joe"},
        {{"dsn=roads", "dbq=/a=b"}, true, "roads", "/a=b", ""},                   // case-free keys; "=" in a value
        {{"DSN=a", "DSN=b"}, true, "b", "", ""},                                   // the later value wins
        {{"PWD=secret", "DRIVER=x", "junk", "OTHER=1"}, true, "", "", ""},         // ignored and skipped
        {{"DSN=roads", "=x"}, false, "roads", "", ""},                             // empty key
        {{"DSN=" + longName}, false, "", "", ""},                                  // name too long
        {{"DSN=" + std::string(32, 'n')}, true, std::string(32, 'n'), "", ""},
        {{"DBQ=" + longDir}, false, "", "", ""},
        {{"UID=" + std::string(64, 'u')}, false, "", "", ""},
    };
    for (const Case& c : cases) {
        // A zeroed record for each case keeps values parsed in one row from showing up in the
        // next.
        SetupInfo info{};
        std::string list = Attributes(c.items);
        EXPECT_EQ(c.ok, SetupParseAttributes(list.c_str(), &info)) << c.items[0];
        // After a refusal only the result counts, so the other columns of such a row are not
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(c.dsn, info.Dsn);
        // The parser fills both names alike; they differ only once a dialog has edited NewDsn.
        EXPECT_EQ(c.dsn, info.NewDsn);
        EXPECT_EQ(c.dbq, info.Dbq);
        EXPECT_EQ(c.uid, info.Uid);
    }
    SetupInfo info{};
    // A null list counts as an empty one and succeeds.
    EXPECT_TRUE(SetupParseAttributes(nullptr, &info));
}

// The dialog gets the buffer's address as its start parameter and writes to it only on OK. The
// steps share the buffer and the script, so their order matters: the cancelled run must leave the
// "/new/maps" of the first.
TEST(DirectoryDialog, OkCancelAndEditedInput) {
    ScriptedHostScope scope;
    char directory[SETUP_DBQ_SIZE] = "/old/maps";

    Script().Edits[PLAT_CTL_DIRECTORY] = "  /new/maps\\ ";
    EXPECT_EQ(1, PlatDialogBox(PLAT_DLG_DIRECTORY, WINDOW, dlgDirectory, reinterpret_cast<intptr_t>(directory)));
    EXPECT_STREQ("/new/maps", directory);
    EXPECT_STREQ("Database", Script().Seen.Title);
    ASSERT_EQ(1, Script().Seen.FieldCount);
    EXPECT_STREQ("Please enter database directory", Script().Seen.Fields[0].Label);
    // ScriptedRun copies the view before it applies the edits, so Seen holds what was displayed,
    // not what was typed.
    EXPECT_STREQ("/old/maps", Script().Seen.Fields[0].Text);  // the current value is shown
    EXPECT_EQ(127, Script().Seen.Fields[0].Limit);

    Script().Ok = false;
    // The host puts this text into the field even when it answers Cancel, so the procedure itself
    // has to drop it.
    Script().Edits[PLAT_CTL_DIRECTORY] = "/elsewhere";
    EXPECT_EQ(0, PlatDialogBox(PLAT_DLG_DIRECTORY, WINDOW, dlgDirectory, reinterpret_cast<intptr_t>(directory)));
    EXPECT_STREQ("/new/maps", directory);

    // More than the edit holds is cut to 127 characters, never past the buffer.
    Script().Ok = true;
    Script().Edits[PLAT_CTL_DIRECTORY] = std::string(200, 'x');
    EXPECT_EQ(1, PlatDialogBox(PLAT_DLG_DIRECTORY, WINDOW, dlgDirectory, reinterpret_cast<intptr_t>(directory)));
    EXPECT_EQ(std::string(127, 'x'), directory);

    // No owner window: Cancel at once, nothing shown.
    int runs = Script().Runs;
    EXPECT_EQ(0, PlatDialogBox(PLAT_DLG_DIRECTORY, nullptr, dlgDirectory, reinterpret_cast<intptr_t>(directory)));
    EXPECT_EQ(runs, Script().Runs);
}

TEST(SetupDialog, NameFixedWhenAddingANamedSource) {
    ScriptedHostScope scope;
    SetupInfo info{};
    info.Request = SETUP_ADD_DSN;
    strcpy(info.Dsn, "roads");
    strcpy(info.NewDsn, "roads");
    strcpy(info.Dbq, "/maps");
    // The name field is disabled for this request, and ScriptedRun skips disabled fields as a user
    // would have to, so this edit does not arrive.
    Script().Edits[PLAT_CTL_DSN] = "renamed";
    Script().Edits[PLAT_CTL_DIRECTORY] = " /maps2\\";
    EXPECT_EQ(1, PlatDialogBox(PLAT_DLG_SETUP, WINDOW, dlgSetup, reinterpret_cast<intptr_t>(&info)));
    EXPECT_STREQ("Setup", Script().Seen.Title);
    ASSERT_EQ(2, Script().Seen.FieldCount);
    EXPECT_FALSE(Script().Seen.Fields[0].Enabled);
    EXPECT_STREQ("roads", info.NewDsn);
    EXPECT_STREQ("/maps2", info.Dbq);

    // Changing: the name is editable and cut to 32 characters.
    info.Request = SETUP_CONFIG_DSN;
    // The record is reused and still names "roads"; the changed request alone opens the name
    // field.
    Script().Edits[PLAT_CTL_DSN] = std::string(40, 'r');
    EXPECT_EQ(1, PlatDialogBox(PLAT_DLG_SETUP, WINDOW, dlgSetup, reinterpret_cast<intptr_t>(&info)));
    EXPECT_TRUE(Script().Seen.Fields[0].Enabled);
    EXPECT_EQ(std::string(32, 'r'), info.NewDsn);
}

// The dialog procedures are exported: one started without its record ends as cancelled and
// shows nothing, even when the user would press OK.
TEST(SetupDialog, StartedWithoutItsRecordEndsCancelled) {
    ScriptedHostScope scope;
    int runs = Script().Runs;
    EXPECT_EQ(0, PlatDialogBox(PLAT_DLG_SETUP, WINDOW, dlgSetup, 0));
    EXPECT_EQ(0, PlatDialogBox(PLAT_DLG_DIRECTORY, WINDOW, dlgDirectory, 0));
    EXPECT_EQ(runs, Script().Runs);
}

// Calls the terminal host directly, without a script. The field is enabled and has a limit, so
// there would be something to prompt for: the Cancel must come from the missing owner, or the test
// would wait for input.
TEST(TerminalHost, WithoutOwnerAnswersCancelAtOnce) {
    PlatDialogView view{};
    view.FieldCount = 1;
    view.Fields[0].Enabled = true;
    view.Fields[0].Limit = 10;
    EXPECT_FALSE(PlatTerminalDialogHost.RunDialog(nullptr, &view));
    EXPECT_EQ(PLAT_ID_CANCEL, PlatTerminalDialogHost.AskOkCancel(nullptr, "text", "caption"));
}

TEST_F(SetupProfile, AddWithoutWindowCreatesAndReplaces) {
    EXPECT_EQ(1, Config(nullptr, SETUP_ADD_DSN, {"DSN=roads", "DBQ=/maps", "UID=joe", "PWD=secret"}));
    EXPECT_EQ("QRNODBC", Profile("roads", "Driver"));
    EXPECT_EQ("/maps", Profile("roads", "DBQ"));
    EXPECT_EQ("joe", Profile("roads", "UID"));

    // Adding again replaces the entry, old keys included, without a question.
    ScriptedHostScope scope;
    // This list has no UID, so the "joe" stored before would still be found if the new values were
    // merged into the old entry. The scripted host is installed only to count questions.
    EXPECT_EQ(1, Config(nullptr, SETUP_ADD_DSN, {"DSN=roads", "DBQ=/other"}));
    EXPECT_EQ(0, Script().Asks);
    EXPECT_EQ("/other", Profile("roads", "DBQ"));
    EXPECT_EQ("<none>", Profile("roads", "UID"));
    EXPECT_EQ(std::string::npos, IniText().find("secret"));
}

// The bad item often follows good ones, as "=x" does after a valid name and directory, so a call
// that stored values while parsing would change the file. "/" plus 127 letters makes 128
// characters, one too many.
TEST_F(SetupProfile, BadRequestsFailAndWriteNothing) {
    const std::string before = IniText();
    struct Case {
        int request;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {SETUP_ADD_DSN, {"DSN=roads", "DBQ=/maps", "=x"}},
        {SETUP_ADD_DSN, {"DSN=" + std::string(33, 'n'), "DBQ=/maps"}},
        {SETUP_ADD_DSN, {"DSN=roads", "DBQ=/" + std::string(127, 'd')}},
        {SETUP_ADD_DSN, {"DBQ=/maps"}},  // no name and no window to ask for one
        {SETUP_REMOVE_DSN, {}},
        {SETUP_CONFIG_DSN, {"DSN=roads", "=x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(0, Config(nullptr, c.request, c.items)) << c.request;
    // One comparison of the whole file covers all the refused requests above.
    EXPECT_EQ(before, IniText());
    EXPECT_EQ(1, Config(nullptr, 9, {}));  // other request codes do nothing and succeed
}

TEST_F(SetupProfile, RemoveDeletesTheEntry) {
    ASSERT_EQ(1, Config(nullptr, SETUP_ADD_DSN, {"DSN=roads", "DBQ=/maps"}));
    EXPECT_EQ(1, Config(nullptr, SETUP_REMOVE_DSN, {"DSN=roads"}));
    EXPECT_EQ("<none>", Profile("roads", "DBQ"));
    EXPECT_EQ("<none>", Profile("roads", "Driver"));
}

// The calls build on each other: the first creates "typed", which the later ones need in order to
// raise the overwrite question.
TEST_F(SetupProfile, AddWithWindowAsksForNameAndOverwrite) {
    ScriptedHostScope scope;
    Script().Edits[PLAT_CTL_DSN] = "typed";
    Script().Edits[PLAT_CTL_DIRECTORY] = "/typed/dir\\";
    // With an empty list both name and directory come from the edits, and the directory is cleaned
    // before it is stored.
    EXPECT_EQ(1, Config(WINDOW, SETUP_ADD_DSN, {}));
    EXPECT_TRUE(Script().Seen.Fields[0].Enabled);
    EXPECT_EQ("/typed/dir", Profile("typed", "DBQ"));

    // The name exists now: refusing the overwrite keeps the old entry.
    Script().Edits[PLAT_CTL_DIRECTORY] = "/replaced";
    Script().Answer = PLAT_ID_CANCEL;
    EXPECT_EQ(0, Config(WINDOW, SETUP_ADD_DSN, {"DSN=typed"}));
    // Exactly one question: the first add found no entry of that name, so it did not ask.
    EXPECT_EQ(1, Script().Asks);
    EXPECT_EQ("Data source already exists.  OK to overwrite it?", Script().LastQuestion);
    EXPECT_EQ("Setup", Script().LastCaption);
    EXPECT_EQ("/typed/dir", Profile("typed", "DBQ"));

    Script().Answer = PLAT_ID_OK;
    EXPECT_EQ(1, Config(WINDOW, SETUP_ADD_DSN, {"DSN=typed"}));
    EXPECT_EQ("/replaced", Profile("typed", "DBQ"));

    // Cancel in the dialog writes nothing.
    Script().Ok = false;
    // A name not used before, so anything written despite the Cancel would show up under it.
    Script().Edits[PLAT_CTL_DSN] = "never";
    EXPECT_EQ(0, Config(WINDOW, SETUP_ADD_DSN, {}));
    EXPECT_EQ("<none>", Profile("never", "Driver"));
}

// Only "roads" has a UID, so finding "joe" under "roads2" at the end shows that a rename carries
// along values the dialog does not offer.
TEST_F(SetupProfile, ChangeShowsStoredValuesAndRenames) {
    ASSERT_EQ(1, Config(nullptr, SETUP_ADD_DSN, {"DSN=roads", "DBQ=/roads", "UID=joe"}));
    ASSERT_EQ(1, Config(nullptr, SETUP_ADD_DSN, {"DSN=roads2", "DBQ=/roads2"}));
    ScriptedHostScope scope;

    // The stored directory is what the dialog shows; a changed directory is written back.
    Script().Edits[PLAT_CTL_DIRECTORY] = "/roads-new";
    // The list gives no directory, so the "/roads" seen in the dialog can only come from the
    // stored entry.
    EXPECT_EQ(1, Config(WINDOW, SETUP_CONFIG_DSN, {"DSN=roads", "PWD=secret"}));
    EXPECT_STREQ("/roads", Script().Seen.Fields[1].Text);
    EXPECT_EQ("/roads-new", Profile("roads", "DBQ"));
    EXPECT_EQ("joe", Profile("roads", "UID"));

    // Renaming onto an existing source asks; Cancel leaves both as they were.
    Script().Edits[PLAT_CTL_DSN] = "roads2";
    Script().Edits[PLAT_CTL_DIRECTORY] = "/moved";
    Script().Answer = PLAT_ID_CANCEL;
    EXPECT_EQ(0, Config(WINDOW, SETUP_CONFIG_DSN, {"DSN=roads"}));
    // The first change kept its name and raised no question, so the count is 1 here.
    EXPECT_EQ(1, Script().Asks);
    EXPECT_EQ("/roads-new", Profile("roads", "DBQ"));
    EXPECT_EQ("/roads2", Profile("roads2", "DBQ"));

    Script().Answer = PLAT_ID_OK;
    // After OK the old entry is gone and the target holds the typed directory, not its own
    // "/roads2".
    EXPECT_EQ(1, Config(WINDOW, SETUP_CONFIG_DSN, {"DSN=roads"}));
    EXPECT_EQ("<none>", Profile("roads", "Driver"));
    EXPECT_EQ("QRNODBC", Profile("roads2", "Driver"));
    EXPECT_EQ("/moved", Profile("roads2", "DBQ"));
    EXPECT_EQ("joe", Profile("roads2", "UID"));
    EXPECT_EQ(std::string::npos, IniText().find("secret"));
}

// A rename removes one entry and writes another, so the old one must survive when the new name
// cannot be used.
TEST_F(SetupProfile, RenameThatCannotBeWrittenKeepsTheSource) {
    ASSERT_EQ(1, Config(nullptr, SETUP_ADD_DSN, {"DSN=roads", "DBQ=/roads"}));
    ScriptedHostScope scope;
    Script().Edits[PLAT_CTL_DSN] = "";  // the user clears the name
    EXPECT_EQ(0, Config(WINDOW, SETUP_CONFIG_DSN, {"DSN=roads"}));
    EXPECT_EQ("QRNODBC", Profile("roads", "Driver"));
    EXPECT_EQ("/roads", Profile("roads", "DBQ"));

    // Without a name in the list there is no entry to move: the typed name is not written.
    const std::string before = IniText();
    Script().Edits[PLAT_CTL_DSN] = "fresh";
    EXPECT_EQ(0, Config(WINDOW, SETUP_CONFIG_DSN, {"DBQ=/fresh"}));
    EXPECT_EQ("<none>", Profile("fresh", "Driver"));
    EXPECT_EQ(before, IniText());
}

}  // namespace

// The setup and directory dialogs shown for real and driven from a second thread, as a user
// would: read what they show, type into the edits, press OK or Cancel, answer the overwrite
// question. One screenshot of each dialog is kept as a bitmap in the artifacts directory.
#include "wintest.h"

#include <functional>

namespace {

const char DRIVER_DESCRIPTION[] = "Quorin Test Driver";

std::string Attributes(std::initializer_list<std::string> items) {
  std::string list;
  for (const std::string& item : items) list += item + '\0';
  return list + '\0';
}

// The buffer starts zeroed, so a control that does not exist reads as an empty string. Text beyond
// 255 characters is cut.
std::string Text(HWND dialog, int id) {
  char text[256] = {0};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Waits for a visible dialog with this title other than `not`; null after 15 seconds.
HWND WaitForDialog(const char* title, HWND notThis = nullptr) {
  // The dialog is created by the other thread at an unknown moment, hence the polling: 300 tries
  // of 50 ms. Message boxes share the class "#32770" with ordinary dialogs, so this search finds
  // the overwrite question too.
  for (int i = 0; i < 300; ++i) {
    HWND found = FindWindowA("#32770", title);
    if (found && found != notThis && IsWindowVisible(found)) return found;
    Sleep(50);
  }
  return nullptr;
}

// Gives up after the same 15 seconds without reporting it; the caller's next wait or check has to
// show the failure.
void WaitGone(HWND window) {
  for (int i = 0; i < 300 && IsWindow(window); ++i) Sleep(50);
}

// The click is posted, not sent, so this thread goes on at once instead of waiting until the
// dialog's thread has handled the button. The message carries the id and the control's handle, as
// a real button notification does.
void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// Writes the screen area of a window as a 24-bit bitmap file.
void Screenshot(HWND window, const char* name) {
  // The call fails when the directory already exists, which is fine here, so its result is not
  // looked at.
  CreateDirectoryA(wintest::WinPath(QRN_ARTIFACT_DIR).c_str(), nullptr);
  std::string path = wintest::WinPath(QRN_ARTIFACT_DIR) + "\\" + name;
  // The picture is copied from the screen and not from the window, so the window must be fully
  // painted first. The pause gives the display time to show it.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);
  RECT r;
  GetWindowRect(window, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so the old object
  // goes back before the pixels are read.
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  // A positive height asks for the rows bottom-up, the usual order in a bitmap file, so the pixels
  // can be written out as they come.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Bitmap rows are padded to a multiple of 4 bytes. A width of 161 needs 483 bytes of pixels; 483
  // + 3 = 486, and clearing the low two bits gives a stride of 484.
  int stride = (width * 3 + 3) & ~3;
  std::vector<BYTE> pixels(size_t(stride) * height);
  // A 24-bit bitmap has no colour table, so the bare header can stand in for a whole BITMAPINFO.
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  // The pixels follow directly after the two headers, at offset 14 + 40 = 54.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = DWORD(file.bfOffBits + pixels.size());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info, sizeof info, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::printf("screenshot %s\n", path.c_str());
}

// Runs `user` on a second thread while the calling thread runs the modal `call`.
class User {
 public:
  // The thread starts inside the constructor, so the User has to exist before the modal call that
  // would block its creator. Act is initialized before the body runs and is therefore ready when
  // the thread calls it. The thread keeps a pointer to this object, which must stay where it is.
  explicit User(std::function<void()> user) : Act(std::move(user)) {
    Thread = CreateThread(nullptr, 0, &User::Run, this, 0, nullptr);
  }
  // Leaving the scope waits up to 30 seconds for the thread. The tests put each User in its own
  // block, so that the checks after the block see what the user's actions led to.
  ~User() {
    WaitForSingleObject(Thread, 30000);
    CloseHandle(Thread);
  }

 private:
  // CreateThread takes a plain function, so the object travels through the void pointer and is
  // cast back here.
  static DWORD WINAPI Run(void* self) {
    static_cast<User*>(self)->Act();
    return 0;
  }
  std::function<void()> Act;
  HANDLE Thread;
};

// The template's layout in dialog units, checked against what the dialog manager built.
void CheckLayout(HWND dialog, int width, int height, int editId, RECT editUnits) {
  RECT client;
  GetClientRect(dialog, &client);
  // MapDialogRect turns dialog units into pixels with the dialog's own font, so the comparison
  // holds whatever font size or display scaling is in use.
  RECT expected = {0, 0, width, height};
  MapDialogRect(dialog, &expected);
  CHECK(client.right == expected.right && client.bottom == expected.bottom,
        "client area %ldx%ld, template %ldx%ld", client.right, client.bottom, expected.right, expected.bottom);
  HWND edit = GetDlgItem(dialog, editId);
  RECT shown;
  GetWindowRect(edit, &shown);
  // GetWindowRect gives screen coordinates. Mapping the rectangle as two points, its top left and
  // bottom right corners, brings it into the dialog's client area, where the template's units are
  // measured.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&shown), 2);
  // editUnits was passed by value, so converting it in place leaves the caller's rectangle alone.
  MapDialogRect(dialog, &editUnits);
  CHECK(EqualRect(&shown, &editUnits), "edit %d at %ld,%ld-%ld,%ld, template %ld,%ld-%ld,%ld", editId,
        shown.left, shown.top, shown.right, shown.bottom, editUnits.left, editUnits.top, editUnits.right,
        editUnits.bottom);
  // Control 100 is the directory edit in both dialogs; the ids are shared, so the style is checked
  // here for each.
  LONG style = GetWindowLongA(GetDlgItem(dialog, 100), GWL_STYLE);
  CHECK((style & ES_AUTOHSCROLL) && (style & ES_OEMCONVERT), "directory edit style %lx", style);
  CHECK(GetDlgItem(dialog, IDOK) && GetDlgItem(dialog, IDCANCEL), "OK or Cancel missing");
  CHECK(SendDlgItemMessageA(dialog, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, "OK is not the default");
}

// The steps build on each other and cannot be reordered: "roads" is added, "roads3" is added by
// typing its name, "roads" is renamed to "roads2", and "roads2" is at last renamed onto "roads3".
// Each ConfigDSN call blocks this thread until the scripted user has closed the dialog.
void SetupDialog(const wintest::Driver& d, HWND owner) {
  wintest::ForgetDsn("roads");
  wintest::ForgetDsn("roads2");
  wintest::ForgetDsn("roads3");

  // Add with a name: the name is shown greyed out, the typed directory is cleaned.
  BOOL added;
  {
    User user([] {
      HWND dlg = WaitForDialog("Setup");
      if (!CHECK(dlg != nullptr, "no setup dialog")) return;
      // The rectangle is left, top, right, bottom, so the edit is 90 units wide and 12 high.
      CheckLayout(dlg, 160, 64, 100, RECT{60, 22, 150, 34});
      CHECK(Text(dlg, 101) == "roads" && !IsWindowEnabled(GetDlgItem(dlg, 101)),
            "name shown as '%s', enabled %d", Text(dlg, 101).c_str(), IsWindowEnabled(GetDlgItem(dlg, 101)));
      CHECK(Text(dlg, 100) == "c:\\start", "directory shown as '%s'", Text(dlg, 100).c_str());
      // Blanks on both sides and a trailing backslash are typed on purpose; the entry must end up
      // with plain "c:\maps".
      SetDlgItemTextA(dlg, 100, "  c:\\maps\\  ");
      Screenshot(dlg, "dlgSetup.bmp");
      Press(dlg, IDOK);
    });
    added = d.ConfigDSN(owner, ODBC_ADD_DSN, DRIVER_DESCRIPTION, Attributes({"DSN=roads", "DBQ=c:\\start"}).c_str());
  }
  CHECK(added && wintest::Profile("roads", "DBQ") == "c:\\maps", "add gave %d, DBQ '%s'", added,
        wintest::Profile("roads", "DBQ").c_str());

  // Add without a name: the user types it. Cancel writes nothing.
  {
    User user([] {
      HWND dlg = WaitForDialog("Setup");
      if (!CHECK(dlg != nullptr, "no setup dialog")) return;
      Press(dlg, IDCANCEL);
    });
    CHECK(!d.ConfigDSN(owner, ODBC_ADD_DSN, DRIVER_DESCRIPTION, Attributes({}).c_str()), "cancel gave TRUE");
  }
  {
    User user([] {
      HWND dlg = WaitForDialog("Setup");
      if (!CHECK(dlg != nullptr, "no setup dialog")) return;
      CHECK(IsWindowEnabled(GetDlgItem(dlg, 101)), "the name cannot be typed");
      SetDlgItemTextA(dlg, 101, "roads3");
      SetDlgItemTextA(dlg, 100, "c:\\three");
      Press(dlg, IDOK);
    });
    CHECK(d.ConfigDSN(owner, ODBC_ADD_DSN, DRIVER_DESCRIPTION, Attributes({}).c_str()), "add typed");
  }
  CHECK(wintest::Profile("roads3", "DBQ") == "c:\\three" && wintest::ListedDriver("roads3") == DRIVER_DESCRIPTION,
        "typed name not added");

  // Change with a rename: the entry moves to the new name with the dialog's directory.
  {
    User user([] {
      HWND dlg = WaitForDialog("Setup");
      if (!CHECK(dlg != nullptr, "no setup dialog")) return;
      // The request names only the DSN, so the directory shown must have come from the stored
      // entry. Unlike in an add with a given name, the name can be edited.
      CHECK(Text(dlg, 101) == "roads" && IsWindowEnabled(GetDlgItem(dlg, 101)) && Text(dlg, 100) == "c:\\maps",
            "change shows '%s' '%s'", Text(dlg, 101).c_str(), Text(dlg, 100).c_str());
      SetDlgItemTextA(dlg, 101, "roads2");
      SetDlgItemTextA(dlg, 100, "c:\\renamed");
      Press(dlg, IDOK);
    });
    CHECK(d.ConfigDSN(owner, ODBC_CONFIG_DSN, DRIVER_DESCRIPTION, Attributes({"DSN=roads"}).c_str()), "rename");
  }
  CHECK(wintest::ListedDriver("roads").empty() && wintest::ListedDriver("roads2") == DRIVER_DESCRIPTION &&
            wintest::Profile("roads2", "DBQ") == "c:\\renamed",
        "after rename: roads '%s', roads2 '%s' DBQ '%s'", wintest::ListedDriver("roads").c_str(),
        wintest::ListedDriver("roads2").c_str(), wintest::Profile("roads2", "DBQ").c_str());

  // Renaming onto an existing data source asks first; Cancel keeps both, OK replaces it.
  SQLWritePrivateProfileString("roads3", "DRIVER", "QRNODBC.DLL", "ODBC.INI");
  // Cancel has to come first, because it leaves both entries in place for the second round. An
  // accepted overwrite removes "roads2", and nothing would be left to rename.
  for (int answer : {IDCANCEL, IDOK}) {
    BOOL result;
    {
      User user([answer] {
        HWND dlg = WaitForDialog("Setup");
        if (!CHECK(dlg != nullptr, "no setup dialog")) return;
        SetDlgItemTextA(dlg, 101, "roads3");
        Press(dlg, IDOK);
        // The question has the same title as the setup dialog. Waiting for the first window to go,
        // and excluding its handle in the next search, keeps the two from being confused.
        WaitGone(dlg);
        HWND box = WaitForDialog("Setup", dlg);
        if (!CHECK(box != nullptr, "no overwrite question")) return;
        CHECK(Text(box, 0xFFFF) == "Data source already exists.  OK to overwrite it?", "question '%s'",
              Text(box, 0xFFFF).c_str());
        Press(box, answer);
      });
      result = d.ConfigDSN(owner, ODBC_CONFIG_DSN, DRIVER_DESCRIPTION, Attributes({"DSN=roads2"}).c_str());
    }
    if (answer == IDCANCEL) {
      CHECK(!result && wintest::ListedDriver("roads2") == DRIVER_DESCRIPTION &&
                wintest::Profile("roads3", "DBQ") == "c:\\three",
            "refused overwrite changed something");
    } else {
      // The user changed only the name, so "roads3" must now hold the directory that "roads2" had,
      // in place of "c:\three".
      CHECK(result && wintest::ListedDriver("roads2").empty() && wintest::Profile("roads3", "DBQ") == "c:\\renamed",
            "accepted overwrite gave %d, roads3 DBQ '%s'", result, wintest::Profile("roads3", "DBQ").c_str());
    }
  }
  for (const char* dsn : {"roads", "roads2", "roads3"}) wintest::ForgetDsn(dsn);
}

// SQLDriverConnect without a directory asks for one.
void DirectoryDialog(const wintest::Driver& d, HWND owner) {
  wintest::TempDir dir;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  d.SQLAllocEnv(&env);
  d.SQLAllocConnect(env, &dbc);
  SQLCHAR out[512] = {0};
  SQLSMALLINT outLength = 0;

  SQLRETURN rc;
  {
    User user([] {
      HWND dlg = WaitForDialog("Database");
      if (!CHECK(dlg != nullptr, "no directory dialog")) return;
      Press(dlg, IDCANCEL);
    });
    rc = d.SQLDriverConnect(dbc, owner, (SQLCHAR*)"DRIVER={Quorin}", SQL_NTS, out, sizeof out, &outLength,
                            SQL_DRIVER_COMPLETE);
  }
  CHECK(rc == SQL_NO_DATA_FOUND, "cancelled prompt gave %d", rc);

  std::string typed = "  " + dir.Path + "\\  ";
  {
    // The text is captured by reference. It is declared outside the block, so it outlives the
    // User, whose destructor waits for the thread.
    User user([&typed] {
      HWND dlg = WaitForDialog("Database");
      if (!CHECK(dlg != nullptr, "no directory dialog")) return;
      CheckLayout(dlg, 160, 88, 100, RECT{10, 31, 153, 43});
      CHECK(Text(dlg, 100).empty(), "directory shown as '%s'", Text(dlg, 100).c_str());
      SetDlgItemTextA(dlg, 100, typed.c_str());
      Screenshot(dlg, "dlgDirectory.bmp");
      Press(dlg, IDOK);
    });
    rc = d.SQLDriverConnect(dbc, owner, (SQLCHAR*)"DRIVER={Quorin}", SQL_NTS, out, sizeof out, &outLength,
                            SQL_DRIVER_COMPLETE);
  }
  // The typed directory, blanks and the trailing backslash removed.
  std::string completed = (char*)out;
  size_t at = completed.find("DBQ=" + dir.Path);
  // The position just behind the directory: with "DBQ=" found at 16 and a path of 6 characters, 16
  // + 4 + 6 = 26. A semicolon or the end of the string must follow there, which rules out a kept
  // backslash or blank. When nothing was found the value is meaningless, but the check below stops
  // at npos before using it.
  size_t end = at + 4 + dir.Path.size();
  CHECK(rc == SQL_SUCCESS && at != std::string::npos && (end == completed.size() || completed[end] == ';'),
        "prompted connect gave %d, '%s'", rc, out);
  // Handles are released from the inside out: the connection is closed, then freed, and only then
  // its environment.
  d.SQLDisconnect(dbc);
  d.SQLFreeConnect(dbc);
  d.SQLFreeEnv(env);
}

}  // namespace

int main() {
  wintest::Start("dialogs");
  wintest::Driver driver;
  if (!CHECK(wintest::LoadDriver(QRN_DRIVER_FILE, &driver), "loading the driver")) return wintest::Finish("dialogs");
  // The window an administration tool or application would pass as the owner.
  HWND owner = CreateWindowExA(0, "STATIC", "test host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (CHECK(owner != nullptr, "no owner window (is there a display?)")) {
    SetupDialog(driver, owner);
    DirectoryDialog(driver, owner);
    DestroyWindow(owner);
  }
  return wintest::Finish("dialogs");
}

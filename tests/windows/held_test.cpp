// Held writes on Windows: other opens see them only once written out, and the file position that
// reads and writes go by stays where it was set.
#include "wintest.h"

#include "platform/platform.h"

int main() {
    wintest::Start("held");
    wintest::TempDir dir;
    if (!CHECK(!dir.Path.empty(), "temporary directory")) return wintest::Finish("held");
    std::string path = dir.Path + "\\t.bin";
    // Shared for reading and writing, since ReadFileBytes opens the same file again while this
    // handle is still open.
    PLAT_FILE file = PlatFileOpen(path.c_str(), PLAT_ACCESS_READWRITE, PLAT_SHARE_READWRITE, PLAT_CREATE_NEW, 0);
    if (!CHECK(file != nullptr, "create %s", path.c_str())) return wintest::Finish("held");
    // The model of what another open should see; it is changed only where a step is expected to
    // reach the file.
    std::string disk(200, 'a');
    CHECK(PlatFileWrite(file, disk.data(), 200), "write the file's first bytes");
    CHECK(PlatFileHoldWrites(file, 64), "hold writes");
    // None of the PlatFileWriteAt calls below may move this position.
    CHECK(PlatFileSeek(file, 10, PLAT_SEEK_SET, nullptr), "seek");
    // Two adjoining writes starting at the file's end, which will take it from 200 to 206 bytes.
    CHECK(PlatFileWriteAt(file, 200, "bbbb", 4) && PlatFileWriteAt(file, 204, "cc", 2), "held tail");
    CHECK(PlatFileWriteAt(file, 0, "HEAD", 4), "held head");
    CHECK(wintest::ReadFileBytes(path) == disk, "another open sees none of the held writes");
    char got[3] = {};
    uint32_t done = 0;
    CHECK(PlatFileRead(file, got, 2, &done) && done == 2 && std::string(got, 2) == "aa",
          "a read writes out and reads at the position set before");
    disk.replace(0, 4, "HEAD");
    disk += "bbbbcc";
    CHECK(wintest::ReadFileBytes(path) == disk, "written out before the read");
    CHECK(PlatFileWriteAt(file, 206, "d", 1), "held again");
    CHECK(PlatFileWrite(file, "X", 1), "a write at the position");
    // The position is now 12: 10 from the seek plus the 2 bytes read. The X fixes the exact
    // offset, which reading "aa" from a run of equal bytes could not.
    disk.replace(12, 1, "X");
    disk += "d";
    CHECK(wintest::ReadFileBytes(path) == disk, "the held write went out first, the other at the position");
    CHECK(PlatFileWriteAt(file, 207, "e", 1), "held before the close");
    CHECK(PlatFileClose(file), "close");
    // The close must add the byte held at 207, giving 208 bytes in all.
    CHECK(wintest::ReadFileBytes(path) == disk + "e", "the close writes out");
    DeleteFileA(path.c_str());
    return wintest::Finish("held");
}

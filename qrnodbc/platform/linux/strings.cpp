// String resources by id, from the driver's string table compiled in.
#include "platform/platform.h"

#include <cstring>

namespace {

// Looks up a text by scanning a table filled at compile time, where QRN_STRING turns each listed
// string into an id and text pair; the first entry with the id wins.
struct StringEntry {
    int Id;
    const char* Text;
};

const StringEntry STRING_TABLE[] = {
#define QRN_STRING(id, text) {id, text},
#include "resources/string_table.inc"
#undef QRN_STRING
};

}  // namespace

int PlatLoadString(int id, char* buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    buffer[0] = '\0';
    for (const StringEntry& entry : STRING_TABLE) {
        if (entry.Id != id) continue;
        size_t length = strlen(entry.Text);
        // One byte is kept for the NUL: with bufferMax 5, "Error" becomes "Erro" and 4 is
        // returned.
        if (length > static_cast<size_t>(bufferMax - 1)) length = static_cast<size_t>(bufferMax - 1);
        memcpy(buffer, entry.Text, length);
        buffer[length] = '\0';
        return static_cast<int>(length);
    }
    return 0;
}

// Operating-system services for the driver: the one interface through which every layer reaches the OS.
#ifndef QRN_PLATFORM_H
#define QRN_PLATFORM_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Module instance (recorded by DllMain on Windows; unused on Linux).
void PlatSetModuleInstance(void* instance);
void* PlatGetModuleInstance();

// ---------------------------------------------------------------------------
// Memory blocks. Every block is zero-filled when allocated; growing a block
// zero-fills the new part. The address may change on growth, so structures
// that grow refer to their parts by index or offset. Null on failure.
void* PlatAlloc(size_t size);
void* PlatRealloc(void* block, size_t newSize);  // null block behaves like PlatAlloc
void PlatFree(void* block);                      // null is ignored
// A large block about to be filled whole: backed by the system's large pages where it has them,
// which spares a fault for each small page. Nothing changes for the caller.
void PlatAdviseLarge(void* block, size_t size);
size_t PlatBlockSize(const void* block);

// ---------------------------------------------------------------------------
// Files. Access and sharing follow the Windows rules; on Linux they are
// enforced between handles and processes: an open fails with PLAT_ERR_SHARING
// when its access is not allowed by the sharing of an existing open, or its
// sharing does not allow the access of an existing open. Names resolve
// without regard to case when no exact match exists; a new file is created
// under the name as given. Paths longer than the platform's limit fail with
// PLAT_ERR_NAME_TOO_LONG.
typedef struct PlatFileRec* PLAT_FILE;  // null = no file

enum {
    PLAT_ACCESS_READ = 1,
    PLAT_ACCESS_WRITE = 2,
    PLAT_ACCESS_READWRITE = 3
};

enum {
    PLAT_SHARE_NONE = 0,
    PLAT_SHARE_READ = 1,
    PLAT_SHARE_WRITE = 2,
    PLAT_SHARE_READWRITE = 3
};

enum {
    PLAT_OPEN_EXISTING = 0,  // fail when the file does not exist
    PLAT_CREATE_ALWAYS = 1,  // create, or truncate an existing file
    PLAT_CREATE_NEW = 2,     // create; fail when the file exists
    PLAT_OPEN_ALWAYS = 3     // open, or create when missing
};

enum {
    PLAT_FLAG_NONE = 0,
    PLAT_FLAG_SEQUENTIAL = 1,  // sequential-scan hint
    PLAT_FLAG_INHERIT = 2      // handle inheritable by child processes
};

enum {
    PLAT_SEEK_SET = 0,
    PLAT_SEEK_CUR = 1,
    PLAT_SEEK_END = 2
};

// Why the last failing file operation of this thread failed.
enum {
    PLAT_ERR_NONE = 0,
    PLAT_ERR_NOT_FOUND = 1,
    PLAT_ERR_SHARING = 2,   // refused by the sharing of an existing open
    PLAT_ERR_EXISTS = 3,
    PLAT_ERR_ACCESS = 4,
    PLAT_ERR_NAME_TOO_LONG = 5,
    PLAT_ERR_OTHER = 6
};

PLAT_FILE PlatFileOpen(const char* path, int access, int share, int disposition, int flags);
bool PlatFileClose(PLAT_FILE file);
// Reads up to count bytes; *done receives the bytes read (0 at end of file).
bool PlatFileRead(PLAT_FILE file, void* buffer, uint32_t count, uint32_t* done);
// Writes count bytes; a short write is a failure.
bool PlatFileWrite(PLAT_FILE file, const void* buffer, uint32_t count);
// Writes count bytes at offset, without a seek of its own; the file position afterwards is
// unspecified. A short write is a failure.
bool PlatFileWriteAt(PLAT_FILE file, int64_t offset, const void* buffer, uint32_t count);
// Held writes (rules in platform/common/held.cpp): with a capacity, the open keeps in memory the
// positioned writes that continue its held data at the end of the file (up to capacity bytes) and
// those inside its first PLAT_HELD_HEAD bytes, and writes them out before any other operation of
// this open but a seek; 0 writes them out and stops. False when writing out failed, or when there is
// no memory to hold writes (they then go straight to the file).
enum { PLAT_HELD_HEAD = 128 };
bool PlatFileHoldWrites(PLAT_FILE file, uint32_t capacity);
// Writes out what the open holds, for other opens of the file to read it. False when that fails,
// and from then on every write and flush of this open fails until it is closed.
bool PlatFileWriteHeld(PLAT_FILE file);
bool PlatFileSeek(PLAT_FILE file, int64_t offset, int whence, int64_t* newPos);
// End of file at the current position. Cutting a file that another open has
// mapped fails with PLAT_ERR_SHARING (as Windows refuses it for mapped files).
bool PlatFileSetEnd(PLAT_FILE file);
bool PlatFileFlush(PLAT_FILE file);
// Starts writing the file's changed data to disk without waiting, so that a later PlatFileFlush
// has less to wait for (nothing where the system offers no such call).
void PlatFileStartFlush(PLAT_FILE file);
bool PlatFileSize(PLAT_FILE file, int64_t* size);
// Copies a whole file by name, replacing the destination unless failIfExists.
// The destination is opened like any file (write access, no sharing), so a
// destination that is open or mapped elsewhere is refused, never cut.
bool PlatFileCopy(const char* from, const char* to, bool failIfExists);
// Deletes a file; fails with PLAT_ERR_SHARING while any open of it exists.
bool PlatFileDelete(const char* path);
bool PlatFileExists(const char* path);
// Renames from over to in one step, replacing to when it exists (an existing
// to keeps its on-disk name, whatever its case). Refused with PLAT_ERR_SHARING
// while any open of to exists, as Windows refuses it; a reader that has the
// old file mapped keeps reading the old contents.
bool PlatFileReplace(const char* from, const char* to);
// Forces the directory's entries (creations, renames, deletions) to disk.
bool PlatDirFlush(const char* directory);
int PlatLastFileError();

// ---------------------------------------------------------------------------
// Table locks, between opens in any process: any number of readers, or one writer. The lock is
// held through its own open of the file (path is a table file; it is not renamed while held) and
// goes with it, also when the process dies. On Linux a writer that waits makes readers arriving
// after it wait behind it. A wait polls with a growing sleep until timeoutMs has passed (0: one try).
typedef struct PlatTableLockRec* PLAT_TABLE_LOCK;  // null = none

enum {
    PLAT_LOCK_READ = 1,
    PLAT_LOCK_WRITE = 2
};

// PLAT_ERR_NONE with the lock in *lock; PLAT_ERR_SHARING when it was held past the timeout.
int PlatTableLockTake(const char* path, int mode, int32_t timeoutMs, PLAT_TABLE_LOCK* lock);
// Changes a held lock's mode; PLAT_ERR_SHARING when it was held past the timeout, the lock kept as it was.
int PlatTableLockChange(PLAT_TABLE_LOCK lock, int mode, int32_t timeoutMs);
void PlatTableLockRelease(PLAT_TABLE_LOCK lock);  // null is ignored
// Whether a file may be replaced (PlatFileReplace) while its lock is held: true on Linux, where a
// lock taken on a file that was replaced meanwhile is taken again on the new one; false on Windows,
// where any open of the file refuses the replace.
bool PlatTableLockAllowsReplace();

// ---------------------------------------------------------------------------
// Read-only mapping of a whole file. The mapping keeps the file's sharing in
// force until both the mapping is closed and its view unmapped (in either
// order), so the file handle may be closed as soon as the mapping exists.
// The mapping record stays valid until both have happened, so unmapping after
// closing passes the same mapping.
typedef struct PlatMappingRec* PLAT_MAPPING;  // null = none

PLAT_MAPPING PlatMappingCreate(PLAT_FILE file);
// Base of the view of the whole file; *size receives its length. A mapping
// of an empty file has a non-null base and size 0.
const unsigned char* PlatMappingView(PLAT_MAPPING mapping, size_t* size);
bool PlatMappingUnmapView(PLAT_MAPPING mapping, const void* view);
bool PlatMappingClose(PLAT_MAPPING mapping);

// ---------------------------------------------------------------------------
// Directory search by wildcard ("*" and "?" in the last component; the
// extension matches in any case on Linux). Delivers bare file names in the
// order the directory returns them; "." and ".." and names too long for the
// caller's buffer are left out. Null when nothing matches.
typedef struct PlatFindRec* PLAT_FIND;  // null = none

PLAT_FIND PlatFindFirst(const char* pattern, char* name, size_t nameMax);
bool PlatFindNext(PLAT_FIND find, char* name, size_t nameMax);
void PlatFindClose(PLAT_FIND find);

// ---------------------------------------------------------------------------
// Temporary files.
// The temporary directory, ending in the path separator. False on failure.
bool PlatTempDir(char* out, size_t outMax);
// A new, empty, uniquely named file "<dir><prefix><hex>.TMP" (prefix cut to
// three characters, a separator added after dir when it lacks one); the name
// goes to out. False on failure.
bool PlatTempFileName(const char* dir, const char* prefix, char* out, size_t outMax);

// The path separator of this platform ('/' or '\\').
char PlatPathSeparator();

// ---------------------------------------------------------------------------
// Local date and time.
struct PlatDate {
    int Year;   // e.g. 2026
    int Month;  // 1..12
    int Day;    // 1..31
    int Hour;
    int Minute;
    int Second;
};
void PlatLocalDate(PlatDate* date);

// ---------------------------------------------------------------------------
// Code pages: OEM (on disk) and ANSI (in memory). Identity on Linux.
void PlatOemToAnsi(char* text);                 // NUL-terminated, in place
void PlatAnsiToOem(char* text);
void PlatOemToAnsiBuff(char* buffer, size_t length);  // counted, in place
void PlatAnsiToOemBuff(char* buffer, size_t length);
// UTF-16 text to the ANSI code page (UTF-8 on Linux). Converts at most
// outMax - 1 bytes without splitting a character, NUL-terminates, returns
// the bytes written; *cut is set when input was left over.
size_t PlatWideToAnsi(const uint16_t* text, size_t count, char* out, size_t outMax, bool* cut);
// The length of text (length bytes of the ANSI code page) cut to at most maximum bytes without
// splitting a character: UTF-8 sequences on Linux, lead and trail bytes of a double-byte code page
// on Windows. Bytes that form no character count as characters of one byte.
size_t PlatAnsiWholeLength(const char* text, size_t length, size_t maximum);
// The OEM-to-ANSI conversion as a map of single bytes when it is one (both code pages single-byte
// on Windows): map[b] (256 entries) is what PlatOemToAnsiBuff makes of byte b, and 0 stays 0.
// False when it is no such map, or when the conversion changes nothing (Linux); PlatOemToAnsiBuff
// stays the way to convert then.
bool PlatOemToAnsiMap(unsigned char* map);
// Whether the OEM and ANSI code pages are one, so that the conversions change nothing (Linux).
bool PlatOemIsAnsi();
// Bytes of the character that starts text (length > 0 bytes of the ANSI code page): a UTF-8
// sequence on Linux, a lead byte and its trail byte on Windows; 1 for a byte that starts no
// whole character.
size_t PlatCharLength(const char* text, size_t length);
// Whether the OEM code page holds every character of text (length bytes of the ANSI code page)
// as it is, with nothing replaced by a default or a look-alike character. Always on Linux.
bool PlatAnsiFitsOem(const char* text, size_t length);

// ---------------------------------------------------------------------------
// String comparisons: the case-sensitive collation (letters alphabetical,
// lower before upper for one letter) and the case-insensitive one. Negative,
// 0 or positive. On Linux the case-sensitive one is the Unicode root
// collation of UTF-8 text without its trailing blanks: letters with their
// accented forms ('e' < '\xC3\xA9' < 'f'), lower case before upper case
// ("apple" < "Apple" < "apricot"); texts it weighs alike are told apart by
// their trailing blanks and bytes, so that only identical texts are equal.
// The case-insensitive one folds ASCII letters and compares bytes.
int PlatCompare(const char* a, const char* b);
int PlatCompareNoCase(const char* a, const char* b);
// The collation key of the first length bytes of text: byte strings that order as PlatCompare
// orders the texts when compared byte by byte as unsigned, a key that ends first ranking first;
// equal keys exactly for texts that PlatCompare calls equal. False when it does not fit outMax.
bool PlatCollationKey(const char* text, size_t length, unsigned char* out, size_t outMax, size_t* keyLength);
// Whether PlatCompare calls two texts equal only when their bytes are: then a byte comparison
// decides equality alone.
bool PlatCompareEqualIsBinary();

// ---------------------------------------------------------------------------
// String resources by id. Copies at most bufferMax - 1 characters and a NUL;
// returns the characters copied, 0 when the id has no string.
int PlatLoadString(int id, char* buffer, int bufferMax);

#endif

// Writes a file keeps in memory until they must reach it: the part both platform halves share.
#ifndef QRN_PLATFORM_COMMON_HELD_H
#define QRN_PLATFORM_COMMON_HELD_H

#include "platform/platform.h"

struct PlatHeld;

// Provided by each half: where a file keeps its held writes (null: none), its positioned write of
// the whole count that leaves the file position where it was (a short write is a failure), and the
// error of the thread's last file operation.
PlatHeld** PlatHeldSlot(PLAT_FILE file);
bool PlatRawWriteAt(PLAT_FILE file, int64_t offset, const void* buffer, uint32_t count);
void PlatNoteFileError(int error);

// Writes what the file holds to it; every operation of the file but a seek and a held write calls
// this first. False when a write failed (see the rules in held.cpp).
bool PlatHeldWriteOut(PLAT_FILE file);
// Frees the held writes of a file being closed, after PlatHeldWriteOut.
void PlatHeldRelease(PLAT_FILE file);

#endif

// Zero-filled memory blocks from movable global memory, locked for their lifetime; the size is kept before the block.
#include "platform/platform.h"

#include <cstring>
#include <windows.h>

namespace {

// The requested size, kept ahead of the block because GlobalSize may round up.
const size_t HEADER_SIZE = 16;

unsigned char* RawOf(const void* block) {
    return static_cast<unsigned char*>(const_cast<void*>(block)) - HEADER_SIZE;
}

}  // namespace

void* PlatAlloc(size_t size) {
    if (size > static_cast<size_t>(-1) - HEADER_SIZE) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, HEADER_SIZE + size);
    if (!handle) return nullptr;
    unsigned char* raw = static_cast<unsigned char*>(GlobalLock(handle));
    if (!raw) {
        GlobalFree(handle);
        return nullptr;
    }
    memcpy(raw, &size, sizeof size);
    return raw + HEADER_SIZE;
}

void* PlatRealloc(void* block, size_t newSize) {
    if (!block) return PlatAlloc(newSize);
    if (newSize > static_cast<size_t>(-1) - HEADER_SIZE) return nullptr;
    size_t oldSize = PlatBlockSize(block);
    HGLOBAL handle = GlobalHandle(RawOf(block));
    if (!handle) return nullptr;
    GlobalUnlock(handle);
    HGLOBAL grown = GlobalReAlloc(handle, HEADER_SIZE + newSize, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) {
        GlobalLock(handle);  // the old block stays valid, at its old address
        return nullptr;
    }
    unsigned char* raw = static_cast<unsigned char*>(GlobalLock(grown));
    if (!raw) return nullptr;
    memcpy(raw, &newSize, sizeof newSize);
    if (newSize > oldSize) memset(raw + HEADER_SIZE + oldSize, 0, newSize - oldSize);
    return raw + HEADER_SIZE;
}

void PlatFree(void* block) {
    if (!block) return;
    HGLOBAL handle = GlobalHandle(RawOf(block));
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

size_t PlatBlockSize(const void* block) {
    if (!block) return 0;
    size_t size;
    memcpy(&size, RawOf(block), sizeof size);
    return size;
}

void PlatAdviseLarge(void* block, size_t size) {}

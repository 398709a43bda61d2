// Zero-filled memory blocks that can grow; the block size is kept in a small header before the block.
#include "platform/platform.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// 16 bytes keep the block as aligned as malloc's own result.
const size_t HEADER_SIZE = 16;

size_t* HeaderOf(const void* block) {
    return reinterpret_cast<size_t*>(static_cast<unsigned char*>(const_cast<void*>(block)) - HEADER_SIZE);
}

}  // namespace

void* PlatAlloc(size_t size) {
    if (size > SIZE_MAX - HEADER_SIZE) return nullptr;
    unsigned char* raw = static_cast<unsigned char*>(calloc(1, HEADER_SIZE + size));
    if (!raw) return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + HEADER_SIZE;
}

void* PlatRealloc(void* block, size_t newSize) {
    if (!block) return PlatAlloc(newSize);
    if (newSize > SIZE_MAX - HEADER_SIZE) return nullptr;
    size_t oldSize = *HeaderOf(block);
    unsigned char* raw = static_cast<unsigned char*>(realloc(HeaderOf(block), HEADER_SIZE + newSize));
    if (!raw) return nullptr;  // the old block stays valid
    *reinterpret_cast<size_t*>(raw) = newSize;
    if (newSize > oldSize) memset(raw + HEADER_SIZE + oldSize, 0, newSize - oldSize);
    return raw + HEADER_SIZE;
}

void PlatFree(void* block) {
    if (block) free(HeaderOf(block));
}

size_t PlatBlockSize(const void* block) {
    return block ? *HeaderOf(block) : 0;
}

void PlatAdviseLarge(void* block, size_t size) {
    // Large pages cover the 2 MB steps that lie wholly inside the block.
    const uintptr_t STEP = 2 * 1024 * 1024;
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + STEP - 1) & ~(STEP - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(STEP - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Memory blocks: zero-filled at allocation and in the grown part, sizes kept, contents kept on growth.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool AllZero(const unsigned char* bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(PlatMemory, AllocIsZeroFilledAndSized) {
    unsigned char* block = static_cast<unsigned char*>(PlatAlloc(1000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PlatBlockSize(block), 1000u);
    EXPECT_TRUE(AllZero(block, 0, 1000));
    PlatFree(block);

    void* empty = PlatAlloc(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(PlatBlockSize(empty), 0u);
    PlatFree(empty);
    PlatFree(nullptr);
}

TEST(PlatMemory, GrowthKeepsContentAndZeroFillsNewPart) {
    // Dirty the heap first so that a reused chunk would show through if the grown part were not cleared.
    for (int round = 0; round < 4; ++round) {
        unsigned char* dirty = static_cast<unsigned char*>(PlatAlloc(70000));
        memset(dirty, 0xAB, 70000);
        PlatFree(dirty);
    }
    unsigned char* block = static_cast<unsigned char*>(PlatAlloc(16));
    memset(block, 0x5A, 16);
    block = static_cast<unsigned char*>(PlatRealloc(block, 65536));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PlatBlockSize(block), 65536u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x5A);
    EXPECT_TRUE(AllZero(block, 16, 65536));

    memset(block, 0x77, 65536);
    block = static_cast<unsigned char*>(PlatRealloc(block, 8));  // shrink, then grow again
    EXPECT_EQ(PlatBlockSize(block), 8u);
    block = static_cast<unsigned char*>(PlatRealloc(block, 4096));
    EXPECT_EQ(block[7], 0x77);
    EXPECT_TRUE(AllZero(block, 8, 4096));
    PlatFree(block);

    unsigned char* fresh = static_cast<unsigned char*>(PlatRealloc(nullptr, 32));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllZero(fresh, 0, 32));
    PlatFree(fresh);
}

}  // namespace

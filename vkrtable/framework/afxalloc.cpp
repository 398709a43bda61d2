// The framework's memory allocator over the C heap, with an optional failure limit for tests.
#include "framework/afxalloc.h"

#include <cstdlib>

namespace {
int RemainingAllocations = -1;  // negative: no limit
}

void* AfxAllocMemory(size_t size) {
  if (RemainingAllocations == 0) return nullptr;
  if (RemainingAllocations > 0) --RemainingAllocations;
  return std::calloc(1, size == 0 ? 1 : size);
}

void AfxFreeMemory(void* block) { std::free(block); }

void AfxSetAllocationLimit(int count) { RemainingAllocations = count < 0 ? -1 : count; }

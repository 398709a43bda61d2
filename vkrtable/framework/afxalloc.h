// The framework's memory allocator: every framework object and string is allocated here.
#pragma once

#include "framework/fwdefs.h"

// Returns a zero-filled block, or null when memory is short.
FW_API void* AfxAllocMemory(size_t size);
FW_API void AfxFreeMemory(void* block);

// For hosts that test memory shortage: the next `count` allocations succeed and every later one
// fails, until the limit is set again. A negative count removes the limit (the default).
FW_API void AfxSetAllocationLimit(int count);

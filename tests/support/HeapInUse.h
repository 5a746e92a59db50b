#pragma once
// The heap a test holds as the allocator counts it: blocks in use and mapped ones. Under the
// address sanitizer the allocator keeps its own books: VT_HEAP_COUNTED is 0 and tests skip.

#include <malloc.h>

#include <cstddef>

#include "support/Sanitized.h"

#define VT_HEAP_COUNTED (!VT_SANITIZED)

inline std::size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

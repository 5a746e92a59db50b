#pragma once
// The heap a test holds as the allocator counts it: blocks in use and mapped ones. Under the
// address sanitizer the allocator keeps its own books: VT_HEAP_COUNTED is 0 and tests skip.

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VT_HEAP_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_HEAP_COUNTED 0
#endif
#endif
#ifndef VT_HEAP_COUNTED
#define VT_HEAP_COUNTED 1
#endif

inline std::size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

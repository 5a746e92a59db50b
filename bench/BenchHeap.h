#pragma once
// The heap C++ code holds and the most it held since the mark was reset, for the extra memory an
// operation takes (mallinfo2 tells only what is held now). Include it in one source file of a
// benchmark: it replaces the program's operator new and delete.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> gHeld{0}, gPeak{0};
void* Take(std::size_t ASize) {
  void* p = std::malloc(ASize == 0 ? 1 : ASize);
  if (!p) throw std::bad_alloc();
  const std::size_t held = gHeld += malloc_usable_size(p);
  for (std::size_t peak = gPeak; held > peak && !gPeak.compare_exchange_weak(peak, held);) {}
  return p;
}
void Give(void* P) {
  if (!P) return;
  gHeld -= malloc_usable_size(P);
  std::free(P);
}
}  // namespace
void* operator new(std::size_t ASize) { return Take(ASize); }
void* operator new[](std::size_t ASize) { return Take(ASize); }
void operator delete(void* P) noexcept { Give(P); }
void operator delete[](void* P) noexcept { Give(P); }
void operator delete(void* P, std::size_t) noexcept { Give(P); }
void operator delete[](void* P, std::size_t) noexcept { Give(P); }

// Counts the program's heap allocations, so a test or benchmark can check
// that a path allocates nothing. It replaces the global operator new and
// delete: include it in exactly one source file of an executable.
#pragma once

#include <cstdlib>
#include <new>

namespace testsupport {
inline long allocations = 0;
}  // namespace testsupport

void* operator new(std::size_t n) {
  ++testsupport::allocations;
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC takes the malloc in operator new for a mismatch where it inlines both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

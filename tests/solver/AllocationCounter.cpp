#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
namespace tarnivel::test {
bool CountsAllocations() { return false; }
long AllocationCount() { return 0; }
}  // namespace tarnivel::test
#else
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarnivel::test {
bool CountsAllocations() { return true; }
long AllocationCount() { return allocations.load(); }
}  // namespace tarnivel::test
#endif

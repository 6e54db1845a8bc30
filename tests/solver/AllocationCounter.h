// Allocation counting for the core test program: global operator new is
// replaced (except in the sanitizer build, which keeps its own allocator).
#pragma once

namespace tarnivel::test {

bool CountsAllocations();
long AllocationCount();

}  // namespace tarnivel::test

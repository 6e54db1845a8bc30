// The checks of a fuzz target.  A broken property is a finding: the message
// names the target and the property, and the abort makes libFuzzer keep the
// input that broke it.  A target names itself in kFuzzTarget before it checks.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarnivel::fuzz {

[[noreturn]] inline void Fail(const char* target, const char* what, int line) {
  std::fprintf(stderr, "%s: %s (line %d)\n", target, what, line);
  std::abort();
}

}  // namespace tarnivel::fuzz

#define FUZZ_FAIL(what) ::tarnivel::fuzz::Fail(kFuzzTarget, what, __LINE__)

#define CHECK(cond)                \
  do {                             \
    if (!(cond)) FUZZ_FAIL(#cond); \
  } while (0)

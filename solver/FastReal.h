// Unchecked arithmetic for the solver's hot loops, with the faults left to
// the hardware's sticky exception flags.
//
// A checked Real tests every result, which costs more than the operation
// itself.  The hot loops (the marching sweep) therefore first run on FastReal,
// a plain double that goes through the very same formula templates, while
// FaultWatch notes whether any operation raised the invalid-operation,
// division-by-zero or overflow flag.  From finite operands a result is
// non-finite exactly when one of these flags is raised, so a run without a
// flag computed the same doubles the checked run computes, and met no fault.
// When a flag was raised the caller throws the unchecked results away and
// runs the same stretch again on Real, which raises the fault where and as it
// happens.
//
// Every FastReal result passes through an empty volatile asm: the compiler
// can neither drop an operation whose result is unused (its fault would then
// go unseen) nor move one past the reading of the flags.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "solver/FloatingPoint.h"

namespace tarnivel {

struct FastReal {
  double v;

  constexpr FastReal(double value = 0.0) : v(value) {}  // NOLINT: implicit, as for Real
  constexpr FastReal(Real value) : v(value.v) {}        // NOLINT

  friend FastReal operator-(FastReal a) { return FastReal(-a.v); }
  friend FastReal operator+(FastReal a, FastReal b) { return Kept(a.v + b.v); }
  friend FastReal operator-(FastReal a, FastReal b) { return Kept(a.v - b.v); }
  friend FastReal operator*(FastReal a, FastReal b) { return Kept(a.v * b.v); }
  friend FastReal operator/(FastReal a, FastReal b) { return Kept(a.v / b.v); }
  FastReal& operator+=(FastReal b) { return *this = *this + b; }
  FastReal& operator-=(FastReal b) { return *this = *this - b; }
  FastReal& operator*=(FastReal b) { return *this = *this * b; }
  FastReal& operator/=(FastReal b) { return *this = *this / b; }

  friend bool operator<(FastReal a, FastReal b) { return a.v < b.v; }
  friend bool operator>(FastReal a, FastReal b) { return a.v > b.v; }
  friend bool operator<=(FastReal a, FastReal b) { return a.v <= b.v; }
  friend bool operator>=(FastReal a, FastReal b) { return a.v >= b.v; }
  friend bool operator==(FastReal a, FastReal b) { return a.v == b.v; }

  static FastReal Kept(double r) {
#if defined(__x86_64__)
    asm volatile("" : : "x"(r));
#endif
    return FastReal(r);
  }
};

inline FastReal Abs(FastReal x) { return FastReal(std::fabs(x.v)); }
inline FastReal Sqrt(FastReal x) { return FastReal::Kept(std::sqrt(x.v)); }
inline FastReal Ln(FastReal x) { return FastReal::Kept(std::log(x.v)); }  // 0: division by zero; < 0: invalid
inline FastReal Exp(FastReal x) { return FastReal::Kept(std::exp(x.v)); }
inline FastReal Cos(FastReal x) { return FastReal::Kept(std::cos(x.v)); }
inline FastReal IntPower(FastReal a, std::int32_t k) { return detail::IntPowerOf(a, k); }
inline FastReal Power(FastReal a, FastReal b) { return detail::PowerOf(a, b); }
inline bool SameBits(FastReal a, FastReal b) {
  return std::bit_cast<std::uint64_t>(a.v) == std::bit_cast<std::uint64_t>(b.v);
}

// Watches the invalid-operation, division-by-zero and overflow flags of the
// SSE unit from construction: clears them, tells whether any was raised since,
// and puts the control and status register back as it found it when it goes.
// Where the flags cannot be read (not x86-64) it is not `available` and the
// caller keeps to checked arithmetic.
class FaultWatch {
 public:
#if defined(__x86_64__)
  static constexpr bool available = true;
  FaultWatch() : saved_(Read()) { Write(saved_ & ~kFaultFlags); }
  ~FaultWatch() { Write(saved_); }
  bool Raised() const { return (Read() & kFaultFlags) != 0; }

 private:
  static constexpr std::uint32_t kFaultFlags = 0x1 | 0x4 | 0x8;  // invalid, divide-by-zero, overflow
  static std::uint32_t Read() {
    std::uint32_t csr;
    asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr;
  }
  static void Write(std::uint32_t csr) { asm volatile("ldmxcsr %0" : : "m"(csr) : "memory"); }
  std::uint32_t saved_;
#else
  static constexpr bool available = false;
  FaultWatch() = default;
  bool Raised() const { return true; }
#endif

 public:
  FaultWatch(const FaultWatch&) = delete;
  FaultWatch& operator=(const FaultWatch&) = delete;
};

}  // namespace tarnivel

#include "solver/BandedLinearSystem.h"

#include <lapacke.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tarnivel {

BandedLinearSystem::BandedLinearSystem(int n, int kl, int ku)
    : n_(n), kl_(kl), ku_(ku), ldab_(2 * kl + ku + 1), ab_(static_cast<std::size_t>(ldab_) * n), pivots_(n) {}

void BandedLinearSystem::Clear() { std::fill(ab_.begin(), ab_.end(), 0.0); }

bool BandedLinearSystem::Factor() {
  static_assert(sizeof(lapack_int) == sizeof(int), "LAPACKE with 32-bit integers");
  // The _work variants: the entries are known finite, so no NaN scan.
  const lapack_int info = LAPACKE_dgbtrf_work(LAPACK_COL_MAJOR, n_, n_, kl_, ku_, ab_.data(), ldab_, pivots_.data());
  if (info < 0) throw std::logic_error("dgbtrf: argument " + std::to_string(-info) + " is invalid");
  return info == 0;
}

void BandedLinearSystem::Solve(std::vector<double>& b) const {
  if (static_cast<int>(b.size()) != n_) throw std::invalid_argument("BandedLinearSystem: right-hand side size");
  const lapack_int info =
      LAPACKE_dgbtrs_work(LAPACK_COL_MAJOR, 'N', n_, kl_, ku_, 1, ab_.data(), ldab_, pivots_.data(), b.data(), n_);
  if (info < 0) throw std::logic_error("dgbtrs: argument " + std::to_string(-info) + " is invalid");
}

}  // namespace tarnivel

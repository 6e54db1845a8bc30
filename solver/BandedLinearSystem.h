// A square linear system whose matrix has a few diagonals on either side of
// the main one, solved by LAPACK's banded LU factorisation with partial
// pivoting (dgbtrf and dgbtrs, the two halves of dgbsv, through LAPACKE), so
// that one factorisation can serve several right-hand sides.
//
// Why LAPACK's banded LU: the precise solver's Newton matrix is 402 x 402 with 5
// sub- and 2 super-diagonals (wider for a die body's compliance matrix); a banded factorisation costs O(n kl (kl + ku))
// and keeps the pivoting that the unstable dies need (their interval blocks
// grow errors by up to 10^11 across the die).  dgbsv is the reference
// implementation of exactly this, tested for decades; Eigen has no banded LU
// (its BandMatrix only stores), and a hand-written elimination would have to
// get the row exchanges inside the band right on its own.
#pragma once

#include <vector>

namespace tarnivel {

class BandedLinearSystem {
 public:
  // n unknowns, kl diagonals below the main one, ku above it.
  BandedLinearSystem(int n, int kl, int ku);

  int size() const { return n_; }
  void Clear();  // every entry of the band zero

  // Entry (row, col), 0-based; it must lie inside the band.  Entries (and
  // right-hand sides) must be finite: they are not scanned for NaN.
  double& At(int row, int col) { return ab_[Index(row, col)]; }
  double At(int row, int col) const { return ab_[Index(row, col)]; }
  bool InBand(int row, int col) const { return col - row <= ku_ && row - col <= kl_; }

  // Replaces the matrix by its LU factors.  False when the matrix is exactly
  // singular (a zero pivot); then Solve must not be called.
  bool Factor();
  // Solves A x = b with the factors; b holds x afterwards.
  void Solve(std::vector<double>& b) const;

 private:
  // Column-major band storage with kl extra rows on top for the fill-in of
  // the row exchanges: entry (i, j) at row kl + ku + i - j of column j.
  int Index(int row, int col) const { return (kl_ + ku_ + row - col) + col * ldab_; }

  int n_;
  int kl_;
  int ku_;
  int ldab_;
  std::vector<double> ab_;
  std::vector<int> pivots_;
};

}  // namespace tarnivel

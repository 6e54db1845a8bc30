// The percentiles every front end reports of a study's dies - the batch's
// tolerance summary, the viewer's histograms, the Python tables - by one
// definition, so that the same CSV gives the same figures everywhere.
#pragma once

#include <vector>

namespace tarnivel {

// The q-th percentile (0 <= q <= 100) of sorted values: linear interpolation
// between the order statistics at (n - 1) q / 100, as numpy's default.  NaN
// when there is no value.
double SortedPercentile(const std::vector<double>& sorted, double q);

// The finite values among `values`, sorted: several percentiles of them
// (SortedPercentile) cost one sort.
std::vector<double> SortedFinite(std::vector<double> values);

// Percentile(values, q) for each of `qs`, the very same values, each found by
// selecting its two order statistics rather than by sorting: a few
// percentiles of a million values cost a few passes over them.
std::vector<double> Percentiles(std::vector<double> values, const std::vector<double>& qs);

// The same of the finite values among `values`, in any order.
double Percentile(std::vector<double> values, double q);

}  // namespace tarnivel

// Order statistics of timing samples.
#pragma once

#include <vector>

namespace compare {

// The q-quantile (0 < q <= 1) by the nearest-rank rule; 0 for no samples.
double Quantile(std::vector<double> samples, double q);
inline double Median(const std::vector<double>& samples) { return Quantile(samples, 0.5); }

}  // namespace compare

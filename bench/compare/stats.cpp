/*
 * Picks one order statistic from a copy of the samples, without sorting them fully.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>

namespace compare {

double Quantile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    // Five samples at 0.5: rank 3, index 2.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    const std::size_t index = std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

}  // namespace compare

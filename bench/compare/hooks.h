// What the comparison sees from inside the calls it times: heap allocations, counted in the
// whole process.
#pragma once

#include <cstdint>

namespace compare {

void StartCountingAllocations();
// Allocations made by any thread since the start.
std::int64_t StopCountingAllocations();

}  // namespace compare

// What the comparison sees from inside the calls it times: heap allocations, counted in the
// whole process, and the time the calling thread spends asleep (every QEV_UART_Read that
// delivers data pauses for a second, and that pause is taken out of its return latency).
#pragma once

#include <cstdint>

namespace compare {

void StartCountingAllocations();
// Allocations made by any thread since the start.
std::int64_t StopCountingAllocations();

void StartTimingSleeps();
// Nanoseconds this thread spent in nanosleep since the start.
std::int64_t StopTimingSleeps();

}  // namespace compare

// The COMMTIMEOUTS model, as pure arithmetic: when a read or write request is finished and
// how long it may wait for the line before it looks again.
#pragma once

#include "platform/types.h"

#include <chrono>
#include <optional>

namespace posix {

using Duration = std::chrono::steady_clock::duration;

// SetCommTimeouts refuses MAXDWORD in all three read members, as the Windows driver does.
bool TimeoutsAreValid(const COMMTIMEOUTS& timeouts);

struct ReadPlan {
    enum class Ends {
        AtCount,  // when the buffer is full, or a time-out below ends it first
        AtOnce,  // with whatever has already arrived, even nothing
        OnFirstData,  // as soon as anything has arrived
    };
    Ends ends;
    std::optional<Duration> total;  // from the start of the request
    std::optional<Duration> interval;  // between bytes, from the first byte on
};
ReadPlan PlanRead(const COMMTIMEOUTS& timeouts, DWORD requested);

// The limit for a whole write request; none when both write members are zero.
std::optional<Duration> PlanWrite(const COMMTIMEOUTS& timeouts, DWORD count);

struct Step {
    bool finished;
    std::optional<Duration> wait;  // how long to wait for the line at most; none: without limit
};

struct ReadProgress {
    DWORD received;
    DWORD requested;
    Duration elapsed;  // since the request started
    std::optional<Duration> sinceLastByte;  // none before the first byte
};
Step NextReadStep(const ReadPlan& plan, const ReadProgress& progress);

Step NextWriteStep(const std::optional<Duration>& total, Duration elapsed);

}  // namespace posix

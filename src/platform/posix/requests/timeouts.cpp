/*
 * Turns a COMMTIMEOUTS into a plan for one request, then answers, each time the transfer loop
 * asks, whether the request is finished or how long it may wait. It keeps no state and reads no
 * clock: the caller measures the elapsed times and passes them in. An empty optional means no
 * limit, which differs from a limit of zero.
 */
#include "platform/posix/requests/timeouts.h"

#include <algorithm>
#include <cstdint>

namespace posix {
namespace {

// MAXDWORD times MAXDWORD milliseconds would overflow the clock; seventy years is the same
// as no limit to any caller.
constexpr std::uint64_t kLongestMilliseconds = std::uint64_t{1} << 41;

Duration Milliseconds(std::uint64_t ms) {
    return std::chrono::duration_cast<Duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, kLongestMilliseconds))));
}

std::optional<Duration> Total(DWORD multiplier, DWORD constant, DWORD count) {
    if (multiplier == 0 && constant == 0) return std::nullopt;
    // Multiplier 2, constant 50 and 100 bytes give 250 ms. The sum is formed in 64 bits, where
    // even three MAXDWORD operands fit.
    return Milliseconds(std::uint64_t{multiplier} * count + constant);
}

std::optional<Duration> Earlier(const std::optional<Duration>& a, const std::optional<Duration>& b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace

bool TimeoutsAreValid(const COMMTIMEOUTS& t) {
    return !(t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
             t.ReadTotalTimeoutConstant == MAXDWORD);
}

ReadPlan PlanRead(const COMMTIMEOUTS& t, DWORD requested) {
    if (t.ReadIntervalTimeout != MAXDWORD) {
        std::optional<Duration> interval;
        if (t.ReadIntervalTimeout != 0) interval = Milliseconds(t.ReadIntervalTimeout);
        return {ReadPlan::Ends::AtCount, Total(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, requested),
                interval};
    }
    // An interval of MAXDWORD is no interval but a way of saying "do not wait for the count",
    // read the way the Windows serial driver reads it.
    if (t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
        return {ReadPlan::Ends::AtOnce, std::nullopt, std::nullopt};
    }
    if (t.ReadTotalTimeoutConstant == MAXDWORD) return {ReadPlan::Ends::AtCount, std::nullopt, std::nullopt};
    // Here the multiplier is a marker, not a factor: the constant alone limits the wait for the
    // first data, whatever the size asked for.
    if (t.ReadTotalTimeoutMultiplier == MAXDWORD) {
        return {ReadPlan::Ends::OnFirstData, Milliseconds(t.ReadTotalTimeoutConstant), std::nullopt};
    }
    return {ReadPlan::Ends::OnFirstData, Total(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, requested),
            std::nullopt};
}

std::optional<Duration> PlanWrite(const COMMTIMEOUTS& t, DWORD count) {
    return Total(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, count);
}

Step NextReadStep(const ReadPlan& plan, const ReadProgress& p) {
    // Tested before any time-out, so a read of zero bytes finishes without waiting.
    if (p.received >= p.requested) return {true, std::nullopt};
    if (plan.ends == ReadPlan::Ends::AtOnce) return {true, std::nullopt};
    if (plan.ends == ReadPlan::Ends::OnFirstData && p.received > 0) return {true, std::nullopt};
    std::optional<Duration> wait;
    if (plan.total) wait = *plan.total - p.elapsed;
    // The nearer limit wins: with 100 ms of the total left, an interval of 50 ms and 20 ms since
    // the last byte, the wait is 30 ms.
    if (plan.interval && p.sinceLastByte) wait = Earlier(wait, *plan.interval - *p.sinceLastByte);
    // A limit reached exactly counts as expired, so a returned wait is positive.
    if (wait && *wait <= Duration::zero()) return {true, std::nullopt};
    return {false, wait};
}

Step NextWriteStep(const std::optional<Duration>& total, Duration elapsed) {
    if (!total) return {false, std::nullopt};
    const Duration left = *total - elapsed;
    if (left <= Duration::zero()) return {true, std::nullopt};
    return {false, left};
}

}  // namespace posix

// The COMMTIMEOUTS arithmetic, from tables.
#include "platform/posix/requests/timeouts.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using posix::Duration;
using posix::ReadPlan;
using Ends = ReadPlan::Ends;

// Returns an optional so that table cells compare directly with the plan's optional fields.
std::optional<Duration> Ms(long long ms) { return std::chrono::milliseconds(ms); }
// No timer at all, which differs from Ms(0), a timer of zero length.
const std::optional<Duration> kNone;

TEST(ReadPlanning, EveryCombinationOfTheReadMembers) {
    struct Case {
        const char* name;
        // The values follow the Windows member order: read interval, read multiplier, read
        // constant, write multiplier, write constant.
        COMMTIMEOUTS t;
        DWORD requested;
        Ends ends;
        std::optional<Duration> total, interval;
    };
    // The total is multiplier times requested count plus constant: 2 * 50 + 100 = 200 ms, or 1 *
    // 10 + 100 = 110 ms. A MAXDWORD interval selects a mode and is never a timer, so those rows
    // expect no interval. Beside it a MAXDWORD multiplier is not multiplied either: the total is
    // the constant alone, 250 ms.
    const Case cases[] = {
        {"all zero: wait for the whole request", {0, 0, 0, 0, 0}, 1024, Ends::AtCount, kNone, kNone},
        {"the library's: interval only", {10, 0, 0, 0, 0}, 1024, Ends::AtCount, kNone, Ms(10)},
        {"constant only", {0, 0, 500, 0, 0}, 1024, Ends::AtCount, Ms(500), kNone},
        {"multiplier times the count plus the constant", {0, 2, 100, 0, 0}, 50, Ends::AtCount, Ms(200), kNone},
        {"interval and total together", {20, 1, 0, 0, 0}, 300, Ends::AtCount, Ms(300), Ms(20)},
        {"MAXDWORD interval, zero totals: at once", {MAXDWORD, 0, 0, 0, 0}, 1024, Ends::AtOnce, kNone, kNone},
        {"MAXDWORD, MAXDWORD, constant: on first data",
         {MAXDWORD, MAXDWORD, 250, 0, 0},
         1024,
         Ends::OnFirstData,
         Ms(250),
         kNone},
        {"MAXDWORD interval with a total: on first data",
         {MAXDWORD, 1, 100, 0, 0},
         10,
         Ends::OnFirstData,
         Ms(110),
         kNone},
        {"MAXDWORD interval with a MAXDWORD constant: no timer",
         {MAXDWORD, 0, MAXDWORD, 0, 0},
         10,
         Ends::AtCount,
         kNone,
         kNone},
        {"the write members play no part", {0, 0, 0, 7, 9}, 1024, Ends::AtCount, kNone, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadPlan plan = posix::PlanRead(c.t, c.requested);
        EXPECT_EQ(plan.ends, c.ends);
        EXPECT_EQ(plan.total, c.total);
        EXPECT_EQ(plan.interval, c.interval);
    }
}

TEST(ReadPlanning, HugeTotalsSaturateInsteadOfOverflowing) {
    // MAXDWORD * MAXDWORD + MAXDWORD is about 1.8e19 ms, beyond a signed 64-bit count even before
    // conversion to a finer unit.
    const ReadPlan plan = posix::PlanRead({0, MAXDWORD, MAXDWORD, 0, 0}, MAXDWORD);
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(plan.total);
    // Only a lower bound of 50 years is required, which leaves the exact saturation value free
    // while a negative or small wrapped value fails.
    EXPECT_GT(*plan.total, std::chrono::hours(24 * 365 * 50));
}

TEST(ReadPlanning, OnlyAllMaxdwordReadMembersAreRefused) {
    EXPECT_FALSE(posix::TimeoutsAreValid({MAXDWORD, MAXDWORD, MAXDWORD, 0, 0}));
    // One below MAXDWORD in a single read member is enough to make the set valid.
    EXPECT_TRUE(posix::TimeoutsAreValid({MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0}));
    EXPECT_TRUE(posix::TimeoutsAreValid({0, 0, 0, MAXDWORD, MAXDWORD}));
}

TEST(ReadSteps, WhenAReadEndsAndHowLongItMayWait) {
    const ReadPlan library = posix::PlanRead({10, 0, 0, 0, 0}, 1024);
    const ReadPlan total = posix::PlanRead({0, 0, 100, 0, 0}, 1024);
    const ReadPlan both = posix::PlanRead({10, 0, 100, 0, 0}, 1024);
    const ReadPlan atOnce = posix::PlanRead({MAXDWORD, 0, 0, 0, 0}, 1024);
    const ReadPlan firstData = posix::PlanRead({MAXDWORD, MAXDWORD, 100, 0, 0}, 1024);
    struct Case {
        const char* name;
        // A reference, so the plans above must outlive the table.
        const ReadPlan& plan;
        // In order: bytes so far, bytes requested, time since the start, and time since the last
        // byte, which is empty until one has arrived.
        posix::ReadProgress progress;
        bool finished;
        std::optional<Duration> wait;
    };
    // The interval clock starts with the first byte, so the library's read still waits without
    // limit after 5 s of silence. With both timers the shorter remainder wins: at 95 ms, 4 ms
    // after a byte, 100 - 95 = 5 beats 10 - 4 = 6. A timer that is exactly used up has ended the
    // read.
    const Case cases[] = {
        {"library, nothing yet: wait without limit", library, {0, 1024, 5s, kNone}, false, kNone},
        {"library, 3 ms after a byte: 7 ms more", library, {5, 1024, 1s, Ms(3)}, false, Ms(7)},
        {"library, 10 ms after the last byte: done", library, {5, 1024, 1s, Ms(10)}, true, kNone},
        {"library, the count reached: done", library, {1024, 1024, 1ms, Ms(0)}, true, kNone},
        {"a zero-byte request is done at once", library, {0, 0, 0ms, kNone}, true, kNone},
        {"total, 30 ms in: 70 ms more", total, {0, 1024, 30ms, kNone}, false, Ms(70)},
        {"total, bytes do not stop the clock", total, {9, 1024, 60ms, Ms(1)}, false, Ms(40)},
        {"total, used up: done with what came", total, {9, 1024, 100ms, Ms(1)}, true, kNone},
        {"both, the interval ends first", both, {1, 1024, 20ms, Ms(4)}, false, Ms(6)},
        {"both, the total ends first", both, {1, 1024, 95ms, Ms(4)}, false, Ms(5)},
        {"at once, with nothing", atOnce, {0, 1024, 0ms, kNone}, true, kNone},
        {"first data, nothing yet", firstData, {0, 1024, 40ms, kNone}, false, Ms(60)},
        {"first data, one byte", firstData, {1, 1024, 40ms, Ms(0)}, true, kNone},
        {"first data, nothing in time", firstData, {0, 1024, 100ms, kNone}, true, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const posix::Step step = posix::NextReadStep(c.plan, c.progress);
        EXPECT_EQ(step.finished, c.finished);
        // A finished step has nothing to wait for, so its wait is not checked and the kNone in
        // those rows is a filler.
        if (!c.finished) {
            EXPECT_EQ(step.wait, c.wait);
        }
    }
}

TEST(WriteSteps, ATotalLimitsTheWholeWriteAndNothingElseDoes) {
    // The read members must not leak into a write: with both write members zero there is no limit,
    // and 2 * 100 + 50 gives 250 ms in the next line.
    EXPECT_EQ(posix::PlanWrite({5, 5, 5, 0, 0}, 100), kNone);
    EXPECT_EQ(posix::PlanWrite({0, 0, 0, 2, 50}, 100), Ms(250));
    EXPECT_EQ(posix::PlanWrite({0, 0, 0, 0, 50}, 100), Ms(50));

    // Without a total, even an hour gone neither ends the write nor bounds its next wait.
    const posix::Step unlimited = posix::NextWriteStep(kNone, 1h);
    EXPECT_FALSE(unlimited.finished);
    EXPECT_EQ(unlimited.wait, kNone);
    const posix::Step partWay = posix::NextWriteStep(Ms(250), 100ms);
    EXPECT_FALSE(partWay.finished);
    EXPECT_EQ(partWay.wait, Ms(150));
    // Elapsed time equal to the total already counts as finished, as it does for reads.
    EXPECT_TRUE(posix::NextWriteStep(Ms(250), 250ms).finished);
}

}  // namespace

#include "core/failure_words.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Words {
    OpenStep step;
    std::optional<std::uint32_t> code;
    AccessRefusal refusal;
    std::string_view text;
};

class FailedStepWords : public testing::TestWithParam<Words> {};

TEST_P(FailedStepWords, SaysWhatWentWrong) {
    OpenFailure failure;
    failure.step = GetParam().step;
    failure.code = GetParam().code;
    failure.line = "the line";
    EXPECT_EQ(OpenFailureWords("port 1 (/dev/ttyUSB0)", failure, GetParam().refusal), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedStepWords,
    testing::Values(
        Words{OpenStep::Open, 5u, AccessRefusal::InUse, "port 1 (/dev/ttyUSB0) is in use by another program"},
        Words{OpenStep::Open, 5u, AccessRefusal::NoAccess,
              "you may not open port 1 (/dev/ttyUSB0): add yourself to the group that owns the device node, usually "
              "dialout, and log in again"},
        Words{OpenStep::Open, 2u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) is gone: its device was unplugged or switched off"},
        Words{OpenStep::Open, 3u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) is gone: its device was unplugged or switched off"},
        Words{OpenStep::Open, 31u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) could not be opened (CreateFileW, error 31)"},
        Words{OpenStep::SetState, 87u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) refused the settings asked for (SetCommState, error 87)"},
        Words{OpenStep::Queues, {}, AccessRefusal::InUse, "port 1 (/dev/ttyUSB0) refused its buffer sizes (SetupComm)"},
        Words{OpenStep::Unknown,
              {},
              AccessRefusal::InUse,
              "opening port 1 (/dev/ttyUSB0) went wrong: the library said \"the line\""}));

TEST(RefusedSettingsWords, NameEachSettingRefusedByItself) {
    EXPECT_EQ(RefusedSettingsWords({}), "");
    EXPECT_EQ(RefusedSettingsWords({"--data 7"}), ": it does not take --data 7");
    EXPECT_EQ(RefusedSettingsWords({"--data 7", "--parity even"}), ": it does not take --data 7 or --parity even");
    EXPECT_EQ(RefusedSettingsWords({"--baud 3", "--data 5", "--stop 1.5"}),
              ": it does not take --baud 3, --data 5 or --stop 1.5");
    // RTS refused where RTS/CTS may be what an earlier program left on.
    EXPECT_EQ(RefusedSettingsWords({"--rts on"}, true),
              ": it does not take --rts on (a port left with RTS/CTS on takes --rts only with --rtscts off)");
    EXPECT_EQ(RefusedSettingsWords({"--rts on"}, false), ": it does not take --rts on");
    EXPECT_EQ(RefusedSettingsWords({"--rts handshake"}, true), ": it does not take --rts handshake");
}

}  // namespace
}  // namespace host

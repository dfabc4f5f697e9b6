/*
 * Sends lines through the library's console writers and reads back what the fake platform
 * recorded: the writer and text of each write, and the joined text. The tests pin which writer a
 * line uses, how many writes it takes and how numbers are printed.
 */
#include "messages/console.h"

#include "fake_platform/fake_platform.h"

#include <gtest/gtest.h>

namespace {

using Writer = testsupport::ConsoleWrite::Writer;

TEST(ConsoleWriters, EachLineGoesThroughItsOwnWriterInOrder) {
    testsupport::State& os = testsupport::Reset();
    messages::PrintWide(QEV_W("Opening port '%s'\n"), {QEV_W("/dev/ttyUSB0")});
    // The pieces hold no line break; StreamLine adds the one expected after "1450)." itself.
    messages::StreamLine({QEV_W("SetupComm() failed. (GetLastError() = "), std::uint32_t{1450}, QEV_W(").")});
    // %d shows the 32 bits as signed, so 0xFFFFFFFF is expected as -1.
    messages::PrintNarrow("ParamMask.BaudSet %d :: Dcb.BaudRate : %d\n", {std::uint32_t{0}, std::uint32_t{0xFFFFFFFF}});
    messages::PrintWideChecked(QEV_W("%s\n"), {QEV_W("block")});

    ASSERT_EQ(os.console.size(), 4u);
    EXPECT_EQ(os.console[0].writer, Writer::Wide);
    EXPECT_EQ(os.console[1].writer, Writer::StreamLine);
    EXPECT_EQ(os.console[2].writer, Writer::Narrow);
    EXPECT_EQ(os.console[3].writer, Writer::WideChecked);
    EXPECT_EQ(testsupport::Stdout(),
              "Opening port '/dev/ttyUSB0'\n"
              "SetupComm() failed. (GetLastError() = 1450).\n"
              "ParamMask.BaudSet 0 :: Dcb.BaudRate : -1\n"
              "block\n");
}

TEST(ConsoleWriters, StreamLineNumbersAreDecimalAndPiecesKeepTheirLineBreaks) {
    testsupport::State& os = testsupport::Reset();
    messages::StreamLine({QEV_W("Failed to get device interface list.\nlength = "), std::uint32_t{0}, QEV_W(", cr = "),
                          std::uint32_t{26}});
    ASSERT_EQ(os.console.size(), 1u) << "one stream line, one flush";
    EXPECT_EQ(os.console[0].text, "Failed to get device interface list.\nlength = 0, cr = 26\n");
}

TEST(ConsoleWriters, AReportIsOneWriteAndABlockCarriesNothingOfTheLongerBlockBefore) {
    testsupport::State& os = testsupport::Reset();
    // Both strings are handed to two AppendWide calls in a row. The second text is the shorter
    // one, so characters left over from the first would show at the end of the report.
    WString report, block;
    messages::PrintReportChecked(report);  // nothing to print: no write
    EXPECT_TRUE(messages::AppendWide(report, block, QEV_W("%s\n    PortName: %s\n"),
                                     {QEV_W("/dev/ttyUSB1024"), QEV_W("ttyUSB1024")}));
    EXPECT_TRUE(messages::AppendWide(report, block, QEV_W("%s\n"), {QEV_W("/dev/ttyS0")}));
    messages::PrintReportChecked(report);
    ASSERT_EQ(os.console.size(), 1u);
    EXPECT_EQ(os.console[0].writer, Writer::WideChecked);
    EXPECT_EQ(os.console[0].text, "/dev/ttyUSB1024\n    PortName: ttyUSB1024\n/dev/ttyS0\n");
}

}  // namespace

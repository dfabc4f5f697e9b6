/*
 * Checks how port::ApplyParamMask merges a requested DCB into a device's DCB under a bit mask, and
 * what port::PrintMaskEcho writes to the console. The first test works on raw bytes: for each mask
 * it compares the bits that changed with a hand-written table of the bits that may change. The
 * next two tests work on named fields, one for fields that no mask bit reaches and one for odd
 * values that must pass through as given. The echo test resets the fake platform before each row
 * and reads back the single console write.
 */
#include "port/param_mask.h"

#include "fake_platform/fake_platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Bytes = std::array<unsigned char, sizeof(DCB)>;

// Copies the whole block, reserved members included, so a comparison also sees bits that no field
// check would mention.
Bytes BytesOf(const DCB& dcb) {
    Bytes bytes;
    std::memcpy(bytes.data(), &dcb, sizeof dcb);
    return bytes;
}

// The inverse of BytesOf: it lets a test put any bit pattern into the block, even one that no
// sensible field values would give.
DCB BlockOf(const Bytes& bytes) {
    DCB dcb;
    std::memcpy(&dcb, bytes.data(), sizeof dcb);
    return dcb;
}

QEV_UART_PARAMS Record(const DCB& dcb, std::uint32_t mask) {
    QEV_UART_PARAMS params;
    params.Dcb = dcb;
    params.ParamMask = mask;
    return params;
}

// The bits a mask bit may change, written as (byte offset, bits) in the block's little-endian
// layout, independently of how the library declares the flag word.
using Reach = std::vector<std::pair<std::size_t, unsigned char>>;

// ORs the entries, so several may name the same byte: kDsrFlow and kCtsFlow together give 0x08 |
// 0x04 = 0x0C at offset 8. Bytes that no entry names stay zero, which means they must not change.
Bytes ReachBytes(const Reach& reach) {
    Bytes bytes{};
    for (const auto& [offset, bits] : reach) bytes[offset] = static_cast<unsigned char>(bytes[offset] | bits);
    return bytes;
}

// Offsets count from the start of the DCB: the four-byte DCBlength comes first, BaudRate fills
// bytes 4 to 7 and the flag word bytes 8 to 11.
const Reach kBaud = {{4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}};
const Reach kParity = {{19, 0xFF}, {8, 0x02}};  // Parity and fParity
const Reach kByteSize = {{18, 0xFF}};
const Reach kStopBits = {{20, 0xFF}};
const Reach kXonXoff = {{9, 0x03}};  // fOutX, fInX
const Reach kDsrFlow = {{8, 0x08}};  // fOutxDsrFlow: flag bit 3 for mask bit 5
const Reach kCtsFlow = {{8, 0x04}};  // fOutxCtsFlow: flag bit 2 for mask bit 6
const Reach kDtrControl = {{8, 0x30}};  // both bits of fDtrControl
const Reach kRtsControl = {{9, 0x30}};  // both bits of fRtsControl
// Flag bit 6, chosen by mask bit 9, so here too the position in the mask says nothing about the
// position in the flag word.
const Reach kDsrSensitivity = {{8, 0x40}};

// Only concatenates; entries that share an offset are combined later by ReachBytes.
Reach Union(std::initializer_list<Reach> parts) {
    Reach all;
    for (const Reach& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Must stay below the constants it joins, because objects in one source file are initialized in
// order of definition. Its flag bytes come to 0x7E at offset 8 and 0x33 at offset 9.
const Reach kEverySelectable = Union(
    {kBaud, kParity, kByteSize, kStopBits, kXonXoff, kDsrFlow, kCtsFlow, kDtrControl, kRtsControl, kDsrSensitivity});

struct MaskCase {
    const char* name;
    std::uint32_t mask;
    Reach reach;
};

// Masks with only bits from 10 upward must change nothing, and setting them along with the low ten
// must add nothing. The last row mixes bits: 0x061 is 0x001 | 0x020 | 0x040, so bytes 4 to 7 may
// change fully and byte 8 only in 0x0C.
const MaskCase kMaskCases[] = {
    {"none", 0x000, {}},
    {"BaudSet", 0x001, kBaud},
    {"ParitySet", 0x002, kParity},
    {"ByteSizeSet", 0x004, kByteSize},
    {"StopBitsSet", 0x008, kStopBits},
    {"XonXoffSet", 0x010, kXonXoff},
    {"DsrFlowSet", 0x020, kDsrFlow},
    {"CtsFlowSet", 0x040, kCtsFlow},
    {"DtrControlSet", 0x080, kDtrControl},
    {"RtsControlSet", 0x100, kRtsControl},
    {"DsrSensitivitySet", 0x200, kDsrSensitivity},
    {"all ten bits", 0x3FF, kEverySelectable},
    {"bits 10 to 31 only", 0xFFFFFC00u, {}},
    {"a single high bit", 0x400, {}},
    {"every bit", 0xFFFFFFFFu, kEverySelectable},
    {"baud and the two flow flags", 0x061, Union({kBaud, kDsrFlow, kCtsFlow})},
};

// Device blocks to merge into. The record is always the bitwise complement of the device,
// so every bit the result shares with the record is a bit the merge took from it.
std::vector<Bytes> DeviceBlocks() {
    Bytes zero{};
    Bytes counting{};
    Bytes alternating{};
    for (std::size_t i = 0; i < counting.size(); ++i) {
        // Gives neighbouring bytes different values, so a byte taken from the wrong offset shows
        // up. The cast wraps the sum: at i = 15 it is 0x102 and is stored as 0x02.
        counting[i] = static_cast<unsigned char>(0x11 * i + 3);
        alternating[i] = (i % 2 == 0) ? 0xA5 : 0x5A;
    }
    return {zero, counting, alternating};
}

TEST(ApplyParamMask, ChangesExactlyTheBitsTheMaskSelects) {
    for (const MaskCase& c : kMaskCases) {
        const Bytes reach = ReachBytes(c.reach);
        for (const Bytes& device : DeviceBlocks()) {
            Bytes record;
            // With the complement as record, each bit taken from it flips. For example, device
            // byte 8 is 0xA5 in the alternating block and the record's is 0x5A; mask 0x020 takes
            // bit 3, giving 0xAD, and 0xAD ^ 0xA5 is the expected 0x08.
            for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(~device[i]);

            const Bytes merged = BytesOf(port::ApplyParamMask(BlockOf(device), Record(BlockOf(record), c.mask)));

            Bytes changed;
            for (std::size_t i = 0; i < changed.size(); ++i)
                changed[i] = static_cast<unsigned char>(merged[i] ^ device[i]);
            for (std::size_t i = 0; i < changed.size(); ++i) {
                // Equality works both ways: a selected bit that was not taken fails just as an
                // unselected bit that was.
                EXPECT_EQ(changed[i], reach[i]) << c.name << " (mask 0x" << std::hex << c.mask << "): byte " << std::dec
                                                << i << " changed the wrong bits";
            }
        }
    }
}

// The merge cases that matter, in terms of fields.
DCB Device() {
    // Starting from zero gives the flags and reserved members not set below a known value, which
    // the memcmp further down relies on.
    DCB d{};
    d.DCBlength = sizeof(DCB);
    d.BaudRate = 9600;
    d.fBinary = 1;
    d.fParity = 0;
    d.fDtrControl = 1;
    d.fRtsControl = 1;
    d.fTXContinueOnXoff = 1;
    d.fAbortOnError = 1;
    d.XonLim = 2048;
    d.XoffLim = 512;
    d.ByteSize = 8;
    d.Parity = 2;
    d.StopBits = 0;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    d.ErrorChar = 0x3F;
    d.EofChar = 0x1A;
    d.EvtChar = 0x0D;
    return d;
}

TEST(ApplyParamMask, FieldsNoBitSelectsStayTheDevicesWhateverTheRecordHolds) {
    const DCB device = Device();
    // Starts as a copy of the device, so the selectable fields not changed below are equal on both
    // sides. Mask 0x3FF may therefore copy them all without a visible difference.
    DCB requested = device;
    requested.DCBlength = 0;
    requested.fBinary = 0;
    requested.fTXContinueOnXoff = 0;
    requested.fErrorChar = 1;
    requested.fNull = 1;
    requested.fAbortOnError = 0;
    // All 17 bits of the field set, so a leak of even one of them into the result is seen.
    requested.fDummy2 = 0x1FFFF;
    requested.wReserved = 0xBEEF;
    requested.XonLim = 1;
    requested.XoffLim = 2;
    requested.XonChar = 'A';
    requested.XoffChar = 'B';
    requested.ErrorChar = 'C';
    requested.EofChar = 'D';
    requested.EvtChar = 'E';
    requested.wReserved1 = 0xCAFE;
    // The two fields here that a mask bit does select. Each mask in the loop contains 0x010, so
    // their arrival shows that the merge ran and did not just return the device.
    requested.fOutX = 1;
    requested.fInX = 1;

    for (std::uint32_t mask : {0x010u, 0x3FFu, 0xFFFFFFFFu}) {
        const DCB merged = port::ApplyParamMask(device, Record(requested, mask));
        DCB expected = device;
        expected.fOutX = 1;
        expected.fInX = 1;
        EXPECT_EQ(0, std::memcmp(&merged, &expected, sizeof(DCB)))
            << "mask 0x" << std::hex << mask << ": only fOutX and fInX may differ from the device";
    }
}

TEST(ApplyParamMask, SelectedValuesPassUnvalidated) {
    // One row: fill changes the record, expect checks the merged block. Both are plain function
    // pointers, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* name;
        std::uint32_t mask;
        void (*fill)(DCB&);
        void (*expect)(const DCB&);
    };
    const Case cases[] = {
        {"fDtrControl 3", QEV_UART_PARAMS::DtrControlSet, [](DCB& r) { r.fDtrControl = 3; },
         [](const DCB& m) { EXPECT_EQ(m.fDtrControl, 3u); }},
        {"fRtsControl 3", QEV_UART_PARAMS::RtsControlSet, [](DCB& r) { r.fRtsControl = 3; },
         [](const DCB& m) { EXPECT_EQ(m.fRtsControl, 3u); }},
        {"baud 0", QEV_UART_PARAMS::BaudSet, [](DCB& r) { r.BaudRate = 0; },
         [](const DCB& m) { EXPECT_EQ(m.BaudRate, 0u); }},
        {"baud 0xFFFFFFFF", QEV_UART_PARAMS::BaudSet, [](DCB& r) { r.BaudRate = 0xFFFFFFFF; },
         [](const DCB& m) { EXPECT_EQ(m.BaudRate, 0xFFFFFFFFu); }},
        {"byte size 0", QEV_UART_PARAMS::ByteSizeSet, [](DCB& r) { r.ByteSize = 0; },
         [](const DCB& m) { EXPECT_EQ(m.ByteSize, 0); }},
        {"byte size 9", QEV_UART_PARAMS::ByteSizeSet, [](DCB& r) { r.ByteSize = 9; },
         [](const DCB& m) { EXPECT_EQ(m.ByteSize, 9); }},
        {"byte size 255", QEV_UART_PARAMS::ByteSizeSet, [](DCB& r) { r.ByteSize = 255; },
         [](const DCB& m) { EXPECT_EQ(m.ByteSize, 255); }},
        {"parity 5", QEV_UART_PARAMS::ParitySet, [](DCB& r) { r.Parity = 5; },
         [](const DCB& m) { EXPECT_EQ(m.Parity, 5); }},
        {"parity 255", QEV_UART_PARAMS::ParitySet, [](DCB& r) { r.Parity = 255; },
         [](const DCB& m) { EXPECT_EQ(m.Parity, 255); }},
        {"stop bits 3", QEV_UART_PARAMS::StopBitsSet, [](DCB& r) { r.StopBits = 3; },
         [](const DCB& m) { EXPECT_EQ(m.StopBits, 3); }},
        {"stop bits 255", QEV_UART_PARAMS::StopBitsSet, [](DCB& r) { r.StopBits = 255; },
         [](const DCB& m) { EXPECT_EQ(m.StopBits, 255); }},
        // The scheme and the checking flag travel together, and nothing reconciles them.
        {"parity none with checking on", QEV_UART_PARAMS::ParitySet,
         [](DCB& r) {
             r.Parity = 0;
             r.fParity = 1;
         },
         [](const DCB& m) {
             EXPECT_EQ(m.Parity, 0);
             EXPECT_EQ(m.fParity, 1u);
         }},
        {"parity odd with checking off", QEV_UART_PARAMS::ParitySet,
         [](DCB& r) {
             r.Parity = 1;
             r.fParity = 0;
         },
         [](const DCB& m) {
             EXPECT_EQ(m.Parity, 1);
             EXPECT_EQ(m.fParity, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB device = Device();
        device.fParity = 1;  // differs from the second parity case's record
        // Built from the same base as the device, so only what fill changes, and fParity, can
        // differ between the two blocks.
        DCB requested = Device();
        c.fill(requested);
        c.expect(port::ApplyParamMask(device, Record(requested, c.mask)));
    }
}

// The baud comes from the record whether or not its bit is set: mask 0x3FE prints bit 0 and still
// shows 115200. Values from 0x80000000 up print as negative numbers, so 0xFFFFFFFF appears as -1.
TEST(MaskEcho, ShowsTheBaudBitAndTheRecordsBaudAsSigned) {
    struct Case {
        std::uint32_t mask;
        std::uint32_t baud;
        const char* line;
    };
    const Case cases[] = {
        {0x3FE, 115200, "ParamMask.BaudSet 0 :: Dcb.BaudRate : 115200\n"},
        {0x001, 9600, "ParamMask.BaudSet 1 :: Dcb.BaudRate : 9600\n"},
        {0xFFFFFFFF, 0x7FFFFFFF, "ParamMask.BaudSet 1 :: Dcb.BaudRate : 2147483647\n"},
        {0x000, 0x80000000u, "ParamMask.BaudSet 0 :: Dcb.BaudRate : -2147483648\n"},
        {0x003, 0xFFFFFFFF, "ParamMask.BaudSet 1 :: Dcb.BaudRate : -1\n"},
        {0xFFFFFFFE, 0, "ParamMask.BaudSet 0 :: Dcb.BaudRate : 0\n"},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so the console holds only this row's output.
        testsupport::State& os = testsupport::Reset();
        DCB requested = Device();
        requested.BaudRate = c.baud;
        port::PrintMaskEcho(Record(requested, c.mask));
        // An ASSERT, because the lines below index the first entry and must not run on an empty
        // list. It also requires the whole line to go out in one write.
        ASSERT_EQ(os.console.size(), 1u);
        EXPECT_EQ(os.console[0].writer, testsupport::ConsoleWrite::Writer::Narrow);
        EXPECT_EQ(os.console[0].text, c.line);
    }
}

}  // namespace

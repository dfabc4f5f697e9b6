// Any device block, record and mask through ApplyParamMask: each bit of the result comes
// from the record exactly when a set mask bit selects its field, otherwise from the device,
// and the record is left as it was.
#include "check.h"

#include "QEV_SDK_Uart.h"
#include "port/param_mask.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using Bytes = std::array<unsigned char, sizeof(DCB)>;

// The fields of each mask bit, as byte offsets in the block and bit numbers in the 32-bit
// little-endian flag word at offset 8.
struct Selection {
    std::uint32_t maskBit;
    std::size_t firstByte, byteCount;
    std::uint32_t flagBits;
};

constexpr Selection kSelections[] = {
    {0x001, 4, 4, 0},  // BaudSet: BaudRate
    {0x002, 19, 1, 1u << 1},  // ParitySet: Parity and fParity
    {0x004, 18, 1, 0},  // ByteSizeSet: ByteSize
    {0x008, 20, 1, 0},  // StopBitsSet: StopBits
    {0x010, 0, 0, 1u << 8 | 1u << 9},  // XonXoffSet: fOutX, fInX
    {0x020, 0, 0, 1u << 3},  // DsrFlowSet: fOutxDsrFlow
    {0x040, 0, 0, 1u << 2},  // CtsFlowSet: fOutxCtsFlow
    {0x080, 0, 0, 1u << 4 | 1u << 5},  // DtrControlSet: fDtrControl
    {0x100, 0, 0, 1u << 12 | 1u << 13},  // RtsControlSet: fRtsControl
    {0x200, 0, 0, 1u << 6},  // DsrSensitivitySet: fDsrSensitivity
};

// For each byte of the block, the bits the record supplies under `mask`.
Bytes SelectedBits(std::uint32_t mask) {
    Bytes selected{};
    for (const Selection& s : kSelections) {
        if ((mask & s.maskBit) == 0) continue;
        for (std::size_t i = 0; i < s.byteCount; ++i) selected[s.firstByte + i] = 0xFF;
        for (std::size_t bit = 0; bit < 32; ++bit) {
            if (s.flagBits & (1u << bit)) selected[8 + bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
        }
    }
    return selected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // device block, record, mask; a short input leaves the rest zero.
    unsigned char raw[sizeof(DCB) + sizeof(QEV_UART_PARAMS)] = {};
    std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
    DCB device;
    QEV_UART_PARAMS params;
    std::memcpy(&device, raw, sizeof device);
    std::memcpy(&params, raw + sizeof device, sizeof params);

    const DCB merged = port::ApplyParamMask(device, params);

    Bytes before{}, record{}, after{};
    std::memcpy(before.data(), &device, sizeof device);
    std::memcpy(record.data(), &params.Dcb, sizeof params.Dcb);
    std::memcpy(after.data(), &merged, sizeof merged);
    const Bytes selected = SelectedBits(params.ParamMask);
    for (std::size_t i = 0; i < sizeof(DCB); ++i) {
        const auto expected = static_cast<unsigned char>((before[i] & ~selected[i]) | (record[i] & selected[i]));
        QEV_FUZZ_CHECK(after[i] == expected);
    }
    QEV_FUZZ_CHECK(std::memcmp(&params, raw + sizeof device, sizeof params) == 0);
    return 0;
}

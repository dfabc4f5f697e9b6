/*
 * Builds the control block to send to a device by laying the caller's marked settings over the
 * block read from it. Whole members are copied one by one; the packed flags are then merged as a
 * single 32-bit word, steered by a table that ties a mask bit to its flag bits. Nothing is kept
 * between calls.
 */
#include "port/param_mask.h"

#include "messages/console.h"

#include <cstring>

namespace port {
namespace {

// The one-bit and two-bit fields share one 32-bit word right after BaudRate; merging them
// as masks on that word works whether the platform declares them as bit-fields or not.
constexpr std::size_t kFlagWordOffset = offsetof(DCB, BaudRate) + sizeof(std::uint32_t);
static_assert(kFlagWordOffset == 8, "the flag word sits at offset 8");

// memcpy reads the word without an aliased pointer access, which the language does not allow here.
std::uint32_t FlagWord(const DCB& dcb) {
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&dcb) + kFlagWordOffset, sizeof word);
    return word;
}

void SetFlagWord(DCB& dcb, std::uint32_t word) {
    std::memcpy(reinterpret_cast<unsigned char*>(&dcb) + kFlagWordOffset, &word, sizeof word);
}

struct FlagGroup {
    std::uint32_t maskBit;
    std::uint32_t flagBits;
};

// A row may cover several fields: XonXoffSet always moves fOutX and fInX together.
constexpr FlagGroup kFlagGroups[] = {
    {QEV_UART_PARAMS::ParitySet, 0x0002},  // fParity
    {QEV_UART_PARAMS::XonXoffSet, 0x0300},  // fOutX, fInX
    {QEV_UART_PARAMS::DsrFlowSet, 0x0008},  // fOutxDsrFlow
    {QEV_UART_PARAMS::CtsFlowSet, 0x0004},  // fOutxCtsFlow
    {QEV_UART_PARAMS::DtrControlSet, 0x0030},  // fDtrControl
    {QEV_UART_PARAMS::RtsControlSet, 0x3000},  // fRtsControl
    {QEV_UART_PARAMS::DsrSensitivitySet, 0x0040},  // fDsrSensitivity
};

}  // namespace

DCB ApplyParamMask(const DCB& current, const QEV_UART_PARAMS& params) {
    const std::uint32_t mask = params.ParamMask;
    DCB merged = current;
    if (mask & QEV_UART_PARAMS::BaudSet) merged.BaudRate = params.Dcb.BaudRate;
    // ParitySet governs two places, this member and the fParity bit merged through the table
    // below.
    if (mask & QEV_UART_PARAMS::ParitySet) merged.Parity = params.Dcb.Parity;
    if (mask & QEV_UART_PARAMS::ByteSizeSet) merged.ByteSize = params.Dcb.ByteSize;
    if (mask & QEV_UART_PARAMS::StopBitsSet) merged.StopBits = params.Dcb.StopBits;

    std::uint32_t word = FlagWord(current);
    const std::uint32_t requested = FlagWord(params.Dcb);
    for (const FlagGroup& group : kFlagGroups) {
        // Clearing first lets a requested zero win. With only RtsControlSet, word 0x1011 and
        // requested 0x2000 give 0x0011, then 0x2011.
        if (mask & group.maskBit) word = (word & ~group.flagBits) | (requested & group.flagBits);
    }
    SetFlagWord(merged, word);
    return merged;
}

// The first number is the masked bit as it stands in the mask, not a count or a yes/no value.
void PrintMaskEcho(const QEV_UART_PARAMS& params) {
    messages::PrintNarrow("ParamMask.BaudSet %d :: Dcb.BaudRate : %d\n",
                          {params.ParamMask & QEV_UART_PARAMS::BaudSet, params.Dcb.BaudRate});
}

}  // namespace port

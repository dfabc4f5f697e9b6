// The progress line of a long send.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// A send of more bytes than this shows its progress (when standard error is a terminal).
inline constexpr std::uint64_t kProgressFrom = 4096;

// A port that has taken no byte for this long is said to have stalled.
inline constexpr double kStallSeconds = 2.0;

// "12288 of 65536 bytes sent, 960 bytes/s, 56 s left": the rate so far, and the time the
// rest takes at that rate. Before any time has passed there is no rate to tell. When the port
// has taken nothing for `idleSeconds` of at least kStallSeconds (its device reads nothing, or
// flow control holds it), no rate holds: "22506 of 195000 bytes sent, 5 s without a byte taken".
std::string ProgressLine(std::uint64_t sent, std::uint64_t total, double seconds, double idleSeconds = 0);

}  // namespace host

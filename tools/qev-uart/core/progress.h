// The progress line of a long send.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// A send of more bytes than this shows its progress (when standard error is a terminal).
inline constexpr std::uint64_t kProgressFrom = 4096;

// "12288 of 65536 bytes sent, 960 bytes/s, 56 s left": the rate so far, and the time the
// rest takes at that rate. Before any time has passed there is no rate to tell.
std::string ProgressLine(std::uint64_t sent, std::uint64_t total, double seconds);

}  // namespace host

// The clock, read for --timestamp.
#pragma once

#include <string>

namespace host {

// The local time now, as FormatTimestamp writes it. From one thread at a time.
std::string TimestampNow();

}  // namespace host

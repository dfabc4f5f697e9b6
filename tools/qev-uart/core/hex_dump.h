// Received bytes as hexadecimal, sixteen to a line, across any number of reads.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class HexDump {
public:
    // The text for the next `count` bytes: "48 65 6c" with a line break after every 16th.
    std::string Feed(const unsigned char* bytes, std::size_t count);
    // Ends a line left open, so the output ends with a line break; empty otherwise.
    std::string Finish();

private:
    std::size_t column_ = 0;
};

}  // namespace host

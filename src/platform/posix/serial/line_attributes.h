// A tty's settings as the kernel holds them, with the speeds as plain numbers so that any
// rate a device takes can be asked for. The flag words use the <termios.h> bit values, which
// on Linux are the kernel's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posix {

constexpr std::size_t kLineControlChars = 19;

struct LineAttributes {
    std::uint32_t iflag;
    std::uint32_t oflag;
    std::uint32_t cflag;  // without meaning in its speed bits: the speeds are below
    std::uint32_t lflag;
    std::uint8_t discipline;
    std::uint8_t cc[kLineControlChars];
    std::uint32_t inputSpeed;
    std::uint32_t outputSpeed;
};

// Both fail with errno set.
bool ReadLineAttributes(int fd, LineAttributes& attributes);
bool WriteLineAttributes(int fd, const LineAttributes& attributes);

}  // namespace posix

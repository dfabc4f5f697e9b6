// What the kernel's driver holds for a tty that the library has open in this process.
#pragma once

#include <string>

namespace probe {

// One line of "key=value" words: framing, speed, flow control and the modem lines, or
// "error=..." when the node cannot be read.
std::string LineReport(const std::string& devicePath);

// The library's own descriptor for the node in this process, or -1. (Opening the tty once
// more would raise DTR and RTS, as every open of a tty does.)
int LibraryDescriptor(const std::string& devicePath);

}  // namespace probe

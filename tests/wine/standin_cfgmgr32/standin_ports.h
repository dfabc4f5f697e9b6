// The serial interfaces the stand-in configuration manager reports, as the test that runs a
// program sets them in QEV_STANDIN_PORTS: entries separated by spaces, each a COM port number
// optionally followed by ':' and flags, 's' for an interface in the system container, 'r'
// for a restricted one and 'u' for one whose container id cannot be read. "3:sr 7" reports
// \\.\COM3 (system container, restricted) and \\.\COM7.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct Port {
    std::wstring path;  // \\.\COMn
    std::wstring name;  // COMn
    bool systemContainer;
    bool restricted;
    bool containerIdUnreadable;
};

// Entries that do not parse are left out, so a typo in a test shows as a missing port.
std::vector<Port> ParsePorts(const std::wstring& spec);

// The ports of this process's QEV_STANDIN_PORTS.
std::vector<Port> ConfiguredPorts();

}  // namespace testsupport

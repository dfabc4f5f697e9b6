/*
 * Builds the port list from the environment variable, read and parsed afresh on each call, with
 * nothing cached.
 */
#include "standin_ports.h"

#include <windows.h>

#include <sstream>

namespace testsupport {

std::vector<Port> ParsePorts(const std::wstring& spec) {
    std::vector<Port> ports;
    std::wistringstream entries(spec);
    std::wstring entry;
    while (entries >> entry) {
        const std::wstring::size_type colon = entry.find(L':');
        // Without a colon, npos takes the whole entry: "7" gives number "7" and no flags, "3:sr"
        // gives "3" and "sr".
        const std::wstring number = entry.substr(0, colon);
        const std::wstring flags = colon == std::wstring::npos ? std::wstring() : entry.substr(colon + 1);
        if (number.empty() || number.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        if (flags.find_first_not_of(L"sru") != std::wstring::npos) continue;
        ports.push_back({L"\\\\.\\COM" + number, L"COM" + number, flags.find(L's') != std::wstring::npos,
                         flags.find(L'r') != std::wstring::npos, flags.find(L'u') != std::wstring::npos});
    }
    return ports;
}

std::vector<Port> ConfiguredPorts() {
    wchar_t spec[1024];
    const DWORD length = ::GetEnvironmentVariableW(L"QEV_STANDIN_PORTS", spec, 1024);
    // Zero means unset or empty; for a value too long the call returns the size needed, so neither
    // yields ports.
    if (length == 0 || length >= 1024) return {};
    return ParsePorts(std::wstring(spec, length));
}

}  // namespace testsupport

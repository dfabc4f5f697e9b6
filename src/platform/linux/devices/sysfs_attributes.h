// Readings of sysfs attribute files, kept free of I/O so that any content can be tried on
// them: the text is whatever the file held, of any length and any bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linux_os {

// The value of `key` in a uevent file ("KEY=value" lines); the first line for the key wins.
std::optional<std::string> UeventValue(std::string_view uevent, std::string_view key);

// A DEVNAME names a node under the device root: relative, no empty, "." or ".." component,
// no zero byte. Anything else would lead outside the root or cannot be a node's name.
bool IsValidDevName(std::string_view devName);

// The `type` attribute of a serial-core port holds the UART type; 0 marks a port the legacy
// 8250 driver registers although no hardware answered at its address.
bool IsPlaceholderType(std::string_view typeAttribute);

// An attribute's value without the line end and surrounding blanks the kernel prints.
std::string_view TrimAttribute(std::string_view value);

}  // namespace linux_os

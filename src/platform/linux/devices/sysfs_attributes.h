// Readings of sysfs text and link targets, kept free of I/O so that any content can be tried
// on them: the text is whatever the file or link held, of any length and any bytes.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>
#include <string_view>

namespace linux_os {

// The value of `key` in a uevent file ("KEY=value" lines); the first line for the key wins.
std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key);

// A DEVNAME names a node under the device root: relative, no empty, "." or ".." component,
// no zero byte. Anything else would lead outside the root or cannot be a node's name.
bool IsValidDevName(std::string_view devName);

// The `type` attribute of a serial-core port holds the UART type; 0 marks a port the legacy
// 8250 driver registers although no hardware answered at its address.
bool IsPlaceholderType(std::string_view typeAttribute);

// An attribute's value without the line end and surrounding blanks the kernel prints.
std::string_view TrimAttribute(std::string_view value);

// A path below the sysfs root ("devices/pci0000:00/0000:00:14.0/usb1/1-2"), held in place:
// no component empty, "." or "..", no leading or trailing '/'.
struct SysfsPath {
    char text[PATH_MAX];
    std::size_t size = 0;

    std::string_view View() const { return std::string_view(text, size); }
};

// Where the link `target` found in the directory `dir` (a SysfsPath's view) leads, worked out
// from the text alone: sysfs has links only as leaves, so no directory on the way is a link
// and ".." is the parent the path names. Nothing for an absolute or empty target, one that
// climbs above the root, or a result that does not fit. `out` must not hold `dir`.
bool ResolveLink(std::string_view dir, std::string_view target, SysfsPath& out);

// Whether `path` lies strictly inside `dir`, both below the same root.
bool IsInside(std::string_view path, std::string_view dir);

// The path's parent: "devices/usb1/1-2" gives "devices/usb1", "devices" gives "".
std::string_view Parent(std::string_view path);

// The last component of a link's target: "../../../bus/usb" gives "usb".
std::string_view LastComponent(std::string_view target);

}  // namespace linux_os

// What the system tells of its ports beyond the library's lines: how it names and guards them,
// and what qev-uart reads of a listed port itself beside the library's block (on Linux from
// sysfs, on Windows from SetupAPI). One implementation per platform.
#pragma once

#include "core/failure_words.h"
#include "core/library_lines.h"
#include "core/list_details.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

// Why opening the device at `path` was refused with "access denied".
AccessRefusal WhyAccessDenied(const std::string& path);

// Whether port names and device paths are the same in upper and lower case.
bool PortNamesIgnoreCase();

// What the system tells of the port beside the library's block.
DeviceDetails ReadDeviceDetails(const ListedPort& port);

// Whether the paths `a` and `b` lead to one device, through links (such as the ones under
// /dev/serial/by-id), "..", or other spellings of it.
bool SameDevice(const std::string& a, const std::string& b);

// Whether `path` leads to a pseudo-terminal (QEMU's -serial pty, socat, a simulator's), which
// no system lists as a serial port.
bool IsPseudoTerminal(const std::string& path);

// What the user's last 'qev-uart list' printed: the paths of its ports, in order (port 1
// first).
struct ListingRecord {
    bool kept = false;  // the user has a place of their own where a listing is kept
    std::optional<std::vector<std::string>> paths;  // none when no listing was kept there
};
ListingRecord ReadListingRecord();

// Where ReadListingRecord looks, in words for a message.
extern const char* const kListingRecordPlace;

// Keeps the paths of a listing just printed, in a place of the user's own that nobody else
// may write (on POSIX the state directory of the XDG rules, $XDG_STATE_HOME/qev-uart or
// ~/.local/state/qev-uart, made 0700; on Windows the local application data). Without such
// a place it keeps nothing.
void WriteListingRecord(const std::vector<std::string>& paths);

}  // namespace host

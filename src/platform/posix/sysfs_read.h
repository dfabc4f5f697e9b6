// The few ways the backend looks at sysfs and the device directory. None of them opens a
// device: attributes are read only when they are regular files, through no final symlink,
// and device nodes are only ever looked at with stat and access.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace posix {

// The content of a regular file of at most 64 KiB (sysfs attributes hold a page at most);
// nothing when it is missing, unreadable, not a regular file or larger.
std::optional<std::string> ReadAttribute(const std::string& path);

// The canonical path with every link resolved; nothing for a missing target, a loop or a
// path that grew too long.
std::optional<std::string> RealPath(const std::string& path);

// The last component of a symlink's target (`subsystem` -> ../../bus/usb gives "usb");
// nothing when `link` is not a symlink.
std::optional<std::string> LinkTargetName(const std::string& link);

// The names in a directory, without "." and ".."; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);

bool IsDirectory(const std::string& path);

// Whether the calling user, by its effective ids, may open `path` for reading and writing.
bool MayReadWrite(const std::string& path);

// Whether `path` lies strictly inside `dir` (both canonical).
bool IsInside(const std::string& path, const std::string& dir);

}  // namespace posix

// What went wrong, in words a user can act on; the library's own lines give the codes.
#pragma once

#include "core/library_lines.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Why a system refused to open a port with "access denied": Windows and the library's POSIX
// layer give that one code both for a port another program holds and for a user who lacks
// the right to open it.
enum class AccessRefusal { InUse, NoAccess };

// One line for a failed open step. `port` names the port ("port 1 (/dev/ttyUSB0)").
std::string OpenFailureWords(std::string_view port, const OpenFailure& failure, AccessRefusal refusal);

// What follows the words of refused settings when some of the settings given were refused
// each by itself: ": it does not take --data 7 or --parity even"; nothing when none was.
// `rtsCtsLeft`: the record left hardware flow control as the port had it (--keep without
// --rtscts), so a refused --rts may be the RTS/CTS an earlier program left on.
std::string RefusedSettingsWords(const std::vector<std::string>& refused, bool rtsCtsLeft = false);

// Whether a failed open step says the device is not there (unplugged, not yet plugged in).
bool TellsGone(const OpenFailure& failure);

// Whether a library exception's message says the device was disconnected.
bool TellsDisconnect(std::string_view message);

// What a system error code the library passes on says: "the device was disconnected".
std::string SystemCodeWords(std::uint32_t code);

// A library exception's message in words of no system: what failed and why, without the
// Windows calls and codes it names (a user shows those with --verbose, for a bug report).
std::string LibraryErrorWords(std::string_view message);

}  // namespace host

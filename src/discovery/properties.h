// The per-interface properties, each a fresh configuration-manager read.
#pragma once

#include "platform/types.h"

namespace discovery {

// The interface's port name; empty when it cannot be read as a string of at most 511 units.
WString GetPortName(const WString& path);

// Whether the interface belongs to the system container. Raises wexception when the
// container id cannot be read as a GUID.
bool IsInSystemContainer(const WString& path);

// True unless the restricted property reads as a boolean false.
bool IsRestricted(const WString& path);

constexpr bool IsUwpAccessible(bool inSystemContainer, bool restricted) { return !(inSystemContainer && restricted); }

}  // namespace discovery

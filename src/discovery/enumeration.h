// Enumeration of the present serial device interfaces, with the two failure policies.
#pragma once

#include "discovery/port_table.h"
#include "platform/types.h"

#include <functional>

namespace discovery {

enum class FailurePolicy {
    Print,  // the listing: a failing query is printed and the walk goes on
    Raise,  // opening: a failing query raises wexception
};

// Queries the interface list and calls `visit` with each path in list order. Prints
// "No serial devices were found." and returns false when the list is empty.
bool WalkSerialInterfaces(FailurePolicy policy, const std::function<void(const WString& path)>& visit);

// The enumeration that opening a port runs first: every present interface is appended to
// `table` once its container id has been read. Raises wexception on any failure.
void EnumerateComPorts(PortTable& table);

}  // namespace discovery

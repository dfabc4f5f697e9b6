#pragma once

#include "discovery/port_table.h"

#include <cstdint>

namespace discovery {

// Prints a report block for every present serial interface, appending each path to `table`.
// Status: 1 from entry on, 0 once at least one interface was reported.
void ListSerialPorts(PortTable& table, std::int32_t* status);

}  // namespace discovery

// QEV_UART_List against the floor, pyserial's comports(), libserialport's sp_list_ports and Qt's
// QSerialPortInfo::availablePorts, on one machine: a synthetic one, or this machine's own /sys
// behind a /dev with no serial node (libserialport opens the 8250 ports it finds).
#pragma once

#include "results.h"

#include <string>

namespace compare {

struct ListingSetup {
    std::string name;  // "1", "16", "256", "1024" for the synthetic machines, "real" for this one
    int ports;  // what BuildMachine was given; about how many this machine has
    std::string python;
    std::string worker;
    std::string listOnce;  // qev_list_once: one listing in a fresh process
};

// Runs inside the private system that shows the machine as /sys and /dev. Keys: list.<name>.<contender>.first_ns (a fresh
// process's first listing), .median_ns (a later one), .found, and the library's allocations.
Results MeasureListing(const ListingSetup& setup);

}  // namespace compare

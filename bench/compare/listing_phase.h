// QEV_UART_List against pyserial's comports() and the floor scan, on one machine: a synthetic
// one, or this machine's own /sys (listing reads sysfs and opens nothing).
#pragma once

#include "results.h"

#include <string>

namespace compare {

struct ListingSetup {
    std::string name;  // "1", "16", "256", "1024" for the synthetic machines, "real" for this one
    int ports;  // what BuildMachine was given; about how many this machine has
    std::string python;
    std::string worker;
};

// Runs inside the private system that shows the machine as /sys and /dev. Keys: list.<name>.*
Results MeasureListing(const ListingSetup& setup);

}  // namespace compare

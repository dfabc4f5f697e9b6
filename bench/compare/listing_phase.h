// QEV_UART_List against pyserial's comports() on one synthetic machine.
#pragma once

#include "results.h"

#include <string>


namespace compare {

struct ListingSetup {
    int ports;  // what BuildMachine was given
    std::string python;
    std::string worker;
};

// Runs inside the private system that shows the machine as /sys and /dev. Keys: list.<ports>.*
Results MeasureListing(const ListingSetup& setup);

}  // namespace compare

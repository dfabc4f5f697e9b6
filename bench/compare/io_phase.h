// Writes, read returns and open cycles of every contender on one pseudo-terminal pair.
#pragma once

#include "results.h"

#include <string>

namespace compare {

struct IoSetup {
    std::string node;  // the port's node as the library lists it, leading to the pair's slave
    int master;  // the far end: drained during the writes, the sender of the read bursts
    std::string python;
    std::string worker;
};

// Runs inside the private system whose port 1 is `node`, with a terminal as standard input
// and output. Keys: write.*, read.*, open.*, versions.
Results MeasureIo(const IoSetup& setup);

}  // namespace compare

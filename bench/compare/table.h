// The one table of a run, in Markdown, with the machine and the goals beside the figures.
#pragma once

#include "results.h"

#include <string>

namespace compare {

// Listing sizes the table has rows for, in order.
inline constexpr int kListingSizes[] = {1, 16, 256, 1024};

// Reads machine.*, version.*, write.*, read.*, open.*, list.*; a figure that is missing shows
// as its error, or as "failed".
std::string FormatTable(const Results& results);

}  // namespace compare

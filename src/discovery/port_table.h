// The append-only list of serial interface paths that port numbers index (port k is
// entry k - 1). Nothing is ever removed, so a number keeps naming its path until unload.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <vector>

namespace discovery {

class PortTable {
public:
    void Append(const WString& path) { entries_.push_back(path); }
    std::size_t Count() const { return entries_.size(); }
    const WString& At(std::size_t position) const { return entries_.at(position); }

private:
    std::vector<WString> entries_;
};

// The one table of the process: empty at load, destroyed at unload.
PortTable& ProcessPortTable();

}  // namespace discovery

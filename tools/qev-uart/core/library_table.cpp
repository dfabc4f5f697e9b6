/*
 * Counts appended entries to number paths. Without a length_, new paths get no number, but known
 * ones keep theirs.
 */
#include "core/library_table.h"

namespace host {

void LibraryTable::Listed(const std::vector<std::string>& paths) {
    if (opened_) {
        opened_ = false;
        // Settles the pending open: after two ports, an open and the same two, length_ goes from 2
        // to 4, then to 6 below.
        if (length_ && paths == latest_) {
            *length_ += latest_.size();
        } else {
            length_.reset();
        }
    }
    if (length_) {
        for (const std::string& path : paths) {
            ++*length_;
            // emplace leaves a path's first number in place.
            if (*length_ <= INT32_MAX) places_.emplace(path, static_cast<std::int32_t>(*length_));
        }
    }
    latest_ = paths;
}

void LibraryTable::Opened() {
    if (opened_) length_.reset();
    opened_ = true;
}

void LibraryTable::Lost() {
    length_.reset();
    opened_ = false;
}

std::optional<std::int32_t> LibraryTable::NumberOf(const std::string& path) const {
    const auto place = places_.find(path);
    if (place == places_.end()) return std::nullopt;
    return place->second;
}

}  // namespace host

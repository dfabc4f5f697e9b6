// What qev-uart knows of the library's port table. The library appends every path that a
// listing or an open finds, and port k is the table's k-th entry since load, so after a second
// listing the k-th port of the latest listing has another number. An entry never changes: a
// path seen at a known place keeps that number, and the places of a new listing are known for
// as long as the table's length is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

class LibraryTable {
public:
    // A listing appended `paths`: every block it printed, also when it failed after them.
    void Listed(const std::vector<std::string>& paths);

    // An open appended what its own search found, which it does not show. That is taken to be
    // the latest listing when the next listing finds the same ports in the same order; the
    // length is unknown from then on otherwise, and after two opens with no listing between.
    void Opened();

    // An open or a listing failed in its search, having appended an unknown part of it.
    void Lost();

    // The number the library opens `path` by; none when no place of it is known.
    std::optional<std::int32_t> NumberOf(const std::string& path) const;

private:
    std::optional<std::size_t> length_ = 0;  // a table is empty at load
    std::vector<std::string> latest_;
    bool opened_ = false;  // an open since the latest listing
    std::map<std::string, std::int32_t> places_;
};

}  // namespace host

// The order in which ports are reported: names compare as text, except that runs of digits
// compare by their numeric value, so ttyUSB2 comes before ttyUSB10.
#pragma once

#include <string>
#include <string_view>

namespace posix {

// Appends to `key` the sort key of `name`: keys compare byte by byte (unsigned) in the
// natural order of their names, so a listing sorts by keys made once per name. Digit runs of
// any length compare by value without overflow; equal values written with different leading
// zeros fall back to the names' own bytes, so distinct names never have equal keys.
void AppendNaturalKey(std::string_view name, std::string& key);

}  // namespace posix

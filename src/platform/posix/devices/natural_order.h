// The order in which ports are reported: names compare as text, except that runs of digits
// compare by their numeric value, so ttyUSB2 comes before ttyUSB10.
#pragma once

#include <string_view>

namespace posix {

// A strict weak order on byte strings. Digit runs of any length compare without overflow;
// equal values written with different leading zeros fall back to a plain byte comparison so
// that distinct names never compare equal.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace posix

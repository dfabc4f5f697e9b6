// The library's open is exclusive: no handle of the program's own can keep what it found.
#include "platform/found_modes.h"

namespace host {

struct FoundModes::Held {};

FoundModes::FoundModes(const std::string&) {}

FoundModes::~FoundModes() = default;

void FoundModes::PutBack() {}

}  // namespace host

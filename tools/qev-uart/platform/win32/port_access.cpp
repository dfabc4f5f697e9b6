// A COM port refuses a second handle with "access denied"; every user may open one.
#include "platform/ports.h"

namespace host {

AccessRefusal WhyAccessDenied(const std::string&) { return AccessRefusal::InUse; }

bool PortNamesIgnoreCase() { return true; }

}  // namespace host

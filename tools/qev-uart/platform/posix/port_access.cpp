// A tty held by another program and a tty the user may not open both come back from the
// library as "access denied"; the node's permissions tell them apart.
#include "platform/ports.h"

#include <unistd.h>

namespace host {

AccessRefusal WhyAccessDenied(const std::string& path) {
    return access(path.c_str(), R_OK | W_OK) == 0 ? AccessRefusal::InUse : AccessRefusal::NoAccess;
}

bool PortNamesIgnoreCase() { return false; }

}  // namespace host

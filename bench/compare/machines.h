// The synthetic machines the contenders run on, as the private systems show them.
#pragma once

#include "posix/sysfs_tree.h"

namespace compare {

// A machine with `ports` serial ports of the kinds a large one has: built-in UARTs, USB-serial
// adapters behind hubs and CDC-ACM devices; among them the ttys every machine has that are no
// ports: 64 virtual consoles, console, ptmx and four 8250 placeholders. Nodes are plain files
// (none is opened by a contender that lists ports) except that of the first USB-serial
// adapter, ttyUSB0, which `line` can make a link to a pseudo-terminal's slave.
void BuildMachine(testsupport::SysfsTree& tree, int ports, const testsupport::DevNode& line = {});

}  // namespace compare

// The commands, each returning the program's exit status. A wexception passes out of them.
#pragma once

#include "core/command_line.h"

namespace host {

int RunList(const Command& command);
int RunVersion();
int RunProgramVersion();
int RunSend(const Command& command);
int RunRecv(const Command& command);
int RunTerm(const Command& command);

}  // namespace host

// The commands' entry points, each returning the program's exit status. A wexception passes out
// of them.
#pragma once

#include "core/command_line.h"
#include "core/command_table.h"

#include <cstddef>
#include <iterator>
#include <string_view>

namespace host {

int RunList(const Command& command);
int RunVersion(const Command& command);
int RunSend(const Command& command);
int RunAsk(const Command& command);
int RunRecv(const Command& command);
int RunTerm(const Command& command);

// --version: the program's version and the library's.
int RunProgramVersion();

using EntryPoint = int (*)(const Command& command);

struct CommandEntry {
    std::string_view name;  // its row in kCommands
    EntryPoint run;
};

inline constexpr CommandEntry kEntries[] = {
    {"list", RunList}, {"version", RunVersion}, {"send", RunSend},
    {"ask", RunAsk},   {"recv", RunRecv},       {"term", RunTerm},
};

// The entry point of the command called `name`; null when there is none.
constexpr EntryPoint EntryPointOf(std::string_view name) {
    for (const CommandEntry& entry : kEntries) {
        if (entry.name == name) return entry.run;
    }
    return nullptr;
}

// Pairs the two tables by name and count, never by address: under the sanitizers'
// instrumentation an address compared with null is no constant expression.
constexpr bool EveryCommandHasOneEntryPoint() {
    if (std::size(kCommands) != std::size(kEntries)) return false;
    for (const CommandShape& shape : kCommands) {
        std::size_t named = 0;
        for (const CommandEntry& entry : kEntries) {
            if (entry.name == shape.name) ++named;
        }
        if (named != 1) return false;
    }
    return true;
}

static_assert(EveryCommandHasOneEntryPoint(), "every row of kCommands needs one entry in kEntries, and only they");

}  // namespace host

// Where the user's own files for qev-uart lie: on POSIX by the XDG base directory rules, on
// Windows in the user's application data folders.
#pragma once

#include "core/xdg_directory.h"

#include <optional>

namespace host {

enum class UserDirectory {
    State,  // what qev-uart keeps between runs: the last listing
    Config,  // what the user writes for it: the profiles
};

// The directory's base (which must exist) and the folders below it, "qev-uart" last; none
// when the system gives no place for it.
std::optional<XdgDirectory> FindUserDirectory(UserDirectory which);

}  // namespace host

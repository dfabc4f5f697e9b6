// qev-uart's configuration file, $XDG_CONFIG_HOME/qev-uart/config or ~/.config/qev-uart/config
// (on Windows %APPDATA%\qev-uart\config): the profiles it holds.
#pragma once

#include "core/profiles.h"

#include <string>

namespace host {

struct ConfigFile {
    std::string path;  // where it was looked for; empty when the system gives no place
    Profiles profiles;  // none when there is no such file
};

ConfigFile ReadConfigFile();

}  // namespace host

#include "platform/user_directories.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace host {
namespace {

std::optional<std::string_view> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// $HOME, or the user database's when it is not set (as under cron or a bare su).
std::optional<std::string_view> HomeDirectory() {
    if (std::optional<std::string_view> home = Environment("HOME")) return home;
    const passwd* user = ::getpwuid(::geteuid());
    if (user == nullptr || user->pw_dir == nullptr) return std::nullopt;
    return std::string_view(user->pw_dir);
}

}  // namespace

std::optional<XdgDirectory> FindUserDirectory(UserDirectory which) {
    if (which == UserDirectory::State) {
        return FindXdgDirectory(Environment("XDG_STATE_HOME"), HomeDirectory(), ".local/state");
    }
    return FindXdgDirectory(Environment("XDG_CONFIG_HOME"), HomeDirectory(), ".config");
}

}  // namespace host

// Where the XDG base directory rules put a directory of the user's: the variable's value when
// it is an absolute path, else a place under the home directory. qev-uart keeps its state
// (the last listing) and reads its configuration there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The directory as a base that exists and is the user's, and the folders below it that are
// qev-uart's to make.
struct XdgDirectory {
    std::string base;
    std::vector<std::string> below;
};

// `set`: the variable's value, if set ($XDG_STATE_HOME); `home`: the home directory;
// `underHome`: the directory's place under it when the variable gives none (".local/state").
// The folder "qev-uart" ends `below`. None when neither gives an absolute path.
std::optional<XdgDirectory> FindXdgDirectory(std::optional<std::string_view> set, std::optional<std::string_view> home,
                                             std::string_view underHome);

}  // namespace host

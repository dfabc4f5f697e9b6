/*
 * Finds the user's configuration file, reads it whole and has ParseProfiles turn its text into
 * profiles.
 */
#include "io/config_file.h"

#include "core/command_line.h"
#include "platform/user_directories.h"

#include <fstream>

namespace host {

ConfigFile ReadConfigFile() {
    ConfigFile file;
    const std::optional<XdgDirectory> place = FindUserDirectory(UserDirectory::Config);
    if (!place) return file;
    file.path = place->base;
    for (const std::string& folder : place->below) file.path += "/" + folder;
    file.path += "/config";
    std::ifstream in(file.path, std::ios::binary);
    // The path is already set, so the caller can still name the file.
    if (!in) return file;
    std::string text;
    // The last, shorter read fails the stream, but gcount still counts its bytes.
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text.append(chunk, static_cast<std::size_t>(in.gcount()));
    file.profiles = ParseProfiles(text, OptionTakesValue);
    return file;
}

}  // namespace host

// Saved setups: named profiles in qev-uart's configuration file, each with a port and the
// options and line settings to use with it, chosen by giving the profile's name as PORT.
//
//     # the board on the bench
//     [esp32]
//     port = /dev/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00-port0
//     baud = 115200
//     eol = crlf
//     timestamp
//
// A line "name = value" is the long option --name with its value, a line "name" alone a flag;
// "#" starts a comment line. Reading the file touches nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct Profile {
    std::string name;
    std::optional<std::string> port;
    std::vector<std::pair<std::string, std::string>> options;  // "--baud", "115200"; a flag's value empty
};

struct Profiles {
    std::vector<Profile> profiles;
    std::optional<std::string> error;  // what is wrong with the file, with its line number
};

// `takesValue`: whether an option ("--baud") that some command takes has a value; none for a
// name no command takes.
using OptionKinds = std::optional<bool> (*)(std::string_view option);

Profiles ParseProfiles(std::string_view text, OptionKinds kinds);

// The profile called `name`; null when there is none.
const Profile* FindProfile(const std::vector<Profile>& profiles, std::string_view name);

}  // namespace host

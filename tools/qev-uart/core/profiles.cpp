/*
 * Reads the configuration text line by line into profiles and looks them up by name. A [name] line
 * opens a profile, and the lines after it add to the last one opened. Reading stops at the first
 * error, which is returned with the profiles read so far, so a caller has to look at the error
 * before using them.
 */
#include "core/profiles.h"

#include <algorithm>

namespace host {
namespace {

// Dropping '\r' lets a file with CRLF line ends read the same as one with LF.
std::string_view Trim(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// A name that cannot be taken for a port number or a path.
bool GoodName(std::string_view name) {
    // "12" is refused here because it would read as a port number; "12a" passes.
    if (name.empty() || name.find_first_not_of("0123456789") == std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

}  // namespace

Profiles ParseProfiles(std::string_view text, OptionKinds kinds) {
    Profiles read;
    std::size_t number = 0;
    const auto fail = [&read, &number](const std::string& what) {
        read.error = "line " + std::to_string(number) + ": " + what;
        return read;
    };
    for (std::size_t start = 0; start < text.size();) {
        // Without a final line break find gives npos, which min turns into the text's size; start
        // then goes one past the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A line that starts with '[' and ends with ']' has at least two characters, so size()
            // - 2 cannot wrap; a lone "[" gives an empty name, which GoodName refuses.
            const std::string_view name = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : "";
            if (!GoodName(name)) {
                return fail("'" + std::string(line) +
                            "' names no profile: a name is letters, digits, '_', '-' and '.', not a number alone");
            }
            if (FindProfile(read.profiles, name) != nullptr) return fail("profile '" + std::string(name) + "' again");
            read.profiles.push_back({std::string(name), std::nullopt, {}});
            continue;
        }
        if (read.profiles.empty()) return fail("'" + std::string(line) + "' comes before any [profile] line");
        Profile& profile = read.profiles.back();
        // Only the first '=' divides the line, so a value may hold others: "a = b=c" gives "a" and
        // "b=c".
        const std::size_t equals = line.find('=');
        const std::string key(Trim(line.substr(0, equals)));
        const std::string value(equals == std::string_view::npos ? "" : Trim(line.substr(equals + 1)));
        if (key == "port") {
            if (value.empty()) return fail("port needs a value: a device path, a link to one or a port name");
            // A later port line replaces an earlier one, while options given twice are both kept,
            // in order.
            profile.port = value;
            continue;
        }
        const std::optional<bool> takesValue = kinds("--" + key);
        if (!takesValue) return fail("'" + key + "' is no option of qev-uart");
        if (*takesValue && value.empty()) return fail(key + " needs a value: " + key + " = VALUE");
        // The test is on the '=' itself, so a flag written "name =" is refused even with nothing
        // after it.
        if (!*takesValue && equals != std::string_view::npos) return fail(key + " takes no value: write it alone");
        profile.options.emplace_back("--" + key, value);
    }
    return read;
}

const Profile* FindProfile(const std::vector<Profile>& profiles, std::string_view name) {
    for (const Profile& profile : profiles) {
        if (profile.name == name) return &profile;
    }
    return nullptr;
}

}  // namespace host

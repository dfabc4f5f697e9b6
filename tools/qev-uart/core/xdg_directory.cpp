/*
 * Picks the base directory and splits the place under home into folder names, without touching the
 * file system.
 */
#include "core/xdg_directory.h"

namespace host {
namespace {

bool Absolute(std::optional<std::string_view> path) { return path && !path->empty() && path->front() == '/'; }

}  // namespace

std::optional<XdgDirectory> FindXdgDirectory(std::optional<std::string_view> set, std::optional<std::string_view> home,
                                             std::string_view underHome) {
    // The rules say a relative value is to be ignored.
    if (Absolute(set)) return XdgDirectory{std::string(*set), {"qev-uart"}};
    if (!Absolute(home)) return std::nullopt;
    XdgDirectory directory{std::string(*home), {}};
    for (std::size_t start = 0; start < underHome.size();) {
        // The last part has no slash after it, so npos is cut to the size: ".local/state" gives 0
        // to 6, then 7 to 12.
        const std::size_t end = std::min(underHome.find('/', start), underHome.size());
        // Skips the empty parts that a leading or doubled slash gives.
        if (end > start) directory.below.emplace_back(underHome.substr(start, end - start));
        start = end + 1;
    }
    directory.below.emplace_back("qev-uart");
    return directory;
}

}  // namespace host

// Device paths compared by the device they lead to, and the last listing kept in the user's
// runtime directory.
#include "platform/ports.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::optional<std::string> RecordPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
    return std::string(runtime) + "/qev-uart-listing";
}

}  // namespace

bool SameDevice(const std::string& a, const std::string& b) {
    struct stat one {};
    struct stat other {};
    if (stat(a.c_str(), &one) != 0 || stat(b.c_str(), &other) != 0) return false;
    return S_ISCHR(one.st_mode) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::optional<std::vector<std::string>> ReadListingRecord() {
    const std::optional<std::string> path = RecordPath();
    if (!path) return std::nullopt;
    std::ifstream in(*path);
    if (!in) return std::nullopt;
    std::vector<std::string> paths;
    for (std::string line; std::getline(in, line);) paths.push_back(line);
    return paths;
}

void WriteListingRecord(const std::vector<std::string>& paths) {
    const std::optional<std::string> path = RecordPath();
    if (!path) return;
    // Written aside and renamed, so that a listing running beside a send is read whole.
    const std::string aside = *path + "." + std::to_string(::getpid());
    {
        std::ofstream out(aside, std::ios::trunc);
        if (!out) return;
        for (const std::string& p : paths) out << p << '\n';
        if (!out.flush()) return;
    }
    if (std::rename(aside.c_str(), path->c_str()) != 0) std::remove(aside.c_str());
}

}  // namespace host

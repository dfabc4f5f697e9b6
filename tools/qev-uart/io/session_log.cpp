/*
 * Appends bytes to a file that stays open for the object's life, remembering a failure instead of
 * reporting it at once.
 */
#include "io/session_log.h"

#include <cerrno>
#include <cstring>

namespace host {

SessionLog::SessionLog(const std::optional<std::string>& path) : path_(path.value_or("")) {
    if (!path) return;
    file_ = std::fopen(path->c_str(), "ab");
    if (file_ == nullptr) problem_ = "cannot write the session log '" + *path + "': " + std::strerror(errno);
}

SessionLog::~SessionLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void SessionLog::Write(std::string_view bytes) {
    // Needs no lock: file_ is set in the constructor and not changed afterwards.
    if (file_ == nullptr || bytes.empty()) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    // Later writes are still tried, but the flag stays set once bytes are missing.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) failed_ = true;
}

std::optional<std::string> SessionLog::Failure() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!failed_) return std::nullopt;
    return "the session log '" + path_ + "' misses bytes: they could not be written to it";
}

}  // namespace host

// The session log: what a port received (and, if asked, what was sent to it), appended to a
// file byte for byte as it comes.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class SessionLog {
public:
    // Opens `path` for appending; with none, the log takes nothing and is ready.
    explicit SessionLog(const std::optional<std::string>& path);
    ~SessionLog();
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    // The file could be opened; when not, Problem() says why.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // Appends `bytes` and hands them to the system at once, so that the file holds them even if
    // the program is killed; from any thread.
    void Write(std::string_view bytes);

    // Some bytes could not be written: the words for it, once the session is over.
    std::optional<std::string> Failure() const;

private:
    std::string path_;
    std::string problem_;
    std::FILE* file_ = nullptr;
    mutable std::mutex mutex_;
    bool failed_ = false;
};

}  // namespace host

/*
 * Runs a Python script as a child process and talks with it a line at a time through two pipes.
 * send hands over a whole line, receive returns the next one and keeps whatever was read beyond it
 * in pending_ for later calls. The destructor closes the pipes before it waits: a script that
 * reads to the end of its input would otherwise not finish.
 */
#include "pyserial_worker.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace compare {

PyserialWorker::PyserialWorker(const std::string& python, const std::string& script) {
    int in[2];
    int out[2];
    // dup2 clears close-on-exec on the copies at 0 and 1; the script must not inherit the write
    // end of its own input, or it would see no end of it.
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const char* argv[] = {python.c_str(), script.c_str(), nullptr};
        ::execv(python.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toWorker_ = in[1];
    fromWorker_ = out[0];
}

PyserialWorker::~PyserialWorker() {
    if (toWorker_ >= 0) ::close(toWorker_);
    if (fromWorker_ >= 0) ::close(fromWorker_);
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool PyserialWorker::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(toWorker_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> PyserialWorker::receive() {
    for (;;) {
        // Looked for before reading, since one read can bring several lines.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        char buffer[65536];
        const ssize_t n = ::read(fromWorker_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // At the end of the output a last line without its newline is not returned.
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<double> Numbers(const std::string& line) {
    std::vector<double> numbers;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        // A word counts only when strtod takes all of it: "ok 12 3.5 7ms" gives 12 and 3.5.
        if (end != word.c_str() && *end == 0) numbers.push_back(value);
    }
    return numbers;
}

}  // namespace compare

// The pyserial contender, run by Debian's python3 in a process of its own (pyserial_worker.py),
// spoken to one line at a time over its standard input and output.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace compare {

class PyserialWorker {
public:
    PyserialWorker(const std::string& python, const std::string& script);
    ~PyserialWorker();  // ends its input, then waits for it to finish
    PyserialWorker(const PyserialWorker&) = delete;
    PyserialWorker& operator=(const PyserialWorker&) = delete;

    bool send(const std::string& line);
    std::optional<std::string> receive();
    std::optional<std::string> ask(const std::string& line) { return send(line) ? receive() : std::nullopt; }

private:
    pid_t pid_ = -1;
    int toWorker_ = -1;
    int fromWorker_ = -1;
    std::string pending_;
};

// The numbers of an answer, in order; the words that are not numbers are left out.
std::vector<double> Numbers(const std::string& line);

}  // namespace compare

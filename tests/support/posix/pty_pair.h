// A pseudo-terminal pair standing in for a serial line: the library opens the slave by its
// path, the test plays the device on the master.
#pragma once

#include <string>

namespace testsupport {

class PtyPair {
public:
    // Raw mode on both ends; fails the test on error. The slave is left closed, as a serial
    // port no program holds: the library refuses a tty another process has open.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Writes all of `bytes` to the master, waiting as needed.
    void send(const std::string& bytes) const;
    // Reads exactly `count` bytes from the master, or fewer if `timeoutMs` passes first; while
    // no one has the slave open, nothing arrives.
    std::string receive(std::size_t count, int timeoutMs = 5000) const;
    // Closes the master: the slave side sees a hang-up.
    void hangUp();

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace testsupport

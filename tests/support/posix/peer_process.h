// The far end of a line played by a process of its own. A test that forks a child for the
// library's side must not run a thread of its own meanwhile: a fork taken while another
// thread holds a lock (the allocator's, say) leaves the child stuck on it. So the peer is
// forked too, before that child, from a test process that runs no other thread.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace testsupport {

class PeerProcess {
public:
    // Starts `body` in a new process; what it returns comes back from result().
    explicit PeerProcess(const std::function<std::string()>& body);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Waits for the process (killing it after `timeoutMs`) and returns what its body returned.
    std::string result(int timeoutMs);

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
};

}  // namespace testsupport

/*
 * Keeps one process-wide list of port and OVERLAPPED pairs, guarded by a single mutex. A pair
 * enters when a close ends a request nobody waited for, and leaves when a wait claims it or when
 * its OVERLAPPED starts a new request. The atomic flag follows whether the list holds anything and
 * is written only under the mutex.
 */
#include "platform/posix/requests/abandoned_requests.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace posix {
namespace {

struct Abandoned {
    HANDLE port;
    const OVERLAPPED* overlapped;
};

struct AbandonedList {
    std::mutex mutex;
    std::vector<Abandoned> requests;
    std::atomic<bool> any{false};  // lets every request but those after a close pass by the lock
};

AbandonedList& TheAbandoned() {
    static AbandonedList list;
    return list;
}

}  // namespace

void Abandon(HANDLE port, const OVERLAPPED* overlapped) {
    AbandonedList& a = TheAbandoned();
    std::lock_guard<std::mutex> lock(a.mutex);
    try {
        // The flag is raised only after the insertion succeeds, so a failed allocation leaves list
        // and flag in agreement.
        a.requests.push_back({port, overlapped});
        a.any.store(true);
    } catch (const std::bad_alloc&) {
        // Forgotten, as the header says.
    }
}

void ForgetAbandoned(const OVERLAPPED* overlapped) {
    AbandonedList& a = TheAbandoned();
    if (!a.any.load()) return;
    std::lock_guard<std::mutex> lock(a.mutex);
    // Matches on the OVERLAPPED alone, unlike TakeAbandoned: the new request may be on another
    // port.
    a.requests.erase(std::remove_if(a.requests.begin(), a.requests.end(),
                                    [&](const Abandoned& r) { return r.overlapped == overlapped; }),
                     a.requests.end());
    a.any.store(!a.requests.empty());
}

bool TakeAbandoned(HANDLE port, const OVERLAPPED* overlapped) {
    AbandonedList& a = TheAbandoned();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto it = std::find_if(a.requests.begin(), a.requests.end(),
                           [&](const Abandoned& r) { return r.port == port && r.overlapped == overlapped; });
    if (it == a.requests.end()) return false;
    a.requests.erase(it);
    a.any.store(!a.requests.empty());
    return true;
}

}  // namespace posix

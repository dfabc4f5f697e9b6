#include "platform/posix/base/event.h"

#include <mutex>
#include <new>
#include <vector>

namespace posix {
namespace {

// Every read and write creates and closes one event. Closed events are kept for reuse, and
// that is what keeps a write free of heap allocations (docs/BENCHMARKS.md, the allocations
// per write call).
struct Spares {
    static constexpr std::size_t kKept = 16;
    std::mutex mutex;
    std::vector<std::shared_ptr<Event>> events;
};

Spares& TheSpares() {
    static Spares spares;
    return spares;
}

}  // namespace

Event::Event() : Object(kKind) {}

std::shared_ptr<Event> Event::Create() {
    Spares& s = TheSpares();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.events.empty()) {
            std::shared_ptr<Event> event = std::move(s.events.back());
            s.events.pop_back();
            return event;
        }
    }
    return std::make_shared<Event>();
}

void Event::Recycle(std::shared_ptr<Event> event) {
    // One that another thread still holds (a request starting with it) is let go instead.
    if (event.use_count() != 1) return;
    Spares& s = TheSpares();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.events.size() < Spares::kKept) {
        if (s.events.capacity() == 0) s.events.reserve(Spares::kKept);
        s.events.push_back(std::move(event));
    }
}

}  // namespace posix

// Event objects: the completion signal of an overlapped request. Only a wait tells a
// manual-reset event from an auto-reset one, and no call of this backend waits on an event,
// so both kinds are the same object here.
#pragma once

#include "platform/posix/base/handles.h"

#include <atomic>
#include <memory>

namespace posix {

class Event : public Object {
public:
    static constexpr Kind kKind = Kind::Event;
    explicit Event(bool signalled);

    // A new event, or a closed one given back with Recycle.
    static std::shared_ptr<Event> Create(bool signalled);
    // Takes back a closed event for the next Create.
    static void Recycle(std::shared_ptr<Event> event);

    void Set() { signalled_.store(true); }
    void Reset() { signalled_.store(false); }
    bool Signalled() const { return signalled_.load(); }

private:
    std::atomic<bool> signalled_;
};

}  // namespace posix

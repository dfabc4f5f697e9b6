// Event objects: the completion signal of an overlapped request. Nothing in this backend
// waits on them, so a manual-reset and an auto-reset event behave alike here; each keeps
// its kind for what it reports.
#pragma once

#include "platform/posix/handles.h"

#include <atomic>
#include <memory>

namespace posix {

class Event : public Object {
public:
    static constexpr Kind kKind = Kind::Event;
    Event(bool manualReset, bool signalled);

    // A new event, or a closed one given back with Recycle.
    static std::shared_ptr<Event> Create(bool manualReset, bool signalled);
    // Takes back a closed event for the next Create.
    static void Recycle(std::shared_ptr<Event> event);

    void set() { signalled_.store(true); }
    void reset() { signalled_.store(false); }
    bool signalled() const { return signalled_.load(); }
    bool manualReset() const { return manualReset_; }

private:
    std::atomic<bool> signalled_;
    bool manualReset_;
};

// Sets or resets the event behind a handle; does nothing for any other handle.
void SignalEvent(HANDLE handle, bool signalled);

}  // namespace posix

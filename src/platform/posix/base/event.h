// Event objects: the completion signal of an overlapped request. No call of this backend
// waits on an event (GetOverlappedResult performs the request itself), so an event holds no
// state: manual-reset or not, set or not, it is a handle that an OVERLAPPED names, and a
// request whose hEvent names none is refused.
#pragma once

#include "platform/posix/base/handles.h"

#include <memory>

namespace posix {

class Event : public Object {
public:
    static constexpr Kind kKind = Kind::Event;
    Event();

    // A new event, or a closed one given back with Recycle.
    static std::shared_ptr<Event> Create();
    // Takes back a closed event for the next Create.
    static void Recycle(std::shared_ptr<Event> event);
};

}  // namespace posix

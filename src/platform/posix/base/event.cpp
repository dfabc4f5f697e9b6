#include "platform/posix/base/event.h"

#include "platform/posix/base/handles.h"
#include "platform/posix/base/open_objects.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace posix {
namespace {

// Whether each place holds an open event. The first free place is taken, so that a process
// with a few events open at a time keeps a few places.
std::vector<bool> open;

}  // namespace

HANDLE CreateEvent() {
    const auto lock = LockOpenObjects();
    const auto free = std::find(open.begin(), open.end(), false);
    const auto slot = static_cast<std::size_t>(free - open.begin());
    if (free == open.end()) open.push_back(true);
    else *free = true;
    return SlotHandle(slot);
}

bool IsEvent(HANDLE handle) {
    const std::size_t slot = SlotOf(handle);
    const auto lock = LockOpenObjects();
    return slot < open.size() && open[slot];
}

bool CloseEvent(HANDLE handle) {
    const std::size_t slot = SlotOf(handle);
    const auto lock = LockOpenObjects();
    if (slot >= open.size() || !open[slot]) return false;
    open[slot] = false;
    return true;
}

}  // namespace posix

/*
 * Keeps a process-wide list of shared objects sorted by handle, where adding, finding and removing
 * start from the same binary search under one mutex. A found object comes back as a further shared
 * reference, so it outlives a removal by another thread.
 */
#include "platform/posix/base/handles.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace posix {
namespace {

// Sorted by address. A vector rather than a node-based map, so that opening and closing
// handles allocates nothing once it has grown to the number in use.
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Object>> objects;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

auto Position(std::vector<std::shared_ptr<Object>>& objects, HANDLE handle) {
    return std::lower_bound(objects.begin(), objects.end(), handle,
                            [](const std::shared_ptr<Object>& o, HANDLE h) { return std::less<>()(o->Handle(), h); });
}

// The search gives the first entry not below the handle, which may be the end or a larger one:
// with 0x10 and 0x30 held, 0x20 lands on 0x30 and is no match.
bool At(std::vector<std::shared_ptr<Object>>& objects, std::vector<std::shared_ptr<Object>>::iterator it,
        HANDLE handle) {
    return it != objects.end() && (*it)->Handle() == handle;
}

}  // namespace

HANDLE Register(std::shared_ptr<Object> object) {
    Registry& r = TheRegistry();
    const HANDLE handle = object->Handle();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = Position(r.objects, handle);
    // A handle already listed keeps its first entry, and the call still returns the handle.
    if (!At(r.objects, it, handle)) r.objects.insert(it, std::move(object));
    return handle;
}

std::shared_ptr<Object> Find(HANDLE handle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = Position(r.objects, handle);
    return At(r.objects, it, handle) ? *it : nullptr;
}

std::shared_ptr<Object> Unregister(HANDLE handle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = Position(r.objects, handle);
    if (!At(r.objects, it, handle)) return nullptr;
    // Moved out before the erase, so that if this is the last reference the destructor runs after
    // the lock is released.
    std::shared_ptr<Object> object = std::move(*it);
    r.objects.erase(it);
    return object;
}

}  // namespace posix

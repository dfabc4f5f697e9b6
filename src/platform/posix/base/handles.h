// The handle registry: a HANDLE names a backend object that the registry holds. Any other
// value (null, INVALID_HANDLE_VALUE, a closed or made-up one) is found nowhere and is never
// dereferenced. Thread-safe.
#pragma once

#include "platform/types.h"

#include <climits>
#include <cstdint>
#include <memory>

namespace posix {

class Object {
public:
    enum class Kind { Port, Event, Stream };
    // The handle is the object's address unless it is given one.
    explicit Object(Kind kind, HANDLE handle = nullptr) : kind_(kind), handle_(handle != nullptr ? handle : this) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind GetKind() const { return kind_; }
    HANDLE Handle() const { return handle_; }

private:
    Kind kind_;
    HANDLE handle_;
};

// The handle of an object that holds a descriptor for as long as its handle may be in use,
// open or left open: unique while the descriptor stays open, even across an unload and a
// new load of the library, which a reused address is not. Odd, so never an object's address.
inline HANDLE DescriptorHandle(int fd) {
    return reinterpret_cast<HANDLE>((static_cast<std::uintptr_t>(fd) << 1) | 1);
}

// The descriptor that DescriptorHandle made the handle of; -1 for any other value.
inline int DescriptorOf(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & 1) == 0 || (value >> 1) > static_cast<std::uintptr_t>(INT_MAX)) return -1;
    return static_cast<int>(value >> 1);
}

// Adds the object unless it is there already and returns its handle. Throws std::bad_alloc.
HANDLE Register(std::shared_ptr<Object> object);

// The object behind a handle; null when there is none (of that kind).
std::shared_ptr<Object> Find(HANDLE handle);
template <class T>
std::shared_ptr<T> Find(HANDLE handle) {
    std::shared_ptr<Object> object = Find(handle);
    if (!object || object->GetKind() != T::kKind) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

// Takes the object out: from now on its handle is found nowhere. Null when it was not there.
std::shared_ptr<Object> Unregister(HANDLE handle);

}  // namespace posix

// The handle registry: a HANDLE is the address of a backend object that the registry holds.
// Any other value (null, INVALID_HANDLE_VALUE, a closed or made-up one) is found nowhere and
// is never dereferenced. Thread-safe.
#pragma once

#include "platform/types.h"

#include <memory>

namespace posix {

class Object {
public:
    enum class Kind { Port, Event, Stream };
    explicit Object(Kind kind) : kind_(kind) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind GetKind() const { return kind_; }
    HANDLE Handle() { return this; }

private:
    Kind kind_;
};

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

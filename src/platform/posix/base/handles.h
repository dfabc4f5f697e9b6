// Handle values. A value says by itself which kind of object it can name and where that one
// is looked for, so that no value is ever dereferenced:
//   a port                descriptor << 1 | 1      odd
//   an event              (slot + 1) << 2 | 2
//   a standard stream     (descriptor + 1) << 2    4, 8 or 12
// Any other value (null, INVALID_HANDLE_VALUE, an address, a closed or made-up one) names
// nothing: it is found nowhere.
#pragma once

#include "platform/types.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace posix {

// The handle of an object that holds a descriptor for as long as its handle may be in use,
// open or left open: unique while the descriptor stays open, even across an unload and a
// new load of the library, which a reused address is not.
inline HANDLE DescriptorHandle(int fd) { return reinterpret_cast<HANDLE>((static_cast<std::uintptr_t>(fd) << 1) | 1); }

// The descriptor that DescriptorHandle made the handle of; -1 for any other value.
inline int DescriptorOf(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & 1) == 0 || (value >> 1) > static_cast<std::uintptr_t>(INT_MAX)) return -1;
    return static_cast<int>(value >> 1);
}

inline HANDLE SlotHandle(std::size_t slot) { return reinterpret_cast<HANDLE>(((slot + 1) << 2) | 2); }

// The slot that SlotHandle made the handle of; SIZE_MAX for any other value.
inline std::size_t SlotOf(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & 3) != 2 || value < 4) return SIZE_MAX;
    return static_cast<std::size_t>((value >> 2) - 1);
}

inline HANDLE StreamHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd + 1) << 2); }

// The descriptor (0, 1 or 2) that StreamHandle made the handle of; -1 for any other value.
inline int StreamOf(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & 3) != 0 || value < 4 || value > 12) return -1;
    return static_cast<int>(value >> 2) - 1;
}

}  // namespace posix

// Handle values, and the table that finds the object behind a descriptor's handle. A value
// says by itself which kind of object it can name and where that one is looked for, so that
// no call takes a lock to find its object, and no value is ever dereferenced:
//   a port                descriptor << 1 | 1      odd
//   an event              (slot + 1) << 2 | 2
//   a standard stream     (descriptor + 1) << 2    4, 8 or 12
// Any other value (null, INVALID_HANDLE_VALUE, an address, a closed or made-up one) names
// nothing: it is found nowhere.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <thread>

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

// The objects named by their descriptor's handle, one place for each descriptor number, found
// by any thread without a lock. A place's state counts the finders copying its object out
// and says whether it holds one; taking the object out waits only for those copies.
// Descriptors from kDescriptors on (which only a process whose limit was raised above the
// system's default ceiling can have) have no place.
template <class T>
class DescriptorTable {
public:
    static constexpr int kDescriptors = 1 << 20;

    constexpr DescriptorTable() = default;
    // What is still held here goes with the table: a port left open at an unload.
    ~DescriptorTable() {
        for (auto& chunk : chunks_) delete[] chunk.load(std::memory_order_acquire);
    }
    DescriptorTable(const DescriptorTable&) = delete;
    DescriptorTable& operator=(const DescriptorTable&) = delete;

    // The place for a descriptor that no object of the table holds now (an open descriptor
    // is held by one object at most); false when it has none. Throws std::bad_alloc.
    bool Add(int fd, std::shared_ptr<T> object) {
        if (fd < 0 || fd >= kDescriptors) return false;
        std::atomic<Place*>& chunk = chunks_[fd >> kChunkBits];
        Place* places = chunk.load(std::memory_order_acquire);
        if (places == nullptr) {
            Place* fresh = new Place[kChunk];
            if (chunk.compare_exchange_strong(places, fresh, std::memory_order_acq_rel)) places = fresh;
            else delete[] fresh;
        }
        Place& place = places[fd & (kChunk - 1)];
        place.object = std::move(object);
        place.state.store(kHeld, std::memory_order_release);
        return true;
    }

    // The object behind a handle; null when there is none.
    std::shared_ptr<T> Find(HANDLE handle) const {
        Place* place = PlaceOf(handle);
        if (place == nullptr) return nullptr;
        unsigned state = place->state.load(std::memory_order_acquire);
        do {
            if ((state & kHeld) == 0) return nullptr;
        } while (!place->state.compare_exchange_weak(state, state + kFinder, std::memory_order_acquire));
        std::shared_ptr<T> object = place->object;
        place->state.fetch_sub(kFinder, std::memory_order_release);
        return object;
    }

    // Takes the object out: from now on its handle is found nowhere. Null when it was not
    // there, or another thread took it first.
    std::shared_ptr<T> Remove(HANDLE handle) {
        Place* place = PlaceOf(handle);
        if (place == nullptr) return nullptr;
        if ((place->state.fetch_and(~kHeld, std::memory_order_acq_rel) & kHeld) == 0) return nullptr;
        // A finder holds its count for the few instructions of its copy.
        while (place->state.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        return std::move(place->object);
    }

private:
    static constexpr int kChunkBits = 10;
    static constexpr int kChunk = 1 << kChunkBits;
    static constexpr unsigned kHeld = 1;
    static constexpr unsigned kFinder = 2;

    struct Place {
        std::atomic<unsigned> state{0};
        std::shared_ptr<T> object;
    };

    Place* PlaceOf(HANDLE handle) const {
        const int fd = DescriptorOf(handle);
        if (fd < 0 || fd >= kDescriptors) return nullptr;
        Place* places = chunks_[fd >> kChunkBits].load(std::memory_order_acquire);
        return places == nullptr ? nullptr : &places[fd & (kChunk - 1)];
    }

    std::atomic<Place*> chunks_[kDescriptors / kChunk]{};
};

}  // namespace posix

#include "platform/posix/base/event.h"

#include "platform/posix/base/handles.h"

#include <atomic>
#include <cstddef>

namespace posix {
namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kChunks = 256;

struct Chunk {
    std::atomic<bool> open[kChunk]{};
};

// Places are looked at from the first, so that a process with a few events open at a time
// finds a free one at once; chunks are added as they fill and kept until the unload.
struct Places {
    std::atomic<Chunk*> chunks[kChunks]{};
    ~Places() {
        for (auto& chunk : chunks) delete chunk.load(std::memory_order_acquire);
    }
};

Places places;

std::atomic<bool>* PlaceOf(HANDLE handle) {
    const std::size_t slot = SlotOf(handle);
    if (slot >= kChunk * kChunks) return nullptr;
    Chunk* chunk = places.chunks[slot / kChunk].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : &chunk->open[slot % kChunk];
}

}  // namespace

HANDLE CreateEvent() {
    for (std::size_t c = 0; c < kChunks; ++c) {
        Chunk* chunk = places.chunks[c].load(std::memory_order_acquire);
        if (chunk == nullptr) {
            Chunk* fresh = new Chunk;
            if (places.chunks[c].compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel)) chunk = fresh;
            else delete fresh;
        }
        for (std::size_t i = 0; i < kChunk; ++i) {
            bool open = chunk->open[i].load(std::memory_order_relaxed);
            if (!open && chunk->open[i].compare_exchange_strong(open, true, std::memory_order_acq_rel)) {
                return SlotHandle(c * kChunk + i);
            }
        }
    }
    return nullptr;
}

bool IsEvent(HANDLE handle) {
    const std::atomic<bool>* place = PlaceOf(handle);
    return place != nullptr && place->load(std::memory_order_acquire);
}

bool CloseEvent(HANDLE handle) {
    std::atomic<bool>* place = PlaceOf(handle);
    return place != nullptr && place->exchange(false, std::memory_order_acq_rel);
}

}  // namespace posix

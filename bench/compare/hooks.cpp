// The allocation functions of this executable replace the C library's for the whole process,
// the shipped library and the C++ runtime included: every operator new ends in malloc, calloc,
// realloc, aligned_alloc or posix_memalign. Each forwards to the C library's own.
#include "hooks.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<std::int64_t> allocations{0};

void Count() {
    if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace compare {

void StartCountingAllocations() {
    allocations.store(0);
    countingAllocations.store(true);
}

std::int64_t StopCountingAllocations() {
    countingAllocations.store(false);
    return allocations.load();
}

}  // namespace compare

extern "C" {

void* malloc(std::size_t size) noexcept {
    Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    Count();
    return __libc_realloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *block = p;
    return 0;
}

}  // extern "C"

// The global operator new and delete of the allocation-failure test
// programs: counted, and failing where counting_allocator.h arms them.
#include "counting_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Each block carries its size in front of it, for its release to count.
constexpr std::size_t kSizeHeader = alignof(std::max_align_t);

void *Allocate(std::size_t size) noexcept {
    if (g_alloc.failAt > 0 && ++g_alloc.counted == g_alloc.failAt) return nullptr;
    char *block = static_cast<char *>(std::malloc(kSizeHeader + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    ++g_alloc.live;
    g_alloc.bytes += static_cast<long long>(size);
    return block + kSizeHeader;
}

// This allocator hands out malloc's blocks, so free is the matching release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void Release(void *p) noexcept {
    if (!p) return;
    char *block = static_cast<char *>(p) - kSizeHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    --g_alloc.live;
    g_alloc.bytes -= static_cast<long long>(size);
    std::free(block);
}

} // namespace

void *operator new(std::size_t size) {
    if (void *p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    if (void *p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, std::size_t) noexcept { Release(p); }
void operator delete[](void *p, std::size_t) noexcept { Release(p); }

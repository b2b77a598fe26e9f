// Replaces the global allocation functions so that tests can make the library
// meet a failed allocation.
#include "BigFileFixtures.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllowed{-1};  // -1: never fail

// Spends one unit of the budget per request: after FailAllocationsAfter(2), two requests succeed
// and the third and later ones get null until the budget is set again.
void* Allocate(std::size_t size)
{
    long left = gAllowed.load();
    while (left >= 0) {
        if (left == 0) return nullptr;
        // A failed exchange reloads left, so the loop checks for zero or a negative value again
        // before spending.
        if (gAllowed.compare_exchange_weak(left, left - 1)) break;
    }
    // malloc(0) may return null, which callers would take for a failed allocation.
    return std::malloc(size ? size : 1);
}
}  // namespace

namespace bftest {
void FailAllocationsAfter(long count) { gAllowed = count; }
void StopFailingAllocations() { gAllowed = -1; }
}  // namespace bftest

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
// Forwarding spends one unit, not two, and keeps the throw on failure.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

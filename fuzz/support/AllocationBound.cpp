// The allocation bound of every fuzz target: the target's entry point is
// wrapped (the link renames libFuzzer's call to it) so that the size of each
// input is known while it runs, and a sanitizer allocation hook checks every
// allocation of the run against the bound.
#include "AllocationBound.h"

#include <sanitizer/allocator_interface.h>

namespace {

// Set-up done on the first (empty) input, the engine's pools and the
// physics kit's among them, stays under the base. Deflate cannot expand data
// more than about 1032 times: no compressed member or image rightly needs more
// per byte of input.
constexpr size_t kBaseBytes = size_t{16} << 20;
constexpr size_t kBytesPerInputByte = 1032;

void AfterAllocation(const volatile void*, size_t size) { fuzzbound::Check(size); }
void AfterFree(const volatile void*) {}

// The sanitizer takes a pair of hooks or none.
const int gHookInstalled = __sanitizer_install_malloc_and_free_hooks(AfterAllocation, AfterFree);

}  // namespace

extern "C" __attribute__((weak)) size_t KvFuzzAllocationBound(size_t inputSize)
{
    return kBaseBytes + kBytesPerInputByte * inputSize;
}

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gHookInstalled) {
        std::fprintf(stderr, "allocation bound: the sanitizer took no allocation hook\n");
        std::abort();
    }
    fuzzbound::gInputSize.store(size, std::memory_order_relaxed);
    fuzzbound::gBound.store(KvFuzzAllocationBound(size), std::memory_order_relaxed);
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    fuzzbound::gBound.store(SIZE_MAX, std::memory_order_relaxed);
    return result;
}

#pragma once
// Every fuzz target runs under an allocation bound that grows with the size
// of the input it was given: a single allocation far beyond what the input
// can describe is a finding (a count or size read from the input and
// trusted), and ends the run with a report instead of being answered as a
// failed allocation that the reader then handles quietly. kv_add_fuzzer links
// AllocationBound.cpp, which sets the bound around each input and checks
// every allocation after it is made; memory functions of the targets call
// Check before they allocate. Outside a run (set-up, seed writers) there is
// no bound.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
// The largest single allocation allowed while an input of `inputSize` bytes
// runs. A target whose inputs are programs (scripts) rather than data has a
// budget of its own and replaces this definition with a strong one.
size_t KvFuzzAllocationBound(size_t inputSize);
}

namespace fuzzbound {

inline std::atomic<size_t> gInputSize{0};
inline std::atomic<size_t> gBound{SIZE_MAX};

inline void Check(size_t size)
{
    const size_t bound = gBound.load(std::memory_order_relaxed);
    if (size <= bound) return;
    std::fprintf(stderr, "allocation bound: %zu bytes asked for while an input of %zu bytes ran (bound %zu)\n", size,
                 gInputSize.load(std::memory_order_relaxed), bound);
    std::abort();
}

}  // namespace fuzzbound

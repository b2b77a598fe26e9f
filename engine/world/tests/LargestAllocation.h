#pragma once
// The engine's allocations while a watch is in scope: the largest request,
// the most memory held at once, and no request above `limit` granted (it is
// answered as a failed allocation, so that a reader that trusts a size fails
// the test rather than the machine).
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "rwcore.h"

class LargestAllocation {
public:
    explicit LargestAllocation(size_t limit) : saved_(*RwEngineGetMemoryFunctions())
    {
        limit_ = limit;
        largest_ = held_ = peak_ = 0;
        sizes_.clear();
        RwMemoryFunctions *f = RwEngineGetMemoryFunctions();
        f->rwmalloc = [](size_t n) { return Noted(Note(n) ? std::malloc(n) : nullptr, nullptr, n); };
        f->rwfree = [](void *p) {
            Forget(p);
            std::free(p);
        };
        f->rwrealloc = [](void *p, size_t n) -> void * {
            if (!Note(n)) return nullptr;
            // The block's record is taken out before the call and put back
            // if it fails: its address is not read once realloc has it.
            auto record = sizes_.extract(p);
            void *moved = std::realloc(p, n);
            if (moved == nullptr) {
                if (!record.empty()) sizes_.insert(std::move(record));
                return nullptr;
            }
            if (!record.empty()) held_ -= record.mapped();
            return Noted(moved, nullptr, n);
        };
        f->rwcalloc = [](size_t c, size_t n) {
            return Noted(Note(c * n) ? std::calloc(c, n) : nullptr, nullptr, c * n);
        };
    }
    ~LargestAllocation() { *RwEngineGetMemoryFunctions() = saved_; }
    static size_t Largest() { return largest_; }
    static size_t Peak() { return peak_; }

private:
    static bool Note(size_t n)
    {
        largest_ = std::max(largest_, n);
        return n <= limit_;
    }
    static void Forget(void *p)
    {
        const auto found = sizes_.find(p);
        if (found == sizes_.end()) return;
        held_ -= found->second;
        sizes_.erase(found);
    }
    static void *Noted(void *block, void *replaced, size_t n)
    {
        if (block == nullptr) return nullptr;
        Forget(replaced);
        sizes_[block] = n;
        held_ += n;
        peak_ = std::max(peak_, held_);
        return block;
    }
    RwMemoryFunctions saved_;
    static inline size_t limit_ = 0, largest_ = 0, held_ = 0, peak_ = 0;
    static inline std::unordered_map<void *, size_t> sizes_;
};

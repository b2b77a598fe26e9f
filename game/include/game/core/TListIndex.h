#pragma once
// The few members of a long list that a frame works on (the shown missiles,
// the started effects), kept by their place in the list, so that a walk of
// them visits them as a walk of the whole list passing over the rest would.
#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
class TListIndex {
public:
    // The place of a member the list takes at its tail: places only increase.
    uint64_t NextPlace() { return ++lastPlace_; }

    // A member at its place; one already kept stays once.
    void Add(uint64_t place, T* item)
    {
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), place,
                                         [](const Entry& e, uint64_t p) { return e.place < p; });
        if (at == entries_.end() || at->item != item) entries_.insert(at, {place, item});
    }

    void Remove(T* item)
    {
        std::erase_if(entries_, [item](const Entry& e) { return e.item == item; });
    }

    // Visits, in the list's order, the members that `keep` still holds; the
    // others leave the index. A visit may add or remove members: one added
    // further on is visited in this walk, one removed is not. Each place is
    // kept beside its member, so that the search reads no member.
    template <class Keep, class Visit>
    void Walk(Keep keep, Visit visit)
    {
        uint64_t after = 0;
        for (;;) {
            const auto next = std::upper_bound(entries_.begin(), entries_.end(), after,
                                               [](uint64_t p, const Entry& e) { return p < e.place; });
            if (next == entries_.end()) break;
            after = next->place;
            T* item = next->item;
            if (!keep(item)) {
                entries_.erase(next);
                continue;
            }
            visit(item);
        }
    }

private:
    struct Entry {
        uint64_t place;
        T* item;
    };
    std::vector<Entry> entries_;
    uint64_t lastPlace_ = 0;
};

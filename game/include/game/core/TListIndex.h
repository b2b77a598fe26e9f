#pragma once
// The few members of a long list that a frame works on (the shown missiles,
// the started effects), kept by their place in the list, so that a walk of
// them visits them as a walk of the whole list passing over the rest would.
#include <algorithm>
#include <cstddef>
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
        if (at != entries_.end() && at->item == item) return;
        entries_.insert(at, {place, item});
        ++changes_;
    }

    void Remove(T* item)
    {
        if (std::erase_if(entries_, [item](const Entry& e) { return e.item == item; })) ++changes_;
    }

    // Visits, in the list's order, the members that `keep` still holds; the
    // others leave the index. A visit may add or remove members: one added
    // further on is visited in this walk, one removed is not. Each place is
    // kept beside its member, so that the search reads no member.
    template <class Keep, class Visit>
    void Walk(Keep keep, Visit visit)
    {
        size_t next = 0;
        while (next < entries_.size()) {
            const Entry entry = entries_[next];
            if (!keep(entry.item)) {
                // Counted: this walk may run within a visit of another.
                entries_.erase(entries_.begin() + ptrdiff_t(next));
                ++changes_;
                continue;
            }
            const uint64_t changes = changes_;
            visit(entry.item);
            // Unchanged, the next member is the next entry; else it is sought
            // past the visited member's place.
            if (changes_ == changes)
                ++next;
            else
                next = size_t(std::upper_bound(entries_.begin(), entries_.end(), entry.place,
                                               [](uint64_t p, const Entry& e) { return p < e.place; }) -
                              entries_.begin());
        }
    }

private:
    struct Entry {
        uint64_t place;
        T* item;
    };
    std::vector<Entry> entries_;
    uint64_t lastPlace_ = 0;
    uint64_t changes_ = 0;  // the adds and removes so far
};

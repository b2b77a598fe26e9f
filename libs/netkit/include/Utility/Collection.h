/*
 * Pairs a key-to-pointer map with a list of the iterators now attached to it, both under one lock.
 * Attaching hands the iterator the map's address and lists it; detaching clears that address and
 * unlists it, so a null map pointer marks an iterator as unattached.
 */
#pragma once
// The locked map under a store: items by uint32 key, and the iterators that
// currently stand in it.
#include <cstdint>
#include <list>
#include <map>

#include "Utility/CriticalSection.h"
#include "Utility/Platform.h"

namespace netkit {

template <class T>
class StoreIterator;

template <class T>
class StoreMap {
public:
    using Map = std::map<uint32_t, T*>;

    StoreMap() = default;
    // Attached iterators hold the address of m_map, so a copy would not carry them along.
    StoreMap(const StoreMap&) = delete;
    StoreMap& operator=(const StoreMap&) = delete;

    void AttachIterator(StoreIterator<T>* pIterator)
    {
        // StoreIterator::Attach already holds this lock when it calls here, which works because
        // the lock is recursive.
        ScopedCS lock(m_cs, "StoreMap::AttachIterator");
        pIterator->m_pmap = &m_map;
        m_listCurrentIterators.push_back(pIterator);
        ++m_ulNbCurrentIterators;
    }

    void DetachIterator(StoreIterator<T>* pitToDetach)
    {
        ScopedCS lock(m_cs, "StoreMap::DetachIterator");
        NK_CHECK(pitToDetach->GetMap()==&m_map);
        pitToDetach->m_pmap = nullptr;
        // Goes through the whole list, so an iterator listed twice loses both entries and the
        // count drops by two.
        for (auto it = m_listCurrentIterators.begin(); it != m_listCurrentIterators.end();) {
            if (*it == pitToDetach) {
                it = m_listCurrentIterators.erase(it);
                --m_ulNbCurrentIterators;
            } else {
                ++it;
            }
        }
    }

    uint32_t GetNbCurrentIterators()
    {
        ScopedCS lock(m_cs, "StoreMap::GetNbCurrentIterators");
        return m_ulNbCurrentIterators;
    }

protected:
    friend class StoreIterator<T>;
    Map m_map;
    std::list<StoreIterator<T>*> m_listCurrentIterators;
    uint32_t m_ulNbCurrentIterators = 0;
    CriticalSection m_cs;
};

}  // namespace netkit

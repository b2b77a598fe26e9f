#pragma once
// An iterator over a store. While it stands on a key, that key's item cannot be
// removed, so other threads may remove items while it walks.
#include <cstdint>

#include "Utility/Collection.h"
#include "Utility/SystemError.h"

namespace netkit {

template <class T>
class Store;

template <class T>
class StoreIterator {
public:
    using Map = typename StoreMap<T>::Map;

    StoreIterator() = default;
    explicit StoreIterator(Store<T>& oStore) { Attach(oStore); }
    virtual ~StoreIterator() { Detach(); }
    StoreIterator(const StoreIterator&) = delete;
    StoreIterator& operator=(const StoreIterator&) = delete;

    void Attach(Store<T>& oStore)
    {
        if (m_pmap) m_pStore->DetachIterator(this);
        NK_CHECK(m_pmap==NULL);
        m_pStore = &oStore;
        // Attached and placed in one step: a removal looks at every attached
        // iterator's position and must never meet one without a position here.
        ScopedCS lock(oStore.m_cs, "StoreIterator::Attach");
        oStore.AttachIterator(this);
        NK_CHECK(m_pmap!=NULL);
        m_itCurrent = m_pmap->begin();
        m_bStepped = false;
    }

    // Back to the first key, or to the end.
    void Rewind() { Place([&] { return m_pmap->begin(); }); }
    void GotoEnd() { Place([&] { return m_pmap->end(); }); }
    // Onto a key; false, at the end, when the map lacks it.
    bool Seek(uint32_t ulKey)
    {
        bool bFound = false;
        Place([&] {
            auto it = m_pmap->find(ulKey);
            bFound = it != m_pmap->end();
            return it;
        });
        return bFound;
    }

    void Detach()
    {
        if (m_pmap) m_pStore->DetachIterator(this);
        NK_CHECK(m_pmap==NULL);
    }

    bool EndReached()
    {
        if (!m_pmap) return true;
        ScopedCS lock(m_pStore->m_cs, "StoreIterator::EndReached");
        return m_itCurrent == m_pmap->end();
    }

    bool Advance()
    {
        if (!m_pmap) return false;
        ScopedCS lock(m_pStore->m_cs, "StoreIterator::Advance");
        // The key it stood on was removed and it already moved on.
        if (m_bStepped) {
            m_bStepped = false;
            return true;
        }
        if (m_itCurrent == m_pmap->end()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_END_OF_COLLECTION, 0);
            return false;
        }
        ++m_itCurrent;
        return true;
    }

    // The key and item under the iterator; 0 and null at the end.
    uint32_t GetKey()
    {
        if (!m_pmap) return 0;
        ScopedCS lock(m_pStore->m_cs, "StoreIterator::GetKey");
        return m_itCurrent == m_pmap->end() ? 0 : m_itCurrent->first;
    }
    T* GetItem()
    {
        if (!m_pmap) return nullptr;
        ScopedCS lock(m_pStore->m_cs, "StoreIterator::GetItem");
        return m_itCurrent == m_pmap->end() ? nullptr : m_itCurrent->second;
    }

    const Map* GetMap() const { return m_pmap; }
    Store<T>* GetStore() const { return m_pStore; }

private:
    friend class StoreMap<T>;
    friend class Store<T>;

    template <class F>
    void Place(F&& position)
    {
        if (!m_pmap) return;
        ScopedCS lock(m_pStore->m_cs, "StoreIterator::Place");
        m_itCurrent = position();
        m_bStepped = false;
    }

    Store<T>* m_pStore = nullptr;
    typename Map::iterator m_itCurrent{};
    Map* m_pmap = nullptr;
    bool m_bStepped = false;
};

}  // namespace netkit

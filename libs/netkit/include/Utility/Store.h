#pragma once
// A map of owned items by uint32 key whose removals wait for, or refuse while,
// an iterator stands on the key. Items that use the reference-count operations
// give their count through `RefCount& GetRefCountObject()`.
#include <algorithm>
#include <cstdint>
#include <list>

#include "Utility/Collection.h"
#include "Utility/Iterator.h"
#include "Utility/Platform.h"
#include "Utility/RefCount.h"
#include "Utility/SystemError.h"

namespace netkit {

template <class T>
class Store : public StoreMap<T> {
public:
    using Map = typename StoreMap<T>::Map;
    using Entry = typename Map::value_type;

    Store() = default;
    virtual ~Store()
    {
        RemoveAllKeys();
        NK_CHECK(m_listPtrSelection.size()==0);
        ScopedCS lock(this->m_cs, "Store::~Store");
        for (auto& entry : this->m_map) delete entry.second;
        this->m_map.clear();
        NK_CHECK(this->m_listCurrentIterators.size()==0);
    }

    bool Insert(uint32_t ulKey, T* pItem)
    {
        ScopedCS lock(this->m_cs, "Store::Insert");
        if (!this->m_map.emplace(ulKey, pItem).second) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_DUPLICATED_KEY, 0);
            return false;
        }
        return true;
    }

    T* Find(uint32_t ulKey)
    {
        ScopedCS lock(this->m_cs, "Store::Find");
        auto it = this->m_map.find(ulKey);
        if (it == this->m_map.end()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
            return nullptr;
        }
        return it->second;
    }

    // Looks up and references in one step, so that a removal running
    // meanwhile cannot take the item between the two; null when absent.
    T* AddReference(uint32_t ulKey)
    {
        ScopedCS lock(this->m_cs, "Store::AddReference");
        auto it = this->m_map.find(ulKey);
        if (it == this->m_map.end()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
            return nullptr;
        }
        it->second->GetRefCountObject().Increment();
        return it->second;
    }

    // Gives back a reference taken on an item, whether it is still in the
    // map or was detached meanwhile; true when it was the last.
    bool DropReference(T* pItem)
    {
        ScopedCS lock(this->m_cs, "Store::DropReference");
        RefCount& oCount = pItem->GetRefCountObject();
        oCount.Decrement();
        return oCount.GetRefCount() == 0;
    }

    uint32_t GetRefCount(uint32_t ulKey)
    {
        ScopedCS lock(this->m_cs, "Store::GetRefCount");
        auto it = this->m_map.find(ulKey);
        return it == this->m_map.end() ? 0 : it->second->GetRefCountObject().GetRefCount();
    }

    uint32_t GetSize()
    {
        ScopedCS lock(this->m_cs, "Store::GetSize");
        return static_cast<uint32_t>(this->m_map.size());
    }

    // With bWait, spins until no iterator stands on the key.
    bool RemoveKey(uint32_t ulKey, bool bWait)
    {
        return EraseKey(ulKey, bWait, [this](Entry& entry) { OnRemove(entry); });
    }

    // Takes the item out of the store without deleting it, once no iterator
    // stands on its key: the caller owns it. Null when absent.
    T* Detach(uint32_t ulKey)
    {
        T* pItem = nullptr;
        EraseKey(ulKey, true, [&](Entry& entry) { pItem = entry.second; });
        return pItem;
    }

    // Removes the key without waiting: an iterator standing on it moves on to
    // the next key, where its next Advance leaves it.
    bool RemoveKeyStepping(uint32_t ulKey)
    {
        ScopedCS lock(this->m_cs, "Store::RemoveKeyStepping");
        auto it = this->m_map.find(ulKey);
        if (it == this->m_map.end()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
            return false;
        }
        for (StoreIterator<T>* pIterator : this->m_listCurrentIterators)
            if (pIterator->m_itCurrent == it) {
                ++pIterator->m_itCurrent;
                pIterator->m_bStepped = true;
            }
        OnRemove(*it);
        this->m_map.erase(it);
        return true;
    }

    // Drops one reference; the last removes and deletes the item.
    bool Release(uint32_t ulKey, bool bWait = true)
    {
        T* pItem = Find(ulKey);
        if (!pItem) {
            NK_CHECK(SystemError::GetLast()==SYSTEMERROR_GEN_ITEM_NOT_FOUND);
            return false;
        }
        {
            ScopedCS lock(this->m_cs, "Store::Release");
            RefCount& oCount = pItem->GetRefCountObject();
            oCount.Decrement();
            if (oCount.GetRefCount() > 0) return true;
        }
        return RemoveKey(ulKey, bWait);
    }

    void RemoveIfUnreferenced(T* pItem)
    {
        NK_CHECK(pItem!=NULL);
        if (!pItem) return;
        uint32_t ulKey = 0;
        {
            ScopedCS lock(this->m_cs, "Store::RemoveIfUnreferenced");
            if (pItem->GetRefCountObject().GetRefCount() != 0) return;
            auto it = std::find_if(this->m_map.begin(), this->m_map.end(),
                                   [&](const Entry& entry) { return entry.second == pItem; });
            if (it == this->m_map.end()) return;
            ulKey = it->first;
        }
        {
            ScopedCS lock(m_csSelection, "Store::RemoveIfUnreferenced");
            for (Store<T>* pSelection : m_listPtrSelection)
                if (!pSelection->RemoveKey(ulKey, true) && SystemError::GetLast() != SYSTEMERROR_GEN_ITEM_NOT_FOUND)
                    NK_CHECK(false);
        }
        if (!RemoveKey(ulKey, true) && SystemError::GetLast() != SYSTEMERROR_GEN_ITEM_NOT_FOUND) NK_CHECK(false);
    }

    void RegisterSelection(Store<T>* pSelection)
    {
        ScopedCS lock(m_csSelection, "Store::RegisterSelection");
        m_listPtrSelection.push_back(pSelection);
    }
    void UnregisterSelection(Store<T>* pSelection)
    {
        ScopedCS lock(m_csSelection, "Store::UnregisterSelection");
        m_listPtrSelection.remove(pSelection);
    }

protected:
    // Called with the entry just before it is erased; the store owns its items.
    virtual void OnRemove(Entry& entry) { delete entry.second; }

    // Stores that change OnRemove call this from their own destructor, where
    // their hook still applies.
    void RemoveAllKeys()
    {
        while (true) {
            uint32_t ulKey;
            {
                ScopedCS lock(this->m_cs, "Store::RemoveAllKeys");
                if (this->m_map.empty()) return;
                ulKey = this->m_map.begin()->first;
            }
            const bool bResult = RemoveKey(ulKey, true);
            NK_CHECK(bResult==true);
        }
    }

private:
    friend class StoreIterator<T>;

    // Erases the key's entry under the lock, handing it to `onErase` first.
    template <class F>
    bool EraseKey(uint32_t ulKey, bool bWait, F&& onErase)
    {
        while (true) {
            this->m_cs.Enter();
            if (IsBusy(ulKey)) {
                this->m_cs.Leave();
                if (!bWait) {
                    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_IN_USE, 0);
                    return false;
                }
                Platform::Sleep(0);
                continue;
            }
            auto it = this->m_map.find(ulKey);
            if (it == this->m_map.end()) {
                SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
                this->m_cs.Leave();
                return false;
            }
            onErase(*it);
            this->m_map.erase(it);
            this->m_cs.Leave();
            return true;
        }
    }

    bool IsBusy(uint32_t ulKey) const
    {
        return std::any_of(this->m_listCurrentIterators.begin(), this->m_listCurrentIterators.end(),
                           [&](const StoreIterator<T>* pIterator) {
                               return pIterator->m_itCurrent != this->m_map.end() &&
                                      pIterator->m_itCurrent->first == ulKey;
                           });
    }

    std::list<Store<T>*> m_listPtrSelection;
    CriticalSection m_csSelection;
};

}  // namespace netkit

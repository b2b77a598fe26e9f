#pragma once
// The object that observes the session for a station: its handle, announced to
// the peers, weighs update tolerance by distance.
#include <cstdint>

#include "Utility/CriticalSection.h"

namespace netkit {

class DOStoreBase;

class Observer {
public:
    void Bind(DOStoreBase* pStore);
    void Register(uint32_t ulObserver);
    void Unregister();
    // Whether one is registered; the word goes out when the pointer is given.
    bool GetObserver(uint32_t* pulObserver);
    DOStoreBase* GetDOS() const { return m_pDOS; }

private:
    DOStoreBase* m_pDOS = nullptr;
    CriticalSection m_cs;
    bool m_bObserverRegistered = false;
    uint32_t m_ulObserver = 0;
};

}  // namespace netkit

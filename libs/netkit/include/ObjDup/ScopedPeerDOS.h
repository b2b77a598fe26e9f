#pragma once
// Holds one reference on a station's peer store for a scope: a kit thread
// removing that station meanwhile takes it out of the peer table but does not
// delete it under the holder.
#include "ObjDup/DOHandle.h"
#include "ObjDup/DOStoreBase.h"

namespace netkit {

class PeerDOS;

class ScopedPeerDOS {
public:
    ScopedPeerDOS(DOStoreBase* pStore, DOHandle hStation)
        : m_pStore(pStore), m_pPeer(pStore ? pStore->GetPeer(hStation) : nullptr)
    {
    }
    ~ScopedPeerDOS()
    {
        if (m_pPeer) m_pStore->ReleasePeer(m_pPeer);
    }
    ScopedPeerDOS(const ScopedPeerDOS&) = delete;
    ScopedPeerDOS& operator=(const ScopedPeerDOS&) = delete;

    PeerDOS* Get() const { return m_pPeer; }
    PeerDOS* operator->() const { return m_pPeer; }

private:
    DOStoreBase* m_pStore;
    PeerDOS* m_pPeer;
};

}  // namespace netkit

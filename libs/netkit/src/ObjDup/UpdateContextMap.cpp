/*
 * Maps a handle and word pair to an untyped pointer; Get gives null for an absent pair, and Remove
 * drops the entry without freeing what it points to.
 */
#include "ObjDup/UpdateContextMap.h"

#include "Utility/Platform.h"

namespace netkit {

void* UpdateContextMap::Get(DOHandle hDO, uint32_t ulWord) const
{
    auto it = m_mapUC.find(Key{hDO, ulWord});
    return it == m_mapUC.end() ? nullptr : it->second;
}

void UpdateContextMap::Remove(DOHandle hDO, uint32_t ulWord)
{
    auto it = m_mapUC.find(Key{hDO, ulWord});
    NK_CHECK(it!=m_mapUC.end());
    if (it != m_mapUC.end()) m_mapUC.erase(it);
}

}  // namespace netkit

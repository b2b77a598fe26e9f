#pragma once
// Update contexts by object and key word (not owned).
#include <cstdint>
#include <cstddef>
#include <map>

#include "ObjDup/DOHandle.h"

namespace netkit {

class UpdateContextMap {
public:
    // Ordered by the word as a signed number, then by the handle.
    struct Key {
        DOHandle hDO;
        uint32_t ulWord;
        bool operator<(const Key& other) const
        {
            if (static_cast<int32_t>(ulWord) != static_cast<int32_t>(other.ulWord))
                return static_cast<int32_t>(ulWord) < static_cast<int32_t>(other.ulWord);
            return static_cast<uint32_t>(hDO) < static_cast<uint32_t>(other.hDO);
        }
    };

    void Set(DOHandle hDO, uint32_t ulWord, void* pContext) { m_mapUC[Key{hDO, ulWord}] = pContext; }
    void* Get(DOHandle hDO, uint32_t ulWord) const;
    void Remove(DOHandle hDO, uint32_t ulWord);
    size_t GetSize() const { return m_mapUC.size(); }

private:
    std::map<Key, void*> m_mapUC;
};

}  // namespace netkit

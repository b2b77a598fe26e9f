#pragma once
// One selection per value of a property of the store's objects.
#include <cstdint>

#include "ObjDup/DOHandle.h"

namespace netkit {

class DOStoreBase;
class PtrSelection;

class SelectionByProperty {
public:
    SelectionByProperty() = default;
    ~SelectionByProperty();
    SelectionByProperty(const SelectionByProperty&) = delete;
    SelectionByProperty& operator=(const SelectionByProperty&) = delete;

    void Init(uint32_t ulNbProperties, DOStoreBase* pStore);
    PtrSelection* GetSelection(uint32_t ulProperty) const;
    // The first value, in order, whose selection holds the handle; PROPERTY_NONE.
    uint32_t GetProperty(DOHandle hDO) const;
    bool HasProperty(DOHandle hDO) const;
    bool AddObject(DOHandle hDO, uint32_t ulProperty);
    bool ChangeProperty(DOHandle hDO, uint32_t ulSpecifiedPreviousProperty, uint32_t ulNewProperty);
    uint32_t GetNbProperties() const { return m_ulNbProperties; }

private:
    PtrSelection** m_ppSelection = nullptr;
    uint32_t m_ulNbProperties = 0;
};

}  // namespace netkit

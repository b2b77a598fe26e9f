#pragma once
// The store's two selections by property: 0 the role (master, duplica), 1 the
// deletion state (at once, deferred).
#include "ObjDup/SelectionByProperty.h"

namespace netkit {

class DOSBP {
public:
    DOSBP() = default;
    ~DOSBP();
    DOSBP(const DOSBP&) = delete;
    DOSBP& operator=(const DOSBP&) = delete;

    void Init(DOStoreBase* pStore);
    // Null after an assertion for another property.
    SelectionByProperty* GetSelectionByProperty(uint32_t ulProperty);

private:
    SelectionByProperty* m_apSelections[2] = {nullptr, nullptr};
};

}  // namespace netkit

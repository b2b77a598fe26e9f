#pragma once
// A selection: an ordered map from handle to object (not owned), attached to
// the store it draws its objects from.
#include "ObjDup/DOHandle.h"
#include "ObjDup/DuplicatedObject.h"
#include "Utility/Store.h"

namespace netkit {

class DOStoreBase;

class PtrSelection : public Store<DuplicatedObject> {
public:
    explicit PtrSelection(DOStoreBase* pStore);
    ~PtrSelection() override;

    // False for a handle the store does not hold, or one already selected.
    bool Insert(DOHandle hDO);
    bool Remove(DOHandle hDO);
    bool Contains(DOHandle hDO);
    void Clear() { RemoveAllKeys(); }
    DOStoreBase* GetDOStore() const { return m_pStore; }

protected:
    void OnRemove(Entry&) override {}

private:
    DOStoreBase* m_pStore;
};

}  // namespace netkit

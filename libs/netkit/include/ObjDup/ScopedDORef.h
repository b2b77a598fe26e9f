#pragma once
// Holds one reference on an object for a scope, so that the store cannot
// destroy it meanwhile.
#include "ObjDup/DOHandle.h"
#include "ObjDup/DuplicatedObject.h"
#include "ObjDup/ObjDupErrors.h"
#include "Utility/Platform.h"

namespace netkit {

class DOControl;
class DOStoreBase;
class Message;

class ScopedDORef {
public:
    ScopedDORef(DOStoreBase* pStore, DOHandle hDO);
    // Reads the handle from the message first.
    ScopedDORef(DOStoreBase* pStore, Message& oMessage);
    // Through the store of a control interface.
    ScopedDORef(DOControl* pControl, DOHandle hDO);
    ~ScopedDORef();
    ScopedDORef(const ScopedDORef&) = delete;
    ScopedDORef& operator=(const ScopedDORef&) = delete;

    DuplicatedObject* GetDOPtr() const { return m_pDO; }
    DuplicatedObject* operator->() const { return m_pDO; }
    DOHandle GetHandle() const { return m_hDO; }
    bool Release();

private:
    void Take();

    DOStoreBase* m_pStore;
    DuplicatedObject* m_pDO = nullptr;
    DOHandle m_hDO;
};

// A typed reference: the object must be of class C or derived from it, else
// the reference is dropped with "Mismatched duplicated object types".
template <class T, uint32_t C = T::CLASS_ID>
class RefTemplate : public ScopedDORef {
public:
    RefTemplate(DOStoreBase* pStore, DOHandle hDO) : ScopedDORef(pStore, hDO)
    {
        if (!GetDOPtr()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_DO_NOT_FOUND, 0);
            return;
        }
        if (!IsOfClass()) {
            SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_MISMATCHED_TYPES, 0);
            Release();
            NK_CHECK(GetDOPtr()==NULL);
        }
    }
    T* Get() const { return T::FromDO(GetDOPtr()); }
    T* operator->() const { return Get(); }

private:
    bool IsOfClass() const { return GetDOPtr()->IsAKindOf(C); }
};

}  // namespace netkit

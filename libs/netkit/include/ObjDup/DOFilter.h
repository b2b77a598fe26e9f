#pragma once
// Filters over duplicated objects, by handle (for iterators) and by object.
#include <cstdint>

#include "ObjDup/DOHandle.h"
#include "Utility/KitObject.h"

namespace netkit {

class DuplicatedObject;

class DOFilter : public KitObject {
public:
    virtual bool AcceptHandle(DOHandle hDO) = 0;
    virtual bool AcceptObject(DuplicatedObject* pDO) = 0;
};

// Objects of one class or of a class derived from it.
class ClassFilter : public DOFilter {
public:
    explicit ClassFilter(uint32_t ulClassID) : m_ulClassID(ulClassID) {}
    bool AcceptHandle(DOHandle hDO) override;
    bool AcceptObject(DuplicatedObject* pDO) override;
    uint32_t GetClassID() const { return m_ulClassID; }

private:
    uint32_t m_ulClassID;
};

// The kit's own classes.
class SystemDOFilter : public DOFilter {
public:
    bool AcceptHandle(DOHandle hDO) override { return hDO.IsSystem(); }
    bool AcceptObject(DuplicatedObject* pDO) override;
};

// The application's classes.
class UserDOFilter : public DOFilter {
public:
    bool AcceptHandle(DOHandle hDO) override { return hDO.IsUser(); }
    bool AcceptObject(DuplicatedObject* pDO) override;
};

}  // namespace netkit

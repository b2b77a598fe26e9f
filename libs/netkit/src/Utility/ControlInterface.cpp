/*
 * Enters an object in the InstanceTable under the context current at construction, removes it from
 * that same context on destruction, and looks instances up in the caller's current context.
 */
#include "Utility/ControlInterface.h"

#include "Utility/PseudoGlobalVariable.h"

namespace netkit {

InstanceRegistration::InstanceRegistration(void* pObject, uint32_t ulKind)
    : m_icContext(PseudoSingleton::GetCurrentContext()), m_ulKind(ulKind), m_pObject(pObject)
{
    m_bRegistered = InstanceTable::GetInstance().SetInstance(m_pObject, m_ulKind, m_icContext) ? 1 : 0;
}

InstanceRegistration::~InstanceRegistration()
{
    // After a refused registration the slot may belong to another object.
    if (m_bRegistered) InstanceTable::GetInstance().ClearInstance(m_pObject, m_ulKind, m_icContext);
}

void* ControlInterface::GetInstance(uint32_t ulKind)
{
    void* pInstance = InstanceTable::GetInstance().GetInstance(ulKind, PseudoSingleton::GetCurrentContext());
    return pInstance == INVALID_INSTANCE ? nullptr : pInstance;
}

}  // namespace netkit

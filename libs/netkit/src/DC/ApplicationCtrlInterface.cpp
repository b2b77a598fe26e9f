/*
 * Registers one object at a time for GetInstance to return, null while there is none.
 */
#include "DC/ApplicationCtrlInterface.h"

#include <atomic>

namespace netkit {

namespace {
std::atomic<ApplicationCtrlInterface*> s_pInstance{nullptr};
}

ApplicationCtrlInterface::ApplicationCtrlInterface()
{
    ApplicationCtrlInterface* pNone = nullptr;
    // Succeeds only on an empty slot, so a later object leaves the first registered.
    s_pInstance.compare_exchange_strong(pNone, this);
}

ApplicationCtrlInterface::~ApplicationCtrlInterface()
{
    ApplicationCtrlInterface* pSelf = this;
    // An object that never held the slot leaves it untouched.
    s_pInstance.compare_exchange_strong(pSelf, nullptr);
}

ApplicationCtrlInterface* ApplicationCtrlInterface::GetInstance() { return s_pInstance.load(); }

}  // namespace netkit

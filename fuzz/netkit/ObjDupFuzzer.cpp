// Reads wire data into duplicated objects: update messages into the data sets
// of a test class with every field type (FUZZ_DATASET), discovery bodies
// through the factory (FUZZ_DISCOVERY), and a group's change log into its
// member vector (FUZZ_MEMBEROPS).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TestWorld.h"
#include "Utility/Trace.h"

using namespace netkit;
using namespace netkit::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bReady = [] {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        RegisterTestClasses();
        return true;
    }();
    (void)bReady;
    std::unique_ptr<Message> pMsg(Received(std::vector<uint8_t>(data, data + size)));
#if defined(FUZZ_DATASET)
    TestPod oPod;
    oPod.ApplyUpdateMessage(pMsg.get());
#elif defined(FUZZ_DISCOVERY)
    DOHandle hDO, hMaster;
    if (!hDO.Read(*pMsg) || !hMaster.Read(*pMsg)) return 0;
    DuplicatedObject* pDO = DOFactory::CreateDuplica(hDO, nullptr, hMaster);
    if (!pDO) return 0;
    pDO->UnpackDiscoveryDataSets(pMsg.get());
    if (pDO->_GetHandle() != hDO || pDO->GetMasterStation() != hMaster) __builtin_trap();
    DOFactory::DeleteDO(pDO);
#elif defined(FUZZ_MEMBEROPS)
    DOGroupMembers oMembers;
    for (uint32_t h : {10u, 20u, 30u}) oMembers.Add(h);
    Message oFlush;
    oMembers.PackUpdate(oFlush, false);
    const std::vector<DOHandle> before = oMembers.GetMembers();
    // A refused log or vector leaves the members as they were.
    if (!oMembers.UnpackFields(*pMsg) && oMembers.GetMembers() != before) __builtin_trap();
    if (oMembers.Size() > MemberVector::MAX_MEMBERS) __builtin_trap();
#endif
    return 0;
}

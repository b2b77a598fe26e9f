// The data sets of the kit's own classes through their readers: the input is
// an update message body (index, fields ... 0) applied to a Station and to an
// Application duplica, and a discovery body read into fresh ones.
#include <cstdint>
#include <memory>

#include "Network/Message.h"
#include "ObjDup/DOClassesTable.h"
#include "ObjDup/DOFactory.h"
#include "Session/SystemClasses.h"
#include "Utility/Trace.h"

using namespace netkit;

namespace {

Message* Received(const uint8_t* data, size_t size)
{
    auto* pBuffer = new Buffer(Buffer::MESSAGE_CAPACITY);
    const auto ulLength = static_cast<uint32_t>(size);
    pBuffer->Write(&ulLength, sizeof ulLength);
    if (size) pBuffer->Write(data, ulLength);
    auto* pMsg = new Message(*pBuffer);
    pBuffer->Release();
    return pMsg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bReady = [] {
        Trace::GetInstance()->DisableCategories(0xFFFFFFFF);
        RegisterSystemClasses();
        return true;
    }();
    (void)bReady;
    if (size > Buffer::MESSAGE_CAPACITY - 4) return 0;
    for (uint32_t ulClassID : {STATION_CLASSID, APPLICATION_CLASSID}) {
        DuplicatedObject* pDO = DOFactory::CreateDuplica(DOHandle(ulClassID, 5), nullptr, StationHandle(9));
        std::unique_ptr<Message> pUpdate(Received(data, size));
        pDO->ApplyUpdateMessage(pUpdate.get());
        std::unique_ptr<Message> pDiscovery(Received(data, size));
        pDO->UnpackDiscoveryDataSets(pDiscovery.get());
        DOFactory::DeleteDO(pDO);
    }
    return 0;
}

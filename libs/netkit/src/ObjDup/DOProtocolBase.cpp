/*
 * Builds the messages of the duplication protocol. Each starts with the message type and the
 * handle of the object concerned, followed by the fields of its kind, so a reader has to extract
 * them in the same order.
 */
#include "ObjDup/DOProtocolBase.h"

#include "Network/Message.h"

namespace netkit {

DOProtocolBase::DOProtocolBase() : m_oUpdate(0x20000, "Update"), m_oFaults(0x80, "Faults") {}

// The message is allocated here and belongs to the caller, who has to delete it.
Message* DOProtocolBase::CreateMessage(uint32_t ulType, DOHandle hFirst)
{
    auto* pMsg = new Message();
    *pMsg << ulType;
    hFirst.Write(*pMsg);
    return pMsg;
}

// The index travels as a single byte, so a data set index cannot exceed 255.
Message* DOProtocolBase::CreateUpdateMessage(DOHandle hDO, uint8_t ucDataSetIndex)
{
    Message* pMsg = CreateMessage(OBJDUP_MSG_UPDATE, hDO);
    *pMsg << ucDataSetIndex;
    return pMsg;
}

Message* DOProtocolBase::CreateDiscoveryMessage(DOHandle hDO, DOHandle hMasterStation)
{
    Message* pMsg = CreateMessage(OBJDUP_MSG_DISCOVERY, hDO);
    hMasterStation.Write(*pMsg);
    return pMsg;
}

Message* DOProtocolBase::CreateCallMessage(DOHandle hDO, uint32_t ulMethodID)
{
    Message* pMsg = CreateMessage(OBJDUP_MSG_CALL, hDO);
    *pMsg << ulMethodID;
    return pMsg;
}

Message* DOProtocolBase::CreateImmigrationMessage(DOHandle hDO, DOHandle hRequester)
{
    Message* pMsg = CreateMessage(OBJDUP_MSG_IMMIGRATION_REQUEST, hDO);
    hRequester.Write(*pMsg);
    return pMsg;
}

}  // namespace netkit

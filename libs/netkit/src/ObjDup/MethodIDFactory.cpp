/*
 * Gives each pair of class ID and method name a number, from one table shared by the whole
 * process. AssignMethodID adds a missing pair, while GetMethodID only looks it up and sets an
 * error when it is unknown. One lock guards the table and the counter together.
 */
#include "ObjDup/MethodIDFactory.h"

#include "ObjDup/ObjDupErrors.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

MethodIDFactory& MethodIDFactory::GetInstance()
{
    static MethodIDFactory s_oFactory;
    return s_oFactory;
}

uint32_t MethodIDFactory::AssignMethodID(uint32_t ulClassID, const char* szName)
{
    uint32_t id;
    {
        ScopedCS lock(m_cs, "MethodIDFactory::AssignMethodID");
        // A pair already present keeps its first ID and the counter stays put, so assigning it
        // twice returns the same number.
        auto [it, bInserted] = m_mapIDs.try_emplace({ulClassID, szName ? szName : ""}, m_ulNextMethodID);
        if (bInserted) ++m_ulNextMethodID;
        id = it->second;
    }
    NK_TRACE(0x10, "Assign ID %d to method %s", id, szName ? szName : "");
    NK_CHECK(id!=UNASSIGNED_METHODID);
    return id;
}

uint32_t MethodIDFactory::GetMethodID(uint32_t ulClassID, const char* szName)
{
    {
        ScopedCS lock(m_cs, "MethodIDFactory::GetMethodID");
        auto it = m_mapIDs.find({ulClassID, szName ? szName : ""});
        if (it != m_mapIDs.end()) return it->second;
    }
    NK_TRACE(1, "Method %s of class %d is incorrectly defined", szName ? szName : "", ulClassID);
    SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_CALLBACK_NOT_DEFINED, 0);
    return UNASSIGNED_METHODID;
}

void MethodIDFactory::Reset()
{
    ScopedCS lock(m_cs, "MethodIDFactory::Reset");
    m_mapIDs.clear();
    // Numbering starts over, so IDs kept from before may now belong to other methods.
    m_ulNextMethodID = 1;
}

}  // namespace netkit

/*
 * Keeps the class descriptors in one process-wide array indexed by class ID. Descriptors register
 * themselves on construction, the array grows to fit, and the factory, filters and handles look
 * classes up here. The table owns what it holds and frees it when DeleteInstance is called.
 */
#include "ObjDup/DOClassesTable.h"

#include <algorithm>

#include "ObjDup/DOClass.h"
#include "ObjDup/DOHandle.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
DOClassesTable* g_pClassesTable = nullptr;
}

DOClassesTable* DOClassesTable::GetInstance()
{
    if (!g_pClassesTable) g_pClassesTable = new DOClassesTable();
    return g_pClassesTable;
}

void DOClassesTable::DeleteInstance()
{
    delete g_pClassesTable;
    // Cleared so that a later GetInstance builds a new, empty table instead of returning the freed
    // one.
    g_pClassesTable = nullptr;
}

DOClassesTable::~DOClassesTable()
{
    for (uint32_t i = 0; i < m_ulCurrentSize; ++i) {
        if (!m_ppTable[i]) continue;
        m_ppTable[i]->OnRegister(1);
        delete m_ppTable[i];
    }
    delete[] m_ppTable;
}

void DOClassesTable::Register(uint32_t ulClassID, DOClass* pClass)
{
    NK_TRACE(0x10, "Class %d registers with the DOClass table", ulClassID);
    while (ulClassID >= m_ulCurrentSize) {
        const uint32_t ulNewSize = m_ulCurrentSize + GROWTH_STEP;
        NK_CHECK(ulNewSize<=MAX_NB_CLASSID);
        // A handle's class field cannot name this class: it is not kept.
        if (ulNewSize > MAX_NB_CLASSID) return;
        // The trailing parentheses set the new slots to null, which GetClass and the destructor
        // read as "no class".
        auto** ppTable = new DOClass*[ulNewSize]();
        std::copy(m_ppTable, m_ppTable + m_ulCurrentSize, ppTable);
        delete[] m_ppTable;
        m_ppTable = ppTable;
        m_ulCurrentSize = ulNewSize;
    }
    NK_CHECK(m_ppTable[ulClassID]==NULL);
    delete m_ppTable[ulClassID];
    m_ppTable[ulClassID] = pClass;
}

DOClass* DOClassesTable::GetClass(uint32_t ulClassID) const
{
    if (ulClassID >= m_ulCurrentSize || !m_ppTable[ulClassID]) {
        // Callers such as the factory rely on this error being set and only pass the null on.
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_PARAMETER, 0);
        return nullptr;
    }
    return m_ppTable[ulClassID];
}

}  // namespace netkit

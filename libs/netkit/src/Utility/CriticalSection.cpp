/*
 * Owns a heap-allocated CRITICAL_SECTION, initialized on construction and deleted before its
 * memory is freed.
 */
#include "Utility/CriticalSection.h"

namespace netkit {

CriticalSection::CriticalSection() : m_pCS(new CRITICAL_SECTION)
{
    InitializeCriticalSection(m_pCS);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(m_pCS);
    delete m_pCS;
}

}  // namespace netkit

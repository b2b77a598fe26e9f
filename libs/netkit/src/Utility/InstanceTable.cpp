/*
 * Maps instance types to object pointers, with a separate set of slots for each context. The
 * InstanceTable is itself an InstantiationContext and serves DEFAULT_CONTEXT with its own slots;
 * further contexts live in a vector that CreateContexts sizes and CreateContext fills. Setting,
 * clearing and reading first pick the context, then work on its slot. The slots hold bare
 * pointers, so the registered objects are not owned.
 */
#include "Utility/InstanceTable.h"

#include "Utility/Platform.h"

namespace netkit {

bool InstanceTable::s_bMultiContext = false;

InstantiationContext::InstantiationContext(void* icElement, uint32_t icInstanceType)
{
    // The slots must be null first, since SetInstance only fills an empty one.
    Clear();
    m_bValid = SetInstance(icElement, icInstanceType) ? 1 : 0;
}

bool InstantiationContext::SetInstance(void* icElement, uint32_t icInstanceType)
{
    if (icInstanceType >= MAX_INSTANCE_TYPES) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return false;
    }
    void* pNone = nullptr;
    // The swap succeeds only on an empty slot, so of two threads registering the same type one
    // wins and the other gets the multiple-instances error. Registering the same object twice
    // fails as well.
    if (!m_icInstanceContext[icInstanceType].compare_exchange_strong(pNone, icElement)) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_MULTIPLE_INSTANCES, 0);
        return false;
    }
    return true;
}

bool InstantiationContext::ClearInstance(void* icElement, uint32_t icInstanceType)
{
    if (icInstanceType >= MAX_INSTANCE_TYPES) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return false;
    }
    void* pExpected = icElement;
    // Clears the slot only if it still holds icElement, so an object cannot remove the
    // registration of another.
    const bool bCleared = m_icInstanceContext[icInstanceType].compare_exchange_strong(pExpected, nullptr);
    NK_CHECK(bCleared);
    return bCleared;
}

void* InstantiationContext::GetInstance(uint32_t icInstanceType) const
{
    if (icInstanceType >= MAX_INSTANCE_TYPES) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        // Differs from null, which means that the type is valid but nothing is registered.
        return INVALID_INSTANCE;
    }
    return m_icInstanceContext[icInstanceType].load();
}

void InstantiationContext::Clear()
{
    for (std::atomic<void*>& pSlot : m_icInstanceContext) pSlot = nullptr;
}

InstanceTable& InstanceTable::GetInstance()
{
    // Built on first use, which the language makes thread-safe, and destroyed at program exit
    // along with its contexts.
    static InstanceTable table;
    return table;
}

InstanceTable::~InstanceTable() { DeleteContexts(); }

bool InstanceTable::CheckContext()
{
    if (s_bMultiContext) return true;
    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INVALID_OPERATION, 0);
    return false;
}

void InstanceTable::CreateContexts(uint32_t uiNewSize)
{
    NK_CHECK(m_pvContextVector == NULL);
    NK_CHECK(uiNewSize > 1);
    // Index 0 is never filled, so a size of 4 leaves room for contexts 1 to 3, and a size of 1 for
    // none.
    if (m_pvContextVector || uiNewSize <= 1) return;
    m_pvContextVector = new std::vector<InstantiationContext*>(uiNewSize, nullptr);
    NK_CHECK(m_pvContextVector != NULL);
    NK_CHECK(m_pvContextVector->size() == uiNewSize);
}

void InstanceTable::DeleteContexts()
{
    if (!m_pvContextVector) return;
    for (InstantiationContext* pContext : *m_pvContextVector) delete pContext;
    delete m_pvContextVector;
    m_pvContextVector = nullptr;
}

InstanceContext InstanceTable::CreateContext()
{
    if (m_pvContextVector) {
        // Takes the lowest free index: with 1 and 2 in use and 1 then deleted, the next call
        // returns 1 again. The second bound keeps a real index from being mistaken for
        // INVALID_CONTEXT.
        for (size_t i = 1; i < m_pvContextVector->size() && i < INVALID_CONTEXT; ++i) {
            if ((*m_pvContextVector)[i] == nullptr) {
                auto* pContext = new InstantiationContext;
                (*m_pvContextVector)[i] = pContext;
                return pContext->IsValid() ? static_cast<InstanceContext>(i) : INVALID_CONTEXT;
            }
        }
    }
    NK_CHECK(false);
    return INVALID_CONTEXT;
}

bool InstanceTable::DeleteContext(InstanceContext icInstanceContext)
{
    NK_CHECK(icInstanceContext != DEFAULT_CONTEXT);
    if (icInstanceContext == DEFAULT_CONTEXT) return false;
    if (!m_pvContextVector || icInstanceContext >= m_pvContextVector->size()) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return false;
    }
    // A reference to the vector entry, so that setting it to null below frees the index for
    // CreateContext.
    InstantiationContext*& pContext = (*m_pvContextVector)[icInstanceContext];
    NK_CHECK((*m_pvContextVector)[icInstanceContext] != NULL);
    if (!pContext) return false;
    // Objects should have unregistered by now; one that does so later would no longer find its
    // context.
    for (uint32_t cnt = 0; cnt < MAX_INSTANCE_TYPES; ++cnt)
        NK_CHECK((*m_pvContextVector)[icInstanceContext]->GetInstance(cnt) == NULL);
    delete pContext;
    pContext = nullptr;
    return true;
}

bool InstanceTable::SetInstance(void* icElement, uint32_t icInstanceType, InstanceContext icInstanceContext)
{
    if (icInstanceContext == DEFAULT_CONTEXT) return InstantiationContext::SetInstance(icElement, icInstanceType);
    const bool bInRange = m_pvContextVector && icInstanceContext < m_pvContextVector->size();
    Platform::SystemCheck(bInRange, "icInstanceContext < m_pvContextVector->size()", __FILE__, __LINE__);
    if (!bInRange) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return false;
    }
    InstantiationContext* pContext = (*m_pvContextVector)[icInstanceContext];
    // The index is in range, but no context has been created there or it was deleted, hence a
    // different error.
    if (!pContext) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_NOT_INITIALIZED, 0);
        return false;
    }
    return pContext->SetInstance(icElement, icInstanceType);
}

void InstanceTable::ClearInstance(void* icElement, uint32_t icInstanceType, InstanceContext icInstanceContext)
{
    bool bCleared = false;
    if (icInstanceContext == DEFAULT_CONTEXT) {
        bCleared = InstantiationContext::ClearInstance(icElement, icInstanceType);
    } else if (m_pvContextVector && icInstanceContext < m_pvContextVector->size() &&
               (*m_pvContextVector)[icInstanceContext]) {
        bCleared = (*m_pvContextVector)[icInstanceContext]->ClearInstance(icElement, icInstanceType);
    }
    // There is no return value, so an unknown context and a slot holding another object are both
    // reported only by this check.
    if (!bCleared) NK_CHECK(false);
}

void* InstanceTable::GetInstance(uint32_t icInstanceType, InstanceContext icInstanceContext) const
{
    if (icInstanceContext == DEFAULT_CONTEXT) return InstantiationContext::GetInstance(icInstanceType);
    // An index out of range and an index without a context give the same error here, whereas
    // SetInstance tells them apart.
    if (!m_pvContextVector || icInstanceContext >= m_pvContextVector->size() ||
        !(*m_pvContextVector)[icInstanceContext]) {
        SystemError::SetLast(0, 0, SYSTEMERROR_GEN_INDEX_OUT_OF_BOUND, 0);
        return INVALID_INSTANCE;
    }
    return (*m_pvContextVector)[icInstanceContext]->GetInstance(icInstanceType);
}

InstanceContext InstanceTable::FindContext(void* icElement, uint32_t icInstanceType) const
{
    // The default context is searched first, then the others by rising index, and the first match
    // wins. A null icElement would match the first context whose slot is empty.
    if (icInstanceType < MAX_INSTANCE_TYPES && m_icInstanceContext[icInstanceType] == icElement)
        return DEFAULT_CONTEXT;
    if (m_pvContextVector && icInstanceType < MAX_INSTANCE_TYPES) {
        for (size_t i = 1; i < m_pvContextVector->size(); ++i) {
            const InstantiationContext* pContext = (*m_pvContextVector)[i];
            if (pContext && pContext->GetInstance(icInstanceType) == icElement)
                return static_cast<InstanceContext>(i);
        }
    }
    // An icInstanceType out of range skips both searches and is also reported as not found.
    SystemError::SetLast(0, 0, SYSTEMERROR_GEN_ITEM_NOT_FOUND, 0);
    return INVALID_CONTEXT;
}

}  // namespace netkit

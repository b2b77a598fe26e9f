/*
 * Keeps the pseudo-global variables in one singly linked list, threaded through the variables
 * themselves, and finds them by position. Contexts are allocated, freed and reset by walking that
 * list. SetNbOfExtraContexts raises the context count once and then has the listed variables
 * allocate.
 */
#include "Utility/PseudoGlobalVariable.h"

namespace netkit {

PseudoGlobalVariable* PseudoGlobalVariableList::m_pHead = nullptr;
uint32_t PseudoGlobalVariableList::m_uiNbOfVariables = 0;
// The value 1 also marks the count as not yet raised; SetNbOfExtraContexts relies on it.
uint32_t PseudoGlobalVariableRoot::s_uiNbOfExtraContexts = 1;

void PseudoGlobalVariableList::Add(PseudoGlobalVariable* pVariable)
{
    NK_CHECK(pVariable != NULL);
    if (!pVariable) return;
    if (!m_pHead) {
        m_pHead = pVariable;
    } else {
        // Appending at the tail keeps the indexes of the variables already listed. The variable
        // must not be in the list yet: adding the tail again would link it to itself.
        PseudoGlobalVariable* pLast = m_pHead;
        while (pLast->GetNext()) pLast = pLast->GetNext();
        pLast->SetNext(pVariable);
    }
    ++m_uiNbOfVariables;
}

void PseudoGlobalVariableList::Remove(PseudoGlobalVariable* pVariable)
{
    if (!pVariable) return;
    if (m_pHead == pVariable) {
        m_pHead = pVariable->GetNext();
    } else {
        PseudoGlobalVariable* pPrevious = m_pHead;
        while (pPrevious && pPrevious->GetNext() != pVariable) pPrevious = pPrevious->GetNext();
        // A variable that is not listed leaves the list and the count as they were.
        if (!pPrevious) return;
        pPrevious->SetNext(pVariable->GetNext());
    }
    // Add puts a variable at the tail, so a link left over here would drag its old followers back
    // in.
    pVariable->SetNext(nullptr);
    --m_uiNbOfVariables;
}

PseudoGlobalVariable* PseudoGlobalVariableList::GetAt(uint32_t uiIndex)
{
    NK_CHECK(uiIndex < m_uiNbOfVariables);
    PseudoGlobalVariable* pIterator = m_pHead;
    for (uint32_t i = 0; i < uiIndex; ++i) {
        NK_CHECK(pIterator != NULL);
        if (!pIterator) return nullptr;
        pIterator = pIterator->GetNext();
    }
    // An index past the end gives null: with three variables, index 3 takes three steps and ends
    // on the null link.
    return pIterator;
}

uint32_t PseudoGlobalVariableList::IndexOf(const PseudoGlobalVariable* pVariable)
{
    uint32_t uiIndex = 0;
    for (PseudoGlobalVariable* p = m_pHead; p; p = p->GetNext(), ++uiIndex)
        if (p == pVariable) return uiIndex;
    // Marks a variable that is not listed.
    return 0xFFFF;
}

void PseudoGlobalVariableList::AllocateAll()
{
    for (PseudoGlobalVariable* p = m_pHead; p; p = p->GetNext()) p->AllocateContexts();
}

void PseudoGlobalVariableList::FreeAll()
{
    for (PseudoGlobalVariable* p = m_pHead; p; p = p->GetNext()) p->FreeContexts();
}

void PseudoGlobalVariableList::ResetAll(InstanceContext icContext)
{
    for (PseudoGlobalVariable* p = m_pHead; p; p = p->GetNext()) p->ResetContext(icContext);
}

void PseudoGlobalVariableRoot::SetNbOfExtraContexts(uint32_t uiNbOfExtraContexts)
{
    NK_CHECK(s_uiNbOfExtraContexts == 1);
    NK_CHECK(uiNbOfExtraContexts > 1);
    if (s_uiNbOfExtraContexts != 1 || uiNbOfExtraContexts <= 1) return;
    // Stored first, so the new count is in place while AllocateAll runs over the variables listed
    // so far.
    s_uiNbOfExtraContexts = uiNbOfExtraContexts;
    PseudoGlobalVariableList::AllocateAll();
}

}  // namespace netkit

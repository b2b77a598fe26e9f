/*
 * Gives a variable one value per instance context and chains the variables together so that they
 * can be allocated, freed or reset as a group. A typed variable adds itself to the chain when
 * constructed and removes itself when destroyed. Reads and writes both go through one slot lookup,
 * which picks the plain member for context 0 and an array element for higher contexts. The context
 * count bounds that lookup and sizes the array.
 */
#pragma once
// Process-wide variables that would hold one value per instance context. With
// a single context (as in this program) a variable is a plain value.
#include <cstdint>
#include <memory>

#include "Utility/InstanceTable.h"
#include "Utility/Platform.h"

namespace netkit {

class PseudoGlobalVariable {
public:
    PseudoGlobalVariable() = default;
    virtual ~PseudoGlobalVariable() = default;
    // The chain links variables by address, and a copy would carry a link without having been
    // added.
    PseudoGlobalVariable(const PseudoGlobalVariable&) = delete;
    PseudoGlobalVariable& operator=(const PseudoGlobalVariable&) = delete;

    virtual void AllocateContexts() = 0;
    virtual void FreeContexts() = 0;
    virtual void ResetContext(InstanceContext icContext) = 0;
    virtual PseudoGlobalVariable* GetNext() const { return m_pNext; }
    virtual void SetNext(PseudoGlobalVariable* pNext) { m_pNext = pNext; }

private:
    PseudoGlobalVariable* m_pNext = nullptr;
};

// The chain of every pseudo-global variable of the process.
class PseudoGlobalVariableList {
public:
    static void Add(PseudoGlobalVariable* pVariable);
    static void Remove(PseudoGlobalVariable* pVariable);
    static PseudoGlobalVariable* GetAt(uint32_t uiIndex);
    static uint32_t IndexOf(const PseudoGlobalVariable* pVariable);
    static uint32_t GetCount() { return m_uiNbOfVariables; }
    static void AllocateAll();
    static void FreeAll();
    static void ResetAll(InstanceContext icContext);

private:
    static PseudoGlobalVariable* m_pHead;
    static uint32_t m_uiNbOfVariables;
};

class PseudoGlobalVariableRoot {
public:
    // May be called once, with more than one context.
    static void SetNbOfExtraContexts(uint32_t uiNbOfExtraContexts);
    static void ResetContext(InstanceContext icContext) { PseudoGlobalVariableList::ResetAll(icContext); }
    // Serves as the full number of contexts, the default one included: with 3, contexts 0, 1 and 2
    // are in range.
    static uint32_t GetNbOfContexts() { return s_uiNbOfExtraContexts; }

private:
    static uint32_t s_uiNbOfExtraContexts;
};

class PseudoSingleton {
public:
    static InstanceContext GetCurrentContext() { return DEFAULT_CONTEXT; }
};

// A typed variable: one value per context, its value in the default context and
// its default value.
template <class T>
class PseudoGlobal : public PseudoGlobalVariable {
public:
    explicit PseudoGlobal(T defaultValue) : m_valueInDefaultContext(defaultValue), m_defaultValue(defaultValue)
    {
        PseudoGlobalVariableList::Add(this);
        // A variable constructed when several contexts already exist makes its own array here.
        if (PseudoGlobalVariableRoot::GetNbOfContexts() >= 2) AllocateContexts();
    }
    ~PseudoGlobal() override { PseudoGlobalVariableList::Remove(this); }

    T Get(InstanceContext icInstanceContext) const
    {
        const T* pValue = Slot(icInstanceContext);
        // Without a slot the caller gets the default value, so a bad context reads as a variable
        // never set.
        return pValue ? *pValue : m_defaultValue;
    }
    void Set(InstanceContext icInstanceContext, T value)
    {
        // Without a slot the value is dropped.
        if (T* pValue = Slot(icInstanceContext)) *pValue = value;
    }

    void AllocateContexts() override
    {
        const uint32_t uiCount = PseudoGlobalVariableRoot::GetNbOfContexts();
        // Replaces an earlier array, so a second call puts the values of the higher contexts back
        // to the default.
        m_pValueInContextList = std::make_unique<T[]>(uiCount);
        for (uint32_t i = 0; i < uiCount; ++i) m_pValueInContextList[i] = m_defaultValue;
    }
    // From here on, contexts above 0 read the default value, while context 0 keeps its own, which
    // lives outside the array.
    void FreeContexts() override { m_pValueInContextList.reset(); }
    void ResetContext(InstanceContext icContext) override
    {
        Platform::SystemCheck(icContext < PseudoGlobalVariableRoot::GetNbOfContexts(), "icContext<s_uiNbOfExtraContexts",
                              __FILE__, __LINE__);
        if (icContext < PseudoGlobalVariableRoot::GetNbOfContexts() && m_pValueInContextList)
            m_pValueInContextList[icContext] = m_defaultValue;
    }

private:
    T* Slot(InstanceContext icInstanceContext) const
    {
        const bool bInRange = icInstanceContext < PseudoGlobalVariableRoot::GetNbOfContexts();
        Platform::SystemCheck(bInRange, "icInstanceContext < s_uiNbOfExtraContexts", __FILE__, __LINE__);
        // The check above traces and goes on, so this return is what keeps an index past the end
        // from the array.
        if (!bInRange) return nullptr;
        // Context 0 needs no array. With a count of 3, context 0 gives this member, 1 and 2 give
        // array elements, and 3 gives null.
        if (icInstanceContext == DEFAULT_CONTEXT) return const_cast<T*>(&m_valueInDefaultContext);
        NK_CHECK(m_pValueInContextList != NULL);
        return m_pValueInContextList ? &m_pValueInContextList[icInstanceContext] : nullptr;
    }

    std::unique_ptr<T[]> m_pValueInContextList;
    T m_valueInDefaultContext;
    T m_defaultValue;
};

}  // namespace netkit

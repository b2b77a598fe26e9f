/*
 * Stores a load value and a rated level per category. Accessors that take a category check it
 * first: a bad one is ignored on writing and gives a neutral result on reading. Reset, AddLoad,
 * Divide and Trace work on the LOADCAT_DUPLICATIONMASTERS entry alone.
 */
#include "ObjDup/Load.h"

#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

namespace {
bool CheckCategory(uint32_t ulCat)
{
    // The check reports a bad category, and the returned result keeps the caller from indexing
    // past the arrays.
    NK_CHECK(ulCat<LOADARRAY_SIZE);
    return ulCat < LOADARRAY_SIZE;
}
}  // namespace

// The level stays as it was; only the value is cleared.
void Load::Reset() { m_adLoad[LOADCAT_DUPLICATIONMASTERS] = 0.0; }

void Load::Set(uint32_t ulCat, double dValue)
{
    if (CheckCategory(ulCat)) m_adLoad[ulCat] = dValue;
}

double Load::Get(uint32_t ulCat) const { return CheckCategory(ulCat) ? m_adLoad[ulCat] : 0.0; }

void Load::Add(uint32_t ulCat, double dAmount)
{
    if (CheckCategory(ulCat)) m_adLoad[ulCat] += dAmount;
}

void Load::AddLoad(const Load& oOther) { m_adLoad[LOADCAT_DUPLICATIONMASTERS] += oOther.m_adLoad[LOADCAT_DUPLICATIONMASTERS]; }

// The divisor must not be zero, as nothing here tests it.
void Load::Divide(double dDivisor) { m_adLoad[LOADCAT_DUPLICATIONMASTERS] /= dDivisor; }

void Load::SetLevel(uint32_t ulCat, uint32_t ulLevel, double dReference)
{
    if (!CheckCategory(ulCat)) return;
    // Traced only when the level changes, so rating the same level again stays silent.
    if (ulLevel != m_aulLevel[ulCat]) {
        const int iLoad = static_cast<int>(m_adLoad[ulCat]);
        // The reference serves the trace alone and takes no part in the rating. The casts cut off
        // fractions, so 2.7 is shown as 2.
        const int iReference = static_cast<int>(dReference);
        const int iCat = static_cast<int>(ulCat);
        switch (ulLevel) {
        case LOAD_LOW: NK_TRACE(0x2000, "Load is low for category %d.  I shut my mouth! (%d/%d)", iCat, iLoad, iReference); break;
        case LOAD_FAIR: NK_TRACE(0x2000, "Load is fair for category %d. (%d/%d)", iCat, iLoad, iReference); break;
        case LOAD_HIGH:
            NK_TRACE(0x2000, "Load is high for category %d.  I do too much work! (%d/%d)", iCat, iLoad, iReference);
            break;
        default: NK_CHECK(false); break;
        }
    }
    m_aulLevel[ulCat] = ulLevel;
}

uint32_t Load::GetLevel(uint32_t ulCat) const { return CheckCategory(ulCat) ? m_aulLevel[ulCat] : LOAD_NOT_RATED; }

void Load::Trace(const char* szName, uint32_t ulTraceCategory) const
{
    NK_TRACE(ulTraceCategory, "Load <%s>, cat %d is %f", szName, 0, m_adLoad[LOADCAT_DUPLICATIONMASTERS]);
}

}  // namespace netkit

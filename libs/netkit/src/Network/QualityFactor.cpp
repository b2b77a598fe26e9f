/*
 * Steers one bounded value per connection by congestion. UpdateAll, paced by a shared clock, has
 * each factor in the store look at its connection; Update picks a step and Adjust applies it.
 * Adjust and Decay both end in Bound, which clamps the value and feeds the statistics. The period
 * is static, so one factor's step sets the pace for them all.
 */
#include "Network/QualityFactor.h"

#include <cmath>

#include "Utility/Iterator.h"
#include "Utility/LocalClock.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

uint32_t QualityFactor::s_ulUpdatePeriod = 100;
Time QualityFactor::s_tLastUpdate;

void QualityFactor::ResetSharedState()
{
    s_ulUpdatePeriod = 100;
    s_tLastUpdate = Time();
}

void QualityFactor::SetAssociation(Connection* pConnection, uint32_t ulStationId)
{
    m_pAssociatedConnection = pConnection;
    m_ulStationId = ulStationId;
}

void QualityFactor::Adjust(double dAmount, int iMode)
{
    switch (iMode) {
    case LOGARITHMIC:
        m_dValue = std::log(std::exp(m_dValue) + dAmount);
        break;
    case ADDITIVE:
        m_dValue += dAmount;
        s_ulUpdatePeriod = 100;
        break;
    case MULTIPLICATIVE:
        m_dValue *= dAmount;
        s_ulUpdatePeriod = 350;
        break;
    default:
        break;
    }
    Bound();
}

void QualityFactor::Bound()
{
    if (m_dValue > m_dUpper) m_dValue = m_dUpper;
    if (m_dValue < m_dLower) m_dValue = m_dLower;
    // Position between the bounds on a log scale, which needs both above 0: with bounds 1 and 100,
    // a value of 10 gives 50. Equal bounds would divide by zero, hence the fixed 50.
    const int32_t lPercentage =
        m_dLower == m_dUpper
            ? 50
            : static_cast<int32_t>(100.0 * (std::log(m_dValue) - std::log(m_dLower)) /
                                   (std::log(m_dUpper) - std::log(m_dLower)));
    QualityStatistics& oStats = *m_pStatistics;
    oStats.lLast = lPercentage;
    if (oStats.ulNbSamples++ == 0) {
        oStats.lMinimum = oStats.lMaximum = lPercentage;
    } else {
        oStats.lMaximum = std::max(oStats.lMaximum, lPercentage);
        oStats.lMinimum = std::min(oStats.lMinimum, lPercentage);
    }
}

void QualityFactor::Decay(double dFactor)
{
    // dFactor is a rate per second, scaled to the current period: at 100 ms, -0.5 gives a
    // multiplier of 0.95.
    m_dValue = (s_ulUpdatePeriod * 0.001 * dFactor + 1.0) * m_dValue;
    Bound();
}

void QualityFactor::Update()
{
    NK_CHECK(m_pAssociatedConnection != NULL);
    if (!m_pAssociatedConnection) return;
    if (m_pAssociatedConnection->IsCongested()) {
        // While congested with loss already falling, value and period both stay as they are.
        if (!m_pAssociatedConnection->IsLossFalling(LOSS_IMPROVEMENT_MARGIN))
            Adjust(MULTIPLICATIVE_STEP, MULTIPLICATIVE);
    } else {
        Adjust(ADDITIVE_STEP, ADDITIVE);
    }
}

void QualityFactor::Trace(uint32_t ulCategory) const
{
    const bool bCongested = m_pAssociatedConnection && m_pAssociatedConnection->IsCongested();
    const uint32_t ulQueue = m_pAssociatedConnection ? m_pAssociatedConnection->GetOutputQueueSize() : 0;
    NK_TRACE(ulCategory, "Quality towards %d? %d.  QueueSize: %d.  Value: %f", static_cast<int>(m_ulStationId),
             bCongested ? 1 : 0, static_cast<int>(ulQueue), m_dValue);
}

void QualityFactor::UpdateAll(Store<QualityFactor>& oCollection)
{
    const Time tNow = LocalClock::Now();
    // The first call only starts the clock: the difference is then 0, so nothing is updated until
    // more than a period has passed.
    if (s_tLastUpdate == Time()) s_tLastUpdate = tNow;
    if (tNow - s_tLastUpdate <= static_cast<int64_t>(s_ulUpdatePeriod)) return;
    s_tLastUpdate = tNow;
    for (StoreIterator<QualityFactor> it(oCollection); !it.EndReached(); it.Advance()) {
        QualityFactor* pFactor = it.GetItem();
        pFactor->Update();
        pFactor->Trace(0x80000);
    }
}

}  // namespace netkit

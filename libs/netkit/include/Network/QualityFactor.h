#pragma once
// Rates the connection to one peer station between a lower and an upper bound,
// and records the rating as a percentage on a logarithmic scale.
#include <cstdint>
#include <memory>

#include "Network/Connection.h"
#include "Utility/Store.h"
#include "Utility/Time.h"

namespace netkit {

// Minimum, maximum, last value and number of samples of the percentage.
struct QualityStatistics {
    int32_t lMinimum = 0;
    int32_t lMaximum = 0;
    int32_t lLast = 0;
    uint32_t ulNbSamples = 0;
};

class QualityFactor {
public:
    static constexpr double LOWER_BOUND = 1.0;
    static constexpr double UPPER_BOUND = 1.0;
    static constexpr double ADDITIVE_STEP = 0.02;
    static constexpr double MULTIPLICATIVE_STEP = 0.99;
    static constexpr double LOSS_IMPROVEMENT_MARGIN = 0.005;
    enum Mode { LOGARITHMIC = 0, ADDITIVE = 1, MULTIPLICATIVE = 2 };

    explicit QualityFactor(double dValue = LOWER_BOUND) : m_dValue(dValue) {}

    void SetAssociation(Connection* pConnection, uint32_t ulStationId);
    double GetValue() const { return m_dValue; }
    void Update();
    void Adjust(double dAmount, int iMode);
    void Decay(double dFactor);
    void Trace(uint32_t ulCategory) const;
    const QualityStatistics& GetStatistics() const { return *m_pStatistics; }

    // The periodic pass over every factor of a collection.
    static void UpdateAll(Store<QualityFactor>& oCollection);
    static uint32_t GetUpdatePeriod() { return s_ulUpdatePeriod; }
    // Back to the start: 100 ms and no update yet.
    static void ResetSharedState();

    // Bounds are given for the scale; the kit uses its constants.
    void SetBounds(double dLower, double dUpper)
    {
        m_dLower = dLower;
        m_dUpper = dUpper;
    }

private:
    void Bound();

    uint32_t m_ulStationId = 0;
    double m_dValue;
    Connection* m_pAssociatedConnection = nullptr;
    std::unique_ptr<QualityStatistics> m_pStatistics = std::make_unique<QualityStatistics>();
    double m_dLower = LOWER_BOUND;
    double m_dUpper = UPPER_BOUND;

    static uint32_t s_ulUpdatePeriod;
    static Time s_tLastUpdate;
};

}  // namespace netkit

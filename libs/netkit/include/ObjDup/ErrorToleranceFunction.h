#pragma once
// The error a duplica may lag by, as a function of its distance from the
// station's observer: the squared tolerance is c0 + c1 d + c2 d^2 + c3 d^3 + c4 d^4,
// capped at a maximum.
#include <cstdint>

#include "ObjDup/DuplicatedObject.h"

namespace netkit {

class QualityFactor;

class ErrorToleranceFunction {
public:
    static constexpr int32_t NB_COEFFICIENTS = 5;

    // The tolerance becomes a + b d + c d^2, capped at the maximum (-1: none).
    void Set(double dA, double dB, double dC, double dMaximum);
    void SetConstant(double dA) { Set(dA, 0.0, 0.0, -1.0); }
    // x0 at distance 0 growing to x1 at distance t, x1 beyond.
    bool SetLinear(double dX0, double dX1, double dT);
    bool SetQuadratic(double dX0, double dX1, double dT);
    void SetDefaultDistance(double dDistance) { m_dDefaultDistance = dDistance; }

    // A quality factor below 1 lengthens the distance and loosens the tolerance.
    double GetSquaredTolerance(double dDistance, const QualityFactor* pQuality) const;
    double GetTolerance(double dDistance) const;
    bool IsBeyondLinear() const { return m_iLastParameterIndex > 1; }
    double GetCoefficient(int32_t i) const { return m_adCoefficients[i]; }

private:
    double m_adCoefficients[NB_COEFFICIENTS] = {};
    double m_dDefaultDistance = 0.0;
    int32_t m_iLastParameterIndex = 0;
    double m_dMaximum = -1.0;
};

}  // namespace netkit

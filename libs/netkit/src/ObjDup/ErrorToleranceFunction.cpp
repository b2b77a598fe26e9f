/*
 * Computes a tolerated error that grows with distance d as A + B*d + C*d*d, optionally capped. Set
 * stores the coefficients of the square of that polynomial, so GetSquaredTolerance needs no root
 * and GetTolerance takes one at the end.
 */
#include "ObjDup/ErrorToleranceFunction.h"

#include <cmath>

#include "Network/QualityFactor.h"
#include "ObjDup/ObjDupErrors.h"
#include "Utility/Platform.h"
#include "Utility/Trace.h"

namespace netkit {

void ErrorToleranceFunction::Set(double dA, double dB, double dC, double dMaximum)
{
    m_adCoefficients[0] = dA * dA;
    m_adCoefficients[1] = 2 * dA * dB;
    m_adCoefficients[2] = dB * dB + 2 * dA * dC;
    m_adCoefficients[3] = 2 * dB * dC;
    m_adCoefficients[4] = dC * dC;
    // The value -1.0 means no cap and must stay as it is, because squaring it would turn it into a
    // cap of 1.
    m_dMaximum = dMaximum == -1.0 ? -1.0 : dMaximum * dMaximum;
    m_iLastParameterIndex = 0;
    // Evaluation stops at the last non-zero coefficient.
    for (int32_t i = 0; i < NB_COEFFICIENTS; ++i)
        if (m_adCoefficients[i] != 0.0) m_iLastParameterIndex = i;
    NK_CHECK(m_iLastParameterIndex<=4);
}

bool ErrorToleranceFunction::SetLinear(double dX0, double dX1, double dT)
{
    if (dT <= 0 || dX1 < dX0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_INVALID_PARAMETER, 0);
        return false;
    }
    // With dX0 = 1, dX1 = 3 and dT = 2 the slope is 1 and the coefficients are 1, 2, 1: distance 1
    // gives 4, while distance 5 gives 36 and is capped at 9.
    Set(dX0, (dX1 - dX0) / dT, 0.0, dX1);
    return true;
}

bool ErrorToleranceFunction::SetQuadratic(double dX0, double dX1, double dT)
{
    if (dT <= 0 || dX1 < dX0) {
        SystemError::SetLast(0, 0, SYSTEMERROR_OBJDUP_INVALID_PARAMETER, 0);
        return false;
    }
    // With 1, 5 and 2 the factor is 1, and distance 2 gives 1 + 8 + 16 = 25, just the cap.
    Set(dX0, 0.0, (dX1 - dX0) / (dT * dT), dX1);
    return true;
}

double ErrorToleranceFunction::GetSquaredTolerance(double dDistance, const QualityFactor* pQuality) const
{
    if (dDistance == UNKNOWN_DISTANCE) dDistance = m_dDefaultDistance;
    if (pQuality) {
        // The default distance is scaled too, as it was put in before this division.
        dDistance /= pQuality->GetValue();
        if (dDistance == UNKNOWN_DISTANCE) dDistance = m_dDefaultDistance;
    }
    if (dDistance < 0) {
        NK_TRACE(1, "****** Problem: dDistance is %f", dDistance);
        NK_CHECK(dDistance!=UNKNOWN_DISTANCE);
        NK_CHECK(dDistance>=0);
    }
    double dResult = 0.0;
    double dPower = 1.0;
    for (int32_t i = 0; i <= m_iLastParameterIndex; ++i) {
        dResult += m_adCoefficients[i] * dPower;
        dPower *= dDistance;
    }
    if (m_dMaximum != -1.0 && dResult > m_dMaximum) dResult = m_dMaximum;
    return dResult;
}

double ErrorToleranceFunction::GetTolerance(double dDistance) const
{
    return std::sqrt(GetSquaredTolerance(dDistance, nullptr));
}

}  // namespace netkit

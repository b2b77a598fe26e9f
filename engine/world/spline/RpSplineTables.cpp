// The spline module's per-engine tables: the cubic B-spline basis and its
// derivatives sampled at 257 points, and the inverse interpolation matrices
// M4..M10 of the open curve, built at the first engine open.
#include <cstdint>

#include "SplineInternal.h"

namespace {

RwUInt32 gOpenCount = 0;
RwReal *gBasis = nullptr;
RwReal *gMatrix[rpSPLINEMAXSTENCIL + 1] = {};

void Report(RwInt32 code)
{
    RwError e{rwID_SPLINEPLUGIN, RwErrorCode(code)};
    RwErrorSet(&e);
}

bool BuildBasis()
{
    gBasis = (RwReal *)RwMalloc(sizeof(RwReal) * rpSPLINETABLES * rpSPLINESAMPLES);
    if (gBasis == nullptr) return false;
    for (int k = 0; k < rpSPLINESAMPLES; ++k) {
        const double u = k / 256.0, v = 1.0 - u;
        const double values[rpSPLINETABLES] = {
            u * u * u / 6, (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, (3 * u * u * u - 6 * u * u + 4) / 6,
            v * v * v / 6,
            u * u / 2,     (-3 * u * u + 2 * u + 1) / 2,                 (3 * u * u - 4 * u) / 2,
            -v * v / 2,
            u,             1 - 3 * u,                                    3 * u - 2,
            v,
        };
        for (int j = 0; j < rpSPLINETABLES; ++j) gBasis[j * rpSPLINESAMPLES + k] = (RwReal)values[j];
    }
    return true;
}

// M_m, the inverse of T_m: the open curve's points are T_m times its control
// points (2/3 on the diagonal, 1/6 beside it, 1/3 for the first row's right
// and the last row's left neighbour, the ends being mirrored). Solved exactly
// for the tridiagonal 6 T_m through the integer determinants of its leading
// (theta) and trailing (phi) blocks.
bool BuildMatrix(int m)
{
    gMatrix[m] = (RwReal *)RwMalloc(sizeof(RwReal) * (size_t)(m * m));
    if (gMatrix[m] == nullptr) return false;
    int64_t above[rpSPLINEMAXSTENCIL], below[rpSPLINEMAXSTENCIL]; // 6 T[i][i+1] and 6 T[i+1][i]
    for (int i = 0; i + 1 < m; ++i) above[i] = below[i] = 1;
    above[0] = 2;
    below[m - 2] = 2;
    int64_t theta[rpSPLINEMAXSTENCIL + 1], phi[rpSPLINEMAXSTENCIL + 2];
    theta[0] = 1;
    theta[1] = 4;
    for (int i = 2; i <= m; ++i) theta[i] = 4 * theta[i - 1] - above[i - 2] * below[i - 2] * theta[i - 2];
    phi[m] = 1;
    phi[m - 1] = 4;
    for (int i = m - 2; i >= 0; --i) phi[i] = 4 * phi[i + 1] - above[i] * below[i] * phi[i + 2];
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            int64_t product = 1;
            if (i <= j) {
                for (int k = i; k < j; ++k) product *= above[k];
                product *= theta[i] * phi[j + 1];
            } else {
                for (int k = j; k < i; ++k) product *= below[k];
                product *= theta[j] * phi[i + 1];
            }
            if ((i + j) & 1) product = -product;
            gMatrix[m][i * m + j] = (RwReal)(6.0 * (double)product / (double)theta[m]);
        }
    }
    return true;
}

void FreeTables()
{
    for (int m = rpSPLINEMAXSTENCIL; m >= rpSPLINEMINOPEN; --m) {
        if (gMatrix[m] != nullptr) RwFree(gMatrix[m]);
        gMatrix[m] = nullptr;
    }
    if (gBasis != nullptr) RwFree(gBasis);
    gBasis = nullptr;
}

void *Open(void *instance, RwInt32, RwInt32)
{
    if (gOpenCount == 0) {
        bool ok = BuildBasis();
        for (int m = rpSPLINEMINOPEN; ok && m <= rpSPLINEMAXSTENCIL; ++m) ok = BuildMatrix(m);
        if (!ok) {
            FreeTables();
            Report(E_RP_SPLINE_TABLES);
            return nullptr;
        }
    }
    ++gOpenCount;
    return instance;
}

void *Close(void *instance, RwInt32, RwInt32)
{
    if (gOpenCount > 0 && --gOpenCount == 0) FreeTables();
    return instance;
}

}  // namespace

RwBool RpSplinePluginAttach(void) { return RwEngineRegisterPlugin(0, rwID_SPLINEPLUGIN, Open, Close) >= 0; }

const RwReal *rpSplineBasis(int table) { return gBasis != nullptr ? gBasis + table * rpSPLINESAMPLES : nullptr; }

const RwReal *rpSplineMatrix(int m) { return m >= rpSPLINEMINOPEN && m <= rpSPLINEMAXSTENCIL ? gMatrix[m] : nullptr; }

void rpSplineClosedWeights(int m, RwReal *weights)
{
    if (m == 1) {
        weights[0] = 1.0f;
        return;
    }
    // Row 0 of the inverse of the m x m circulant with 2/3 on the diagonal and
    // 1/6 beside it: w(k) = 6 (-1)^k h(k) / D, where h follows x(k) = 4 x(k-1)
    // - x(k-2) away from 0 and is symmetric about m/2 for even m (1, 2, 7, ...
    // from the middle) and antisymmetric for odd m (1, 5, 19, ... from the
    // middle pair), and D comes from the row's own equation 4 h(0) - 2 h(1).
    int64_t seq[rpSPLINEMAXSTENCIL];
    seq[0] = 1;
    seq[1] = (m & 1) ? 5 : 2;
    for (int i = 2; i < rpSPLINEMAXSTENCIL; ++i) seq[i] = 4 * seq[i - 1] - seq[i - 2];
    auto h = [&](int k) -> int64_t {
        if (!(m & 1)) return seq[k >= m / 2 ? k - m / 2 : m / 2 - k];
        const int d = k - (m + 1) / 2;
        return d >= 0 ? seq[d] : -seq[-1 - d];
    };
    const double scale = 6.0 / (double)(4 * h(0) - 2 * h(1));
    for (int k = 0; k < m; ++k) weights[k] = (RwReal)(((k & 1) ? -scale : scale) * (double)h(k));
}

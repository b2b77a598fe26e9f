#pragma once
// Shared by the spline module's files: the tables built at engine open.
#include "RpSpline.h"

#define rpSPLINESAMPLES 257 // u = k / 256
#define rpSPLINETABLES 12   // B3..B0, their first and their second derivatives
#define rpSPLINEMINOPEN 4   // points an open spline needs
#define rpSPLINEMAXSTENCIL 10

// Table j (0..11) of the basis block, null while the engine is not open.
const RwReal *rpSplineBasis(int table);
// M_m (m = 4..10), row-major; null outside that range or while not open.
const RwReal *rpSplineMatrix(int m);
// The m weights w(0..m-1) of the closed curve's stencil (w(-k) = w(k)).
void rpSplineClosedWeights(int m, RwReal *weights);

/*
 * Runs DoCompress and DoDecompress one at a time under a single lock, and totals the sizes of
 * successful compressions for GetRatio.
 */
#include "Network/Compressor.h"

namespace netkit {

uint32_t Compressor::Compress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    ScopedCS lock(m_cs, "Compressor::Compress");
    const uint32_t ulOut = DoCompress(pIn, ulInSize, pOut, ulOutCapacity);
    if (ulOut != FAILED) {
        m_ulBytesIn += ulInSize;
        m_ulBytesOut += ulOut;
    }
    return ulOut;
}

uint32_t Compressor::Decompress(const uint8_t* pIn, uint32_t ulInSize, uint8_t* pOut, uint32_t ulOutCapacity)
{
    ScopedCS lock(m_cs, "Compressor::Decompress");
    return DoDecompress(pIn, ulInSize, pOut, ulOutCapacity);
}

double Compressor::GetRatio()
{
    ScopedCS lock(m_cs, "Compressor::GetRatio");
    // Output over input, so smaller is better: 1000 bytes turned into 400 give 0.4. Before any
    // input it is 0.0, which avoids dividing by zero.
    return m_ulBytesIn == 0 ? 0.0 : static_cast<double>(m_ulBytesOut) / m_ulBytesIn;
}

}  // namespace netkit

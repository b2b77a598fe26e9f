#pragma once
// Shared by the particle plugin's modules: where its data lives in atomics
// and geometries, and the two pipelines built at engine open.
#include <cmath>

#include "RpParticles.h"

extern RwInt32 gParticlesAtomicOffset;
extern RwInt32 gParticlesGeometryOffset;

struct RpParticlesPipelines {
    RxPipeline *atomicPipeline;
    RxPipeline *materialPipeline;
};
extern RpParticlesPipelines gParticlesPipelines;

inline RpParticlesData *&rpParticlesData(const RpAtomic *atomic)
{
    return *(RpParticlesData **)(void *)((RwUInt8 *)const_cast<RpAtomic *>(atomic) + gParticlesAtomicOffset);
}
inline RpParticlesBuffer *&rpParticlesBuffer(const RpGeometry *geometry)
{
    return *(RpParticlesBuffer **)(void *)((RwUInt8 *)const_cast<RpGeometry *>(geometry) + gParticlesGeometryOffset);
}

// A life time the motion can divide by; with any other the particles stay
// at their start.
inline bool rpParticlesLifeUsable(RwReal lifeTime) { return lifeTime > 0.0f && std::isfinite(lifeTime); }

// A float truncated to an integer and kept in 8 bits; values no integer
// holds (a stream may carry any float) count as 0.
inline RwUInt32 rpParticlesByte(RwReal value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return (RwUInt32)(RwInt32)value & 0xFF;
}

// Gives the atomic the particle atomic pipeline and its first triangle's
// material the particle material pipeline.
void rpParticlesUsePipelines(RpAtomic *atomic);

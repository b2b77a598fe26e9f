#pragma once
// The particle plugin (0x118): an atomic drawn as a fountain of particles.
// Each particle has a random start on a rectangular emitter, a random velocity
// inside a cone, a random start time, a constant acceleration, and a colour
// and size that change linearly over its life; positions are evaluated in
// closed form from a clock each time the atomic is drawn. The random numbers
// come from the random-number plugin, which must be attached too.
#include "RpClump.h"
#include "RpWorldPipelines.h"

#define rwID_PARTICLESPLUGIN 0x118

// The most particles one atomic holds: its instance data (a 20-byte header
// and 36 bytes a particle) must fit a 32-bit signed size.
#define rpPARTICLESMAXCOUNT ((0x7FFFFFFF - 20) / 36)

enum RpParticlesFlag : RwUInt32 {
    rpPARTICLESDIRTYSTART = 0x1, // the particles' start data must be regenerated
    rpPARTICLESDIRTYBOUND = 0x2, // the bounding sphere must be recomputed
};

// One particle atomic's parameters: 26 words, stored in this order.
typedef struct RpParticlesData {
    RwUInt32 numParticles;
    RwReal lifeTime;        // seconds of one particle's flight, the clock's period
    RwReal startTimeRange;  // start offsets are drawn from 0 up to this
    RwReal clock;           // seconds into the current period
    RwReal height;
    RwReal width;
    RwReal emitterWidth;    // along x
    RwReal emitterLength;   // along y
    RwReal speedMean;
    RwReal speedHalfRange;
    RwReal reserved;
    RwReal negEdge;         // minus the slow-down at the rim of the cone
    RwReal spread;          // emitter angle in degrees / 90
    RwReal growth;          // size factor at the end of a particle's life
    RwVector3 halfForce;
    RwReal startColor[4];   // red, green, blue, alpha, 0-255
    RwReal endColor[4];
    RwUInt32 flags;         // RpParticlesFlag
} RpParticlesData;

typedef struct RpParticle {
    RwVector3 startPosition;
    RwVector3 velocity;
    RwReal startTime;
    RwReal heightTerm;      // written on every draw
    RwReal widthTerm;
} RpParticle;

// A geometry's particles.
typedef struct RpParticlesBuffer {
    RpParticle *particles;
    RwUInt32 numParticles;
} RpParticlesBuffer;

// Attachment and life.
RwBool RpParticlesAtomicPluginAttach(void);
RpAtomic *RpParticlesAtomicCreate(RwInt32 numParticles, RpMaterial *material);
RpAtomic *RpParticlesAtomicRemoveData(RpAtomic *atomic);
RwBool RpParticlesAtomicHasData(const RpAtomic *atomic);
RwInt32 RpParticlesAtomicGetCount(const RpAtomic *atomic);
RpAtomic *RpParticlesAtomicSetMaterial(RpAtomic *atomic, RpMaterial *material);
RpMaterial *RpParticlesAtomicGetMaterial(const RpAtomic *atomic);
RpAtomic *RpParticlesAtomicCreateGeometryBuffer(RpAtomic *atomic, RwInt32 numParticles);

// Parameters: setters answer null for an atomic without particle data.
RpAtomic *RpParticlesAtomicSetEmitterSize(RpAtomic *atomic, RwReal width, RwReal length);
const RpAtomic *RpParticlesAtomicGetEmitterSize(const RpAtomic *atomic, RwReal *width, RwReal *length);
RpAtomic *RpParticlesAtomicSetEmitterAngle(RpAtomic *atomic, RwReal degrees);
RwReal RpParticlesAtomicGetEmitterAngle(const RpAtomic *atomic);
RpAtomic *RpParticlesAtomicSetParticleSize(RpAtomic *atomic, RwReal size, RwReal growth, RwReal aspect);
const RpAtomic *RpParticlesAtomicGetParticleSize(const RpAtomic *atomic, RwReal *size, RwReal *growth, RwReal *aspect);
RpAtomic *RpParticlesAtomicSetSpeed(RpAtomic *atomic, RwReal minimum, RwReal maximum, RwReal edge);
const RpAtomic *RpParticlesAtomicGetSpeed(const RpAtomic *atomic, RwReal *minimum, RwReal *maximum, RwReal *edge);
RpAtomic *RpParticlesAtomicSetLifeTime(RpAtomic *atomic, RwReal seconds);
RwReal RpParticlesAtomicGetLifeTime(const RpAtomic *atomic);
RpAtomic *RpParticlesAtomicSetForce(RpAtomic *atomic, const RwVector3 *force);
const RpAtomic *RpParticlesAtomicGetForce(const RpAtomic *atomic, RwVector3 *force);
RpAtomic *RpParticlesAtomicSetColors(RpAtomic *atomic, const RwRGBA *start, const RwRGBA *end);
const RpAtomic *RpParticlesAtomicGetColor(const RpAtomic *atomic, RwInt32 which, RwRGBA *color);

// Clock and bounds.
RpAtomic *RpParticlesAtomicAdvanceTime(RpAtomic *atomic, RwReal seconds);
RpAtomic *RpParticlesAtomicUpdateBoundingSphere(RpAtomic *atomic);
// New random starts, velocities and start times for every particle.
void RpParticlesGenerate(const RpParticlesData *data, RpParticle *particles, RwUInt32 numParticles);

// Pipelines and nodes.
RwBool RpParticlesPipelinesOpen(void);
void RpParticlesPipelinesClose(void);
RxPipeline *RpParticlesAtomicPipelineCreate(void);
RxPipeline *RpParticlesMaterialPipelineCreate(void);
RxNodeDefinition *RxNodeDefinitionGetParticleSystemInstance(void);
RxNodeDefinition *RxNodeDefinitionGetFountainParametric(void);
RxNodeDefinition *RxNodeDefinitionGetD3D8SubmitParticles(void);
RwBool RpParticlesSubmitNodeInit(RxNodeDefinition *node);
void RpParticlesSubmitNodeTerm(RxNodeDefinition *node);

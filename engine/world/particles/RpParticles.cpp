// Particle atomics: the plugin's attachment, the parameter record of each
// particle atomic with its operations and clock, the particle buffer of its
// geometry, copies and the atomic's stream data.
#include <cstring>

#include "ParticlesInternal.h"
#include "WorldInternal.h"

// Attaches particle data to atomics and geometries and offers the calls that create, tune, stream
// and time a fountain. The parameter record hangs on the atomic, while the array of particles
// hangs on its geometry, so the two are made, copied and freed by separate callbacks. The setters
// store values and raise dirty flags. The start data is drawn later, by the instance node at the
// next draw, and the bounding sphere is remade by the next RpParticlesAtomicAdvanceTime.
// RpParticlesAtomicPluginAttach has to succeed first, because every access to a record or buffer
// goes through the two offsets it fills.
RwInt32 gParticlesAtomicOffset = -1;
RwInt32 gParticlesGeometryOffset = -1;

namespace {

constexpr RwUInt32 kRecordWords = 26;
constexpr RwReal kReserved = 0.12345679f;
// Two consumers clear these separately: the instance node clears the start flag once it has drawn
// new start data, and RpParticlesAtomicAdvanceTime clears the bound flag.
constexpr RwUInt32 kDirty = rpPARTICLESDIRTYSTART | rpPARTICLESDIRTYBOUND;
static_assert(sizeof(RpParticlesData) == 4 * kRecordWords, "the record is 26 words");
static_assert(sizeof(RpParticle) == 36, "particles are 36 bytes");

// Takes 64 bits so that a negative signed count and a large unsigned one both keep their value in
// the comparison; a narrower parameter would turn one into the other.
bool CountFits(int64_t count) { return count >= 0 && count <= rpPARTICLESMAXCOUNT; }

// At 36 bytes a particle, the largest stored fountain asks for 65535 x 36 = 2359260 bytes.
constexpr RwUInt32 kMostStoredParticles = 0xFFFF;

// Everything but the count, the reserved word and the flags starts at zero. Both dirty flags are
// up, so the first draw generates start data and the first clock step computes the sphere.
RpParticlesData *NewRecord(RwUInt32 count)
{
    auto *data = (RpParticlesData *)RwMalloc(sizeof(RpParticlesData));
    if (data == nullptr) return nullptr;
    *data = RpParticlesData{};
    data->numParticles = count;
    data->reserved = kReserved;
    data->flags = kDirty;
    return data;
}

// Takes the slot by reference and nulls it, so a geometry never keeps a pointer to a freed buffer
// and a second call does nothing.
void FreeBuffer(RpParticlesBuffer *&buffer)
{
    if (buffer == nullptr) return;
    if (buffer->particles != nullptr) RwFree(buffer->particles);
    RwFree(buffer);
    buffer = nullptr;
}

// Makes the buffer and its array as two allocations, both owned by the buffer and released by
// FreeBuffer. The array's contents are left unset; RpParticlesGenerate writes the start data.
RpParticlesBuffer *NewBuffer(RwUInt32 count)
{
    auto *buffer = (RpParticlesBuffer *)RwMalloc(sizeof(RpParticlesBuffer));
    if (buffer == nullptr) return nullptr;
    // At least one record, so that an empty fountain still owns an array.
    buffer->particles = (RpParticle *)RwMalloc(sizeof(RpParticle) * (count > 0 ? count : 1));
    // The outer struct goes back too, so a failure leaves nothing allocated.
    if (buffer->particles == nullptr) {
        RwFree(buffer);
        return nullptr;
    }
    buffer->numParticles = count;
    return buffer;
}

// A null return reports the failed open. Either pipeline may have been made by then, so the close
// call runs first; it skips the one that is null.
void *EngineOpen(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    if (!RpParticlesPipelinesOpen()) {
        RpParticlesPipelinesClose();
        return nullptr;
    }
    return instance;
}

void *EngineClose(void *instance, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RpParticlesPipelinesClose();
    return instance;
}

// The slot must be null before anything reads it: a null record is what marks an atomic as not
// being a particle atomic.
void *AtomicConstruct(void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    rpParticlesData((RpAtomic *)object) = nullptr;
    return object;
}

// The record belongs to the atomic alone and goes with it. The particle buffer stays, since the
// geometry owns it.
void *AtomicDestruct(void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    RpParticlesAtomicRemoveData((RpAtomic *)object);
    return object;
}

// The copy gets its own record holding the source's parameters, flags and clock, so it carries on
// from the same moment.
void *AtomicCopy(void *dstObject, const void *srcObject, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    const RpParticlesData *src = rpParticlesData((const RpAtomic *)srcObject);
    if (src == nullptr) return nullptr;
    auto *dst = (RpAtomic *)dstObject;
    RpParticlesData *&record = rpParticlesData(dst);
    // A destination that already has a record keeps that allocation and is overwritten in place,
    // so nothing leaks.
    if (record == nullptr && (record = NewRecord(src->numParticles)) == nullptr) return nullptr;
    *record = *src;
    rpParticlesUsePipelines(dst);
    return dstObject;
}

void *GeometryConstruct(void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    rpParticlesBuffer((RpGeometry *)object) = nullptr;
    return object;
}

// Runs when the geometry itself goes, which may be after the atomic that asked for the buffer.
void *GeometryDestruct(void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    FreeBuffer(rpParticlesBuffer((RpGeometry *)object));
    return object;
}

// A copied geometry owns a buffer of its own, never the source's.
void *GeometryCopy(void *dstObject, const void *srcObject, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    const RpParticlesBuffer *src = rpParticlesBuffer((const RpGeometry *)srcObject);
    RpParticlesBuffer *&dst = rpParticlesBuffer((RpGeometry *)dstObject);
    // The destination's earlier buffer goes first. If the new one cannot be made, the slot is left
    // null and not dangling.
    FreeBuffer(dst);
    if (src == nullptr) return dstObject;
    dst = NewBuffer(src->numParticles);
    if (dst == nullptr) return nullptr;
    std::memcpy(dst->particles, src->particles, sizeof(RpParticle) * src->numParticles);
    return dstObject;
}

// Must agree with what StreamWrite puts out: a presence word, then with a record 26 more words, so
// 4 or 4 + 104 = 108 bytes.
RwInt32 StreamSize(const void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    return rpParticlesData((const RpAtomic *)object) != nullptr ? 4 + 4 * (RwInt32)kRecordWords : 4;
}

RwStream *StreamWrite(RwStream *stream, RwInt32 /*length*/, const void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    const RpParticlesData *data = rpParticlesData((const RpAtomic *)object);
    if (!rpWriteInt32(stream, data != nullptr ? 1 : 0)) return nullptr;
    if (data == nullptr) return stream;
    // The record goes out as its raw words, which ties the stream layout to the order of the
    // fields in RpParticlesData. Adding or moving a field changes the format, and the size asserts
    // above catch only a change in length.
    RwUInt32 words[kRecordWords];
    std::memcpy(words, data, sizeof words);
    return RwStreamWriteInt32(stream, (const RwInt32 *)words, sizeof words);
}

// Reads the presence word, then the record, then builds what the record needs. The particles
// themselves are not in the stream, only the parameters they are drawn from. The atomic must
// already have its geometry, since the buffer is stored there and the read fails without one.
RwStream *StreamRead(RwStream *stream, RwInt32 /*length*/, void *object, RwInt32 /*offset*/, RwInt32 /*size*/)
{
    auto *atomic = (RpAtomic *)object;
    RwInt32 present = 0;
    if (RwStreamReadInt32(stream, &present, 4) == nullptr) return nullptr;
    if (present == 0) return stream;
    RwUInt32 words[kRecordWords];
    // Read into a local array first, so a short stream or a refused count leaves an existing
    // record untouched.
    if (RwStreamReadInt32(stream, (RwInt32 *)words, sizeof words) == nullptr) return nullptr;
    // The count sizes the buffers made below, and nothing in the stream
    // backs it: a stored fountain is held to what an effect file can ask for
    // (a 16-bit count), so that a damaged record cannot ask for gigabytes.
    if (!CountFits(words[0]) || words[0] > kMostStoredParticles) {
        rpWorldReport(E_RW_READ);
        return nullptr;
    }
    RpParticlesData *&record = rpParticlesData(atomic);
    if (record == nullptr && (record = NewRecord(0)) == nullptr) return nullptr;
    std::memcpy(record, words, sizeof words);
    // The stored flags describe the atomic that was written. The buffer made here is still empty
    // of start data, so both flags are raised whatever the stream says.
    record->flags |= kDirty;
    // On failure the record is removed as well, so the atomic is not left claiming particles it
    // has no buffer for.
    if (RpParticlesAtomicCreateGeometryBuffer(atomic, (RwInt32)record->numParticles) == nullptr) {
        RpParticlesAtomicRemoveData(atomic);
        return nullptr;
    }
    rpParticlesUsePipelines(atomic);
    return stream;
}

// The record of an atomic whose parameters change; null without one.
RpParticlesData *Changing(RpAtomic *atomic, RwUInt32 dirty)
{
    RpParticlesData *data = atomic != nullptr ? rpParticlesData(atomic) : nullptr;
    if (data != nullptr) data->flags |= dirty;
    return data;
}

// The const counterpart of Changing: it accepts a null atomic and leaves the flags alone.
const RpParticlesData *Reading(const RpAtomic *atomic) { return atomic != nullptr ? rpParticlesData(atomic) : nullptr; }

}  // namespace

// A new or replaced material must pass through here, since the material carries the pipeline that
// moves and draws the particles. An atomic without geometry or triangles gets its atomic pipeline
// only.
void rpParticlesUsePipelines(RpAtomic *atomic)
{
    RpAtomicSetPipeline(atomic, gParticlesPipelines.atomicPipeline);
    if (RpMaterial *material = RpParticlesAtomicGetMaterial(atomic))
        RpMaterialSetPipeline(material, gParticlesPipelines.materialPipeline);
}

RwBool RpParticlesAtomicPluginAttach(void)
{
    const RwUInt32 id = rwID_PARTICLESPLUGIN;
    // Each atomic and each geometry is extended by one pointer; the data behind it is allocated
    // separately.
    const RwInt32 slot = (RwInt32)sizeof(void *);
    if (RwEngineRegisterPlugin(0, id, EngineOpen, EngineClose) < 0) return FALSE;
    gParticlesAtomicOffset = RpAtomicRegisterPlugin(slot, id, AtomicConstruct, AtomicDestruct, AtomicCopy);
    // The stream callbacks are registered under the same id as the atomic data, so that
    // registration has to come first. A negative result means failure.
    if (gParticlesAtomicOffset < 0 || RpAtomicRegisterPluginStream(id, StreamRead, StreamWrite, StreamSize) < 0)
        return FALSE;
    gParticlesGeometryOffset = RpGeometryRegisterPlugin(slot, id, GeometryConstruct, GeometryDestruct, GeometryCopy);
    return gParticlesGeometryOffset >= 0;
}

// Builds an atomic with its frame, and a geometry of one vertex and one triangle. The geometry is
// there to carry the material and the particle buffer; the particles are not its vertices. Returns
// null for a missing material or a count out of range.
RpAtomic *RpParticlesAtomicCreate(RwInt32 numParticles, RpMaterial *material)
{
    if (material == nullptr || !CountFits(numParticles)) return nullptr;
    RpAtomic *atomic = RpAtomicCreate();
    RwFrame *frame = RwFrameCreate();
    RpGeometry *geometry = RpGeometryCreate(1, 1, material->texture != nullptr ? 12 : 8);
    bool ok = atomic != nullptr && frame != nullptr && geometry != nullptr;
    // Stored in the atomic at once, so on a later failure destroying the atomic frees the record
    // through AtomicDestruct.
    if (ok) ok = (rpParticlesData(atomic) = NewRecord((RwUInt32)numParticles)) != nullptr;
    if (ok) {
        RpGeometryLock(geometry, rpGEOMETRYLOCKPOLYGONS | rpGEOMETRYLOCKVERTICES);
        geometry->morphTarget[0].verts[0] = RwVector3{0, 0, 0};
        // All three corners are vertex 0, so the triangle covers no area. It gives the geometry a
        // mesh, from which the instance node takes the material.
        RpGeometryTriangleSetVertexIndices(geometry, &geometry->triangles[0], 0, 0, 0);
        ok = RpGeometryTriangleSetMaterial(geometry, &geometry->triangles[0], material) != nullptr &&
             RpGeometryUnlock(geometry) != nullptr;
    }
    if (ok) {
        RpAtomicSetGeometry(atomic, geometry, 0);
        RpAtomicSetFrame(atomic, frame);
        ok = RpAtomicSetPipeline(atomic, gParticlesPipelines.atomicPipeline) != nullptr &&
             RpMaterialSetPipeline(material, gParticlesPipelines.materialPipeline) != nullptr &&
             RpParticlesAtomicCreateGeometryBuffer(atomic, numParticles) != nullptr;
    }
    // The atomic holds its own reference to the geometry; a failed creation
    // gives back everything it made.
    if (geometry != nullptr) RpGeometryDestroy(geometry);
    if (ok) return atomic;
    if (atomic != nullptr) RpAtomicDestroy(atomic);
    // The frame is released separately from the atomic.
    if (frame != nullptr) RwFrameDestroy(frame);
    return nullptr;
}

// Needs a valid atomic, though one without a record is fine. Afterwards the getters and setters
// treat it as an atomic without particles.
RpAtomic *RpParticlesAtomicRemoveData(RpAtomic *atomic)
{
    RpParticlesData *&data = rpParticlesData(atomic);
    if (data != nullptr) RwFree(data);
    data = nullptr;
    return atomic;
}

RwBool RpParticlesAtomicHasData(const RpAtomic *atomic) { return Reading(atomic) != nullptr ? TRUE : FALSE; }

RwInt32 RpParticlesAtomicGetCount(const RpAtomic *atomic)
{
    const RpParticlesData *data = Reading(atomic);
    return data != nullptr ? (RwInt32)data->numParticles : 0;
}

// Gives the material to every triangle under a polygon lock. After a failure the remaining
// triangles are skipped, so those before it may already have the new material.
RpAtomic *RpParticlesAtomicSetMaterial(RpAtomic *atomic, RpMaterial *material)
{
    RpGeometry *geometry = atomic->geometry;
    if (geometry == nullptr || RpGeometryLock(geometry, rpGEOMETRYLOCKPOLYGONS) == nullptr) return nullptr;
    bool ok = true;
    for (RwInt32 t = 0; t < geometry->numTriangles; ++t)
        ok = ok && RpGeometryTriangleSetMaterial(geometry, &geometry->triangles[t], material) != nullptr;
    // Unlock stands first in the condition so that it runs even when a triangle failed; the
    // geometry must not stay locked.
    if (RpGeometryUnlock(geometry) == nullptr || !ok) return nullptr;
    rpParticlesUsePipelines(atomic);
    return atomic;
}

RpMaterial *RpParticlesAtomicGetMaterial(const RpAtomic *atomic)
{
    const RpGeometry *geometry = atomic->geometry;
    if (geometry == nullptr || geometry->numTriangles < 1) return nullptr;
    return RpGeometryTriangleGetMaterial(geometry, &geometry->triangles[0]);
}

// Replaces the geometry's buffer with one for the given count. The new buffer is made before the
// old one is freed, so running out of memory keeps the old one. The record's own count is not
// changed here; drawing uses the smaller of the two.
RpAtomic *RpParticlesAtomicCreateGeometryBuffer(RpAtomic *atomic, RwInt32 numParticles)
{
    if (atomic->geometry == nullptr || !CountFits(numParticles)) return nullptr;
    RpParticlesBuffer *buffer = NewBuffer((RwUInt32)numParticles);
    if (buffer == nullptr) return nullptr;
    // A geometry shared by several particle atomics keeps the latest buffer only.
    RpParticlesBuffer *&slot = rpParticlesBuffer(atomic->geometry);
    FreeBuffer(slot);
    slot = buffer;
    return atomic;
}

// ---------------------------------------------------------------------------
// Parameters

RpAtomic *RpParticlesAtomicSetEmitterSize(RpAtomic *atomic, RwReal width, RwReal length)
{
    // Raising the start flag has a visible effect: at the next draw all particles get new random
    // start data, not just adjusted values.
    RpParticlesData *d = Changing(atomic, kDirty);
    if (d == nullptr) return nullptr;
    d->emitterWidth = width;
    d->emitterLength = length;
    return atomic;
}

const RpAtomic *RpParticlesAtomicGetEmitterSize(const RpAtomic *atomic, RwReal *width, RwReal *length)
{
    const RpParticlesData *d = Reading(atomic);
    if (d == nullptr) return nullptr;
    *width = d->emitterWidth;
    *length = d->emitterLength;
    return atomic;
}

RpAtomic *RpParticlesAtomicSetEmitterAngle(RpAtomic *atomic, RwReal degrees)
{
    RpParticlesData *d = Changing(atomic, kDirty);
    if (d == nullptr) return nullptr;
    // Degrees to radians, then times 2/pi, which comes to degrees / 90: 45 degrees is stored as
    // 0.5 and 90 as 1. The getter multiplies by 90 to undo it.
    d->spread = degrees * 0.017453292f * 0.63661975f;
    return atomic;
}

RwReal RpParticlesAtomicGetEmitterAngle(const RpAtomic *atomic)
{
    const RpParticlesData *d = Reading(atomic);
    return d != nullptr ? d->spread * 90.0f : 0.0f;
}

RpAtomic *RpParticlesAtomicSetParticleSize(RpAtomic *atomic, RwReal size, RwReal growth, RwReal aspect)
{
    RpParticlesData *d = Changing(atomic, kDirty);
    if (d == nullptr) return nullptr;
    d->height = size;
    d->growth = growth;
    // Width is kept as an absolute size and not as a ratio: size 2 with aspect 0.5 stores height 2
    // and width 1.
    d->width = aspect * size;
    return atomic;
}

const RpAtomic *RpParticlesAtomicGetParticleSize(const RpAtomic *atomic, RwReal *size, RwReal *growth, RwReal *aspect)
{
    const RpParticlesData *d = Reading(atomic);
    if (d == nullptr) return nullptr;
    *size = d->height;
    *growth = d->growth;
    *aspect = d->width / d->height;
    return atomic;
}

RpAtomic *RpParticlesAtomicSetSpeed(RpAtomic *atomic, RwReal minimum, RwReal maximum, RwReal edge)
{
    RpParticlesData *d = Changing(atomic, kDirty);
    if (d == nullptr) return nullptr;
    // A minimum of 2 and a maximum of 6 are stored as mean 4 and half range 2, from which the
    // getter rebuilds 4 - 2 and 4 + 2.
    d->speedMean = (minimum + maximum) * 0.5f;
    d->speedHalfRange = maximum - d->speedMean;
    // Kept negated because the motion uses it as 1 + negEdge x e: an edge of 0.25 leaves the
    // outermost particles three quarters of their speed.
    d->negEdge = -edge;
    return atomic;
}

const RpAtomic *RpParticlesAtomicGetSpeed(const RpAtomic *atomic, RwReal *minimum, RwReal *maximum, RwReal *edge)
{
    const RpParticlesData *d = Reading(atomic);
    if (d == nullptr) return nullptr;
    *minimum = d->speedMean - d->speedHalfRange;
    *maximum = d->speedHalfRange + d->speedMean;
    *edge = -d->negEdge;
    return atomic;
}

RpAtomic *RpParticlesAtomicSetLifeTime(RpAtomic *atomic, RwReal seconds)
{
    RpParticlesData *d = Changing(atomic, kDirty);
    if (d == nullptr) return nullptr;
    d->lifeTime = seconds;
    // Start times spread over one whole life, so the particles are at every stage of it at once.
    // The fountain node also relies on this when it wraps a particle's time with a single
    // subtraction.
    d->startTimeRange = seconds * 1.0f;
    return atomic;
}

RwReal RpParticlesAtomicGetLifeTime(const RpAtomic *atomic)
{
    const RpParticlesData *d = Reading(atomic);
    return d != nullptr ? d->lifeTime : 0.0f;
}

RpAtomic *RpParticlesAtomicSetForce(RpAtomic *atomic, const RwVector3 *force)
{
    RpParticlesData *d = Changing(atomic, kDirty);
    if (d == nullptr) return nullptr;
    // Half the force is stored so the motion can use it directly as the factor of time squared:
    // -10 is kept as -5, which moves a particle by -20 after 2 seconds.
    d->halfForce = RwVector3{force->x * 0.5f, force->y * 0.5f, force->z * 0.5f};
    return atomic;
}

const RpAtomic *RpParticlesAtomicGetForce(const RpAtomic *atomic, RwVector3 *force)
{
    const RpParticlesData *d = Reading(atomic);
    if (d == nullptr) return nullptr;
    *force = RwVector3{d->halfForce.x * 2.0f, d->halfForce.y * 2.0f, d->halfForce.z * 2.0f};
    return atomic;
}

RpAtomic *RpParticlesAtomicSetColors(RpAtomic *atomic, const RwRGBA *start, const RwRGBA *end)
{
    // Colours change no particle's path: the bounds stay.
    RpParticlesData *d = Changing(atomic, rpPARTICLESDIRTYSTART);
    if (d == nullptr) return nullptr;
    const RwRGBA *from[2] = {start, end};
    RwReal *to[2] = {d->startColor, d->endColor};
    for (int k = 0; k < 2; ++k) {
        to[k][0] = from[k]->red * 1.0f;
        to[k][1] = from[k]->green * 1.0f;
        to[k][2] = from[k]->blue * 1.0f;
        to[k][3] = from[k]->alpha * 1.0f;
    }
    return atomic;
}

const RpAtomic *RpParticlesAtomicGetColor(const RpAtomic *atomic, RwInt32 which, RwRGBA *color)
{
    const RpParticlesData *d = Reading(atomic);
    if (d == nullptr) return nullptr;
    // Zero selects the start colour, any other value the end colour. The 0.5 added below rounds to
    // the nearest step before truncation.
    const RwReal *c = which == 0 ? d->startColor : d->endColor;
    *color = RwRGBA{(RwUInt8)rpParticlesByte(c[0] + 0.5f), (RwUInt8)rpParticlesByte(c[1] + 0.5f),
                    (RwUInt8)rpParticlesByte(c[2] + 0.5f), (RwUInt8)rpParticlesByte(c[3] + 0.5f)};
    return atomic;
}

// ---------------------------------------------------------------------------
// Clock

RpAtomic *RpParticlesAtomicAdvanceTime(RpAtomic *atomic, RwReal seconds)
{
    RpParticlesData *d = atomic != nullptr ? rpParticlesData(atomic) : nullptr;
    if (d == nullptr) return nullptr;
    if (d->flags & rpPARTICLESDIRTYBOUND) {
        RpParticlesAtomicUpdateBoundingSphere(atomic);
        d->flags &= ~(RwUInt32)rpPARTICLESDIRTYBOUND;
    }
    // Zero, negative and NaN steps leave the clock alone, so it never runs backwards, but the
    // sphere update above still happens.
    if (seconds > 0.0f) d->clock += seconds;
    if (d->lifeTime > 0.0f && d->clock > d->lifeTime) {
        // Wrapped by remainder, so that a tiny life time cannot stall the
        // caller; a clock on a whole period stays at its end, as repeated
        // subtraction leaves it.
        const RwReal wrapped = std::fmod(d->clock, d->lifeTime);
        // With a life of 2, a clock of 5 becomes 1 and a clock of 4 becomes 2, not 0. An infinite
        // clock has a NaN remainder, fails the comparison and also lands on the life time.
        d->clock = wrapped > 0.0f ? wrapped : d->lifeTime;
    }
    return atomic;
}

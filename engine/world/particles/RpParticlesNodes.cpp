// The particle pipelines: the atomic pipeline instances a particle atomic
// into a packet whose vertices are its particles and scatters it to its
// material's pipeline, which evaluates every particle for the clock and draws
// each as a camera-facing quad from one shared dynamic vertex buffer.
#include <cstring>

#include "ParticlesInternal.h"
#include "RwCamera.h"
#include "RwD3D8.h"
#include "RwD3D8Draw.h"
#include "RwD3D8RenderState.h"
#include "RwD3D8Transform.h"
#include "RwIm3D.h"

// Runs a particle atomic through two pipelines. The instance node checks the atomic, refreshes
// stale data and sends a packet of three clusters through the scatter node. In the material
// pipeline the fountain node then writes positions and colours into that packet and the size terms
// into the geometry's particle buffer, and the submit node reads both to build quads. The nodes
// therefore have to run in this order for the same atomic. The submit node's device buffers and
// its write position in them are shared by all particle atomics and live from its init to its
// term.
RpParticlesPipelines gParticlesPipelines = {};

namespace {

constexpr RwUInt16 kRecordStride = 36;
// Where the packed colour sits in a 36-byte vertex record; the position takes the first 12 bytes.
// The fountain node writes at these offsets and WriteQuads reads from them.
constexpr RwUInt32 kColourOffset = 24;
// Also the capacity of the shared buffers: 2500 quads need 10000 vertices and 15000 indices, and
// the highest index, 9999, fits in 16 bits.
constexpr RwUInt32 kBatch = 2500;            // quads a draw
constexpr RwUInt32 kIndices = 6 * kBatch;
constexpr RwUInt32 kVertices = 4 * kBatch;
constexpr RwUInt32 kQuadFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr RwUInt32 kStreamFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Position 12 bytes, colour 4 and corner coordinates 8 make 24 in one stream. With two streams the
// coordinates move to the second, leaving 16 and 8.
constexpr RwUInt32 kQuadStride = 24, kStreamStride = 16, kTexCoordStride = 8;

// The instance data after its resource entry header.
struct InstanceHeader {
    // The mesh's serial number when the data was made; a different one means the data is stale.
    RwUInt32 serialNum;
    RwUInt32 numParticles;
    RwUInt32 stride;
    // Points just past this header into the same resource entry, so it is never freed by itself.
    RxObjSpace3DVertex *vertices;
    RpMaterial *material;
};

// What the submit node's definition init makes and its term gives back.
struct SubmitStatics {
    IDirect3DIndexBuffer8 *indices;
    RwUInt32 vertexShader; // with more than one vertex stream only
    IDirect3DVertexBuffer8 *vertices;
    IDirect3DVertexBuffer8 *texCoords;
    // The first unused vertex in the dynamic buffer. It moves in steps of 4, which keeps it
    // aligned with the repeating corner coordinates of the second stream.
    RwUInt32 nextFree;
};
SubmitStatics gSubmit = {};

// Position, colour in stream 0; corner coordinates in stream 1.
constexpr RwUInt32 kDeclaration[] = {
    0x20000000u,          // stream 0
    0x40020000u,          // register 0: 3 floats
    0x40040005u,          // register 5: a Direct3D colour
    0x20000001u,          // stream 1
    0x40010007u,          // register 7: 2 floats
    0xFFFFFFFFu,
};

// Marks instance data as this pipeline's.
void ParticlesInstanceDataDestroy(RwResEntry *) {}

RwVector3 Add(const RwVector3 &a, const RwVector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RwVector3 Sub(const RwVector3 &a, const RwVector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwVector3 Scale(const RwVector3 &a, RwReal s) { return {a.x * s, a.y * s, a.z * s}; }

// The particles an atomic can draw: as many as both its record and its
// geometry's buffer hold.
RwUInt32 Drawable(const RpAtomic *atomic, RpParticlesData **data, RpParticlesBuffer **buffer)
{
    *data = rpParticlesData(atomic);
    *buffer = atomic->geometry != nullptr ? rpParticlesBuffer(atomic->geometry) : nullptr;
    if (*data == nullptr || *buffer == nullptr) return 0;
    return (*data)->numParticles < (*buffer)->numParticles ? (*data)->numParticles : (*buffer)->numParticles;
}

// Limited to the smaller count, since a geometry from RpParticlesAtomicCreate has one vertex
// however many particles there are.
void CopyPositions(const RpGeometry *geometry, InstanceHeader *header)
{
    const RwUInt32 n = (RwUInt32)geometry->numVertices < header->numParticles ? (RwUInt32)geometry->numVertices
                                                                             : header->numParticles;
    for (RwUInt32 i = 0; i < n; ++i) header->vertices[i].objVertex = geometry->morphTarget[0].verts[i];
}

// The atomic's instance data, made anew when missing or stale.
InstanceHeader *Instance(RpAtomic *atomic, RwUInt32 count, RpMaterial *material)
{
    RpGeometry *g = atomic->geometry;
    RwResEntry *&entry = atomic->repEntry;
    // The destroy callback serves as a type tag: an entry made by another pipeline has another
    // layout and must not be read as an InstanceHeader.
    if (entry != nullptr && entry->destroyNotify == ParticlesInstanceDataDestroy) {
        auto *header = (InstanceHeader *)RwResEntryGetData(entry);
        if (header->serialNum == g->mesh->serialNum && header->numParticles == count) {
            // Marks the entry as in use, so the resource arena does not reclaim it while this
            // frame needs it.
            RwResourcesUseEntry(entry);
            if (g->lockedSinceLastInst == rpGEOMETRYLOCKVERTICES || g->lockedSinceLastInst == rpGEOMETRYLOCKPRELIGHT)
                CopyPositions(g, header);
            header->material = material;
            return header;
        }
    }
    if (entry != nullptr) RwResourcesFreeEntry(entry);
    // Computed in size_t and then checked, because the allocator takes a signed 32-bit size.
    const size_t size = sizeof(InstanceHeader) + (size_t)count * kRecordStride;
    if (size > INT32_MAX ||
        RwResourcesAllocateEntry(atomic, &entry, (RwInt32)size, TRUE, ParticlesInstanceDataDestroy) == nullptr)
        return nullptr;
    auto *header = (InstanceHeader *)RwResEntryGetData(entry);
    header->serialNum = g->mesh->serialNum;
    header->numParticles = count;
    header->stride = kRecordStride;
    header->vertices = (RxObjSpace3DVertex *)(void *)(header + 1);
    header->material = material;
    // The fountain node fills 16 of each record's 36 bytes; clearing gives the rest a defined
    // value.
    std::memset(header->vertices, 0, (size_t)count * kRecordStride);
    CopyPositions(g, header);
    return header;
}

// Turns the atomic into a packet and runs the rest of the pipeline on it. It returns TRUE even
// when there is nothing to draw, so an atomic without data or meshes is skipped and not reported
// as a failed render.
RwBool ParticleSystemInstanceNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    auto *atomic = (RpAtomic *)params->data;
    RpParticlesData *data;
    RpParticlesBuffer *buffer;
    const RwUInt32 count = Drawable(atomic, &data, &buffer);
    RpGeometry *g = atomic->geometry;
    // The buffer test has to come before the mesh tests: a non-null buffer proves that the atomic
    // has a geometry to look into.
    if (data == nullptr || buffer == nullptr || g->mesh == nullptr || g->mesh->numMeshes == 0) return TRUE;
    RpMaterial *material = RpMeshHeaderGetMeshes(g->mesh)[0].material;
    if (material == nullptr) return TRUE;
    InstanceHeader *header = Instance(atomic, count, material);
    // Cleared only after Instance has used it to decide whether positions need copying again.
    g->lockedSinceLastInst = 0;
    if (header == nullptr) return TRUE;
    // Done after the instance data exists, so when that could not be made the flag stays up for
    // the next draw.
    if (data->flags & rpPARTICLESDIRTYSTART) {
        data->flags &= ~(RwUInt32)rpPARTICLESDIRTYSTART;
        RpParticlesGenerate(data, buffer->particles, count);
    }

    RxPacket *packet = RxPacketCreate(self);
    RxCluster *vertices = RxPacketOpenClusterForWrite(packet, 0, self);
    RxCluster *meshCluster = RxPacketOpenClusterForWrite(packet, 1, self);
    RxCluster *renderCluster = RxPacketOpenClusterForWrite(packet, 2, self);
    if (vertices == nullptr || meshCluster == nullptr || renderCluster == nullptr ||
        RxClusterInitializeData(meshCluster, 1, sizeof(RxMeshState)) == nullptr ||
        RxClusterInitializeData(renderCluster, 1, sizeof(RxRenderStateVector)) == nullptr) {
        RxPacketDestroy(packet);
        return TRUE;
    }
    // The cluster refers to the instance data instead of holding its own allocation, so that entry
    // has to outlive the packet.
    RxClusterSetExternalData(vertices, header->vertices, kRecordStride, count);

    auto *state = (RxMeshState *)meshCluster->data;
    std::memset(state, 0, sizeof *state);
    state->flags = g->object.flags & 0xFF;
    state->sourceObject = material;
    state->primType = rwPRIMTYPETRILIST;
    // One vertex a particle at this stage; the submit node turns each into four.
    state->numVertices = count;
    RwFrame *frame = RpAtomicGetFrame(atomic);
    if (frame != nullptr) state->obj2World = *RwFrameGetWorldMatrix(frame);
    else RwMatrixSetIdentity(&state->obj2World);
    // Starts from the world matrix and appends the camera's view matrix, so a current camera is
    // needed here.
    state->obj2Cam = state->obj2World;
    RwMatrixTransform(&state->obj2Cam, &RWSRCGLOBAL(curCamera)->viewMatrix, rwCOMBINEPOSTCONCAT);
    state->surfaceProperties = material->surfaceProps;
    state->texture = material->texture;
    state->matCol = material->color;
    state->pipeline = material->pipeline;
    meshCluster->numUsed = 1;

    auto *rs = (RxRenderStateVector *)renderCluster->data;
    *rs = RxPipelineModuleGetData()->defaultRenderStateVector;
    // Only these fields are replaced; without a texture the default render state goes out
    // unchanged.
    if (const RwTexture *t = material->texture) {
        rs->textureRaster = t->raster;
        rs->addressModeU = (RwTextureAddressMode)t->addressingU;
        rs->addressModeV = (RwTextureAddressMode)t->addressingV;
        rs->filterMode = (RwTextureFilterMode)t->filterMode;
    }
    renderCluster->numUsed = 1;

    // Particles test depth but leave it as they found it.
    RwInt32 zWrite = 0;
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, (void *)0);
    // Runs the scatter node and the material pipeline before returning, so the depth write state
    // put back below does not affect the particles.
    RxPacketDispatchAndRun(self, params, 1);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, (void *)(intptr_t)zWrite);
    return TRUE;
}

// Evaluates each particle for the current clock directly from its start data. Nothing accumulates
// between frames, so skipped frames or a large time step cause no drift.
RwBool FountainParametricNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    if (packet == nullptr) return FALSE;
    RxCluster *vertices = RxPacketOpenClusterForWrite(packet, 0, self);
    RxCluster *meshCluster = RxPacketGetNodeCluster(packet, 1);
    RxCluster *renderCluster = RxPacketOpenClusterForWrite(packet, 2, self);
    // The stride must leave room for the 4 colour bytes at offset 24, so anything under 28 is
    // refused.
    if (vertices == nullptr || meshCluster == nullptr || renderCluster == nullptr || vertices->numUsed == 0 ||
        meshCluster->numUsed == 0 || renderCluster->numUsed == 0 || vertices->stride < kColourOffset + 4)
        return FALSE;
    auto *atomic = (RpAtomic *)params->data;
    RpParticlesData *d;
    RpParticlesBuffer *buffer;
    RwUInt32 n = Drawable(atomic, &d, &buffer);
    if (n > vertices->numUsed) n = vertices->numUsed;
    ((RxMeshState *)meshCluster->data)->flags |= rxGEOMETRY_PRELIT;
    ((RxRenderStateVector *)renderCluster->data)->flags |= rxRENDERSTATEFLAG_VERTEXALPHA;
    // Without a usable life time, t and a stay 0: the particles stand at their start with the
    // start colour and no growth.
    const bool moving = d != nullptr && rpParticlesLifeUsable(d->lifeTime);
    auto *record = (RwUInt8 *)vertices->data;
    for (RwUInt32 i = 0; i < n; ++i, record += vertices->stride) {
        RpParticle &p = buffer->particles[i];
        RwReal t = 0.0f, a = 0.0f;
        if (moving) {
            t = p.startTime + d->clock;
            // With a life of 2, a clock of 1.5 and a start time of 1, t is 2.5 and wraps to 0.5,
            // making a 0.25. One subtraction is enough while clock and start time each stay within
            // one life.
            if (t > d->lifeTime) t -= d->lifeTime;
            a = (1.0f / d->lifeTime) * t;
        }
        RwUInt32 c[4];
        // Blends and truncates: from 255 to 0 at a = 0.25 gives 191.25, stored as 191.
        for (int k = 0; k < 4; ++k) c[k] = rpParticlesByte(d->startColor[k] * (1.0f - a) + d->endColor[k] * a);
        // Direct3D packs a colour as alpha, red, green, blue from the top byte down, while the
        // record's order is red, green, blue, alpha.
        const RwUInt32 colour = c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
        std::memcpy(record + kColourOffset, &colour, 4);
        // The size factor runs from 1 to growth over the life and is then halved: growth 3 at a =
        // 0.5 gives 2 x 0.5 = 1.
        const RwReal g = (a * (d->growth - 1.0f) + 1.0f) * 0.5f;
        p.heightTerm = d->height * g;
        p.widthTerm = g * d->width;
        // Start + velocity x t + half force x t squared. The bounding sphere samples the same
        // motion, so a change here needs one in RpParticlesAtomicUpdateBoundingSphere.
        const RwVector3 position = Add(Add(p.startPosition, Scale(p.velocity, t)), Scale(d->halfForce, t * t));
        std::memcpy(record, &position, 12);
    }
    return RxPacketDispatchAndRun(self, params, 0);
}

// Writes n quads of vertex records from `first` into `out`, each vertex
// `stride` bytes: position, colour, and with texture coordinates when asked.
void WriteQuads(RwUInt8 *out, RwUInt32 stride, bool texCoords, const RwUInt8 *records, RwUInt32 recordStride,
                const RpParticle *particles, RwUInt32 n, const RwVector3 &right, const RwVector3 &up)
{
    // Listed in the order of the corners below. The second vertex stream is filled from an equal
    // table in RpParticlesSubmitNodeInit, and the two must agree.
    static constexpr RwReal kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (RwUInt32 i = 0; i < n; ++i, records += recordStride) {
        RwVector3 p;
        RwUInt32 colour;
        std::memcpy(&p, records, 12);
        std::memcpy(&colour, records + kColourOffset, 4);
        const RwVector3 w = Scale(right, particles[i].widthTerm), h = Scale(up, particles[i].heightTerm);
        // The corners go round the quad: +w+h, +w-h, -w-h, -w+h. The index pattern 0 1 2, 2 3 0
        // depends on this order.
        const RwVector3 corners[4] = {Add(p, Add(w, h)), Add(p, Sub(w, h)), Sub(p, Add(w, h)), Sub(p, Sub(w, h))};
        for (int k = 0; k < 4; ++k, out += stride) {
            std::memcpy(out, &corners[k], 12);
            std::memcpy(out + 12, &colour, 4);
            if (texCoords) std::memcpy(out + 16, kCorner[k], 8);
        }
    }
}

// Takes a camera axis into the particles' space and gives it length 0.5. Normalizing removes the
// scale the inverse matrix brings in, so a scaled frame enlarges the quads along with the
// distances between them.
RwVector3 HalfAxis(const RwVector3 &worldAxis, const RwMatrix &worldToObject)
{
    RwVector3 v;
    RwVector3TransformVectors(&v, &worldAxis, 1, &worldToObject);
    RwVector3Normalize(&v, &v);
    return Scale(v, 0.5f);
}

// Sets the render state, then fills and draws the shared vertex buffer in batches. Where it cannot
// draw, for example because the device buffers were not made, it passes the packet on.
RwBool D3D8SubmitParticlesNode(RxPipelineNode *self, const RxExecutionParams *params)
{
    RxPacket *packet = RxPacketFetch(self);
    if (packet == nullptr) return TRUE;
    RxCluster *vertices = RxPacketGetNodeCluster(packet, 0);
    RxCluster *meshCluster = RxPacketGetNodeCluster(packet, 1);
    RxCluster *renderCluster = RxPacketGetNodeCluster(packet, 2);
    auto *atomic = (RpAtomic *)params->data;
    RpParticlesData *d;
    RpParticlesBuffer *buffer;
    const RwUInt32 drawable = Drawable(atomic, &d, &buffer);
    // The coordinate buffer is needed only with the two-stream shader; otherwise the coordinates
    // are written beside each vertex.
    if (vertices == nullptr || meshCluster == nullptr || meshCluster->numUsed == 0 || gSubmit.indices == nullptr ||
        gSubmit.vertices == nullptr || (gSubmit.vertexShader != 0 && gSubmit.texCoords == nullptr))
        return RxPacketDispatchAndRun(self, params, 0);
    const auto *mesh = (const RxMeshState *)meshCluster->data;
    // The render state cluster is optional for this node, so the module's default stands in when
    // it is missing or empty.
    const RxRenderStateVector *rs = renderCluster != nullptr && renderCluster->numUsed > 0
                                        ? (const RxRenderStateVector *)renderCluster->data
                                        : &RxPipelineModuleGetData()->defaultRenderStateVector;

    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, rs->textureRaster);
    if (rs->textureRaster != nullptr) {
        RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, (void *)(intptr_t)rs->filterMode);
        if (rs->addressModeU == rs->addressModeV) {
            RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, (void *)(intptr_t)rs->addressModeU);
        } else {
            RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSU, (void *)(intptr_t)rs->addressModeU);
            RwRenderStateSet(rwRENDERSTATETEXTUREADDRESSV, (void *)(intptr_t)rs->addressModeV);
        }
    }
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE,
                     (void *)(intptr_t)((rs->flags & rxRENDERSTATEFLAG_VERTEXALPHA) ? 1 : 0));
    // Remembered here and restored after the loop, because the code below changes them directly on
    // the device.
    RwUInt32 lighting = 0, cull = 0, shade = 0;
    RwD3D8GetRenderState(D3DRS_LIGHTING, &lighting);
    RwD3D8GetRenderState(D3DRS_CULLMODE, &cull);
    RwD3D8GetRenderState(D3DRS_SHADEMODE, &shade);
    RwD3D8SetRenderState(D3DRS_LIGHTING, 0);
    // The quads are built to face the camera, and a mirroring frame would reverse their winding,
    // so neither side is culled.
    RwD3D8SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The four corners of a quad share one colour, so there is nothing to interpolate.
    RwD3D8SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    // Clipping is skipped when the whole sphere lies in view, which is right only while that
    // sphere holds every particle.
    RwD3D8SetRenderState(D3DRS_CLIPPING,
                         RwD3D8CameraIsSphereFullyInsideFrustum(camera, RpAtomicGetWorldBoundingSphere(atomic)) ? 0 : 1);
    RwD3D8SetTransformWorld(&mesh->obj2World);

    // Half the camera's up and right axes in the particles' own space.
    RwMatrix worldToObject;
    RwMatrixInvert(&worldToObject, &mesh->obj2World);
    const RwMatrix *view = RwFrameGetWorldMatrix(RwCameraGetFrame(camera));
    const RwVector3 up = HalfAxis(view->up, worldToObject), right = HalfAxis(view->right, worldToObject);

    const bool shader = gSubmit.vertexShader != 0;
    const RwUInt32 stride = shader ? kStreamStride : kQuadStride;
    // The smallest of three counts, so neither the vertex records nor the particle array is read
    // past its end. It is 0 when there is no buffer, and the null particles pointer is then never
    // followed.
    RwUInt32 remaining = mesh->numVertices;
    if (remaining > vertices->numUsed) remaining = vertices->numUsed;
    if (remaining > drawable) remaining = drawable;
    const RwUInt8 *records = (const RwUInt8 *)vertices->data;
    const RpParticle *particles = buffer != nullptr ? buffer->particles : nullptr;
    while (remaining > 0) {
        // 6000 particles are drawn as 2500, 2500 and 1000.
        const RwUInt32 n = remaining < kBatch ? remaining : kBatch;
        if (shader) {
            RwD3D8SetVertexShader(gSubmit.vertexShader);
            RwD3D8SetStreamSource(0, gSubmit.vertices, kStreamStride);
            RwD3D8SetStreamSource(1, gSubmit.texCoords, kTexCoordStride);
        } else {
            RwD3D8SetVertexShader(kQuadFormat);
            RwD3D8SetStreamSource(0, gSubmit.vertices, kQuadStride);
        }
        // Promises Direct3D not to touch vertices that earlier draws may still be reading, so the
        // lock need not wait for them.
        DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
        // True when the batch would end past vertex 10000. From 8000, 500 quads still fit exactly
        // and 501 do not; writing then starts over at 0 with a discard, which hands out fresh
        // memory while pending draws keep the old.
        if (gSubmit.nextFree + 4 * n >= kVertices + 1) {
            gSubmit.nextFree = 0;
            flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        }
        BYTE *out = nullptr;
        // Leaves only the loop when the lock fails, so the saved states are still restored.
        if (FAILED(gSubmit.vertices->Lock(gSubmit.nextFree * stride, n * 4 * stride, &out, flags))) break;
        WriteQuads(out, stride, !shader, records, vertices->stride, particles, n, right, up);
        gSubmit.vertices->Unlock();
        // The base vertex shifts the indices to this batch, so one index list starting at 0 serves
        // every position in the buffer.
        RwD3D8SetIndices(gSubmit.indices, gSubmit.nextFree);
        RwD3D8DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * n, 0, 6 * n);
        records += (size_t)n * vertices->stride;
        particles += n;
        remaining -= n;
        gSubmit.nextFree += 4 * n;
    }
    // Unbinds the second stream so that it is not left set for later draws.
    if (shader) RwD3D8SetStreamSource(1, nullptr, 0);
    RwD3D8SetRenderState(D3DRS_LIGHTING, lighting);
    RwD3D8SetRenderState(D3DRS_CULLMODE, cull);
    RwD3D8SetRenderState(D3DRS_SHADEMODE, shade);
    return RxPacketDispatchAndRun(self, params, 0);
}

constexpr auto V = rxCLVALID_VALID;
constexpr auto P = rxCLVALID_NOCHANGE;
constexpr auto N = rxCLREQ_DONTWANT;
constexpr auto R = rxCLREQ_REQUIRED;
constexpr auto O = rxCLREQ_OPTIONAL;

// The order fixes the numbers used to open clusters in the nodes: 0 vertices, 1 mesh state, 2
// render state. The requirement and output tables below follow it too.
RxClusterRef gClusters[] = {{&RxClObjSpace3DVertices, 0, 0}, {&RxClMeshState, 0, 0}, {&RxClRenderState, 0, 0}};

// As the first node of its pipeline, the instance node expects no clusters and creates all three.
RxClusterRequirement gInstanceReqs[] = {N, N, N};
RxClusterOutputState gInstanceOutStates[] = {V, V, V};
RxNodeOutput gInstanceOuts[] = {{"ParticleSystemInstanceOutWithPSData", gInstanceOutStates, P},
                                {"ParticleSystemInstanceOutWithoutPSData", gInstanceOutStates, P}};
RxNodeDefinition gInstance = {"ParticleSystemInstance.csl", ParticleSystemInstanceNode, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, 3, gClusters, gInstanceReqs, 2, gInstanceOuts, 0, 0, 0};

RxClusterRequirement gFountainReqs[] = {R, R, R};
// Matches the node's code: vertices and render state are opened for writing, the mesh state passes
// through.
RxClusterOutputState gFountainOutStates[] = {V, P, V};
RxNodeOutput gFountainOuts[] = {{"Output", gFountainOutStates, P}};
RxNodeDefinition gFountain = {"FountainParametric.csl", FountainParametricNode, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 3, gClusters, gFountainReqs, 1, gFountainOuts, 0, 0, 0};

RxClusterRequirement gSubmitReqs[] = {R, R, O};
RxClusterOutputState gSubmitOutStates[] = {P, P, P};
RxNodeOutput gSubmitOuts[] = {{"SubmitOut", gSubmitOutStates, P}};
RxNodeDefinition gSubmitDef = {"D3D8SubmitParticles.csl", D3D8SubmitParticlesNode, RpParticlesSubmitNodeInit,
                               RpParticlesSubmitNodeTerm, nullptr, nullptr, nullptr, nullptr, 3, gClusters, gSubmitReqs,
                               1, gSubmitOuts, 0, 0, 0};

}  // namespace

RxNodeDefinition *RxNodeDefinitionGetParticleSystemInstance(void) { return &gInstance; }
RxNodeDefinition *RxNodeDefinitionGetFountainParametric(void) { return &gFountain; }
RxNodeDefinition *RxNodeDefinitionGetD3D8SubmitParticles(void) { return &gSubmitDef; }

// Makes the static index buffer and the dynamic vertex buffer, plus a shader and a coordinate
// buffer where the device reads more than one stream. It returns TRUE even when a buffer fails;
// the pointer is then null, which the submit node checks before drawing.
RwBool RpParticlesSubmitNodeInit(RxNodeDefinition * /*node*/)
{
    gSubmit = SubmitStatics{};
    // Without a Direct3D device (the null driver) nothing is made and the
    // node draws nothing.
    if (RwD3D8GetCurrentD3DDevice() == nullptr) return TRUE;
    BYTE *out = nullptr;
    if (RwD3D8CreateIndexBuffer(kIndices, &gSubmit.indices)) {
        if (SUCCEEDED(gSubmit.indices->Lock(0, 2 * kIndices, &out, 0))) {
            auto *index = (RxVertexIndex *)(void *)out;
            for (RwUInt32 q = 0; q < kBatch; ++q) {
                // Quad 1 gets the indices 4, 5, 6, 6, 7, 4: two triangles sharing a diagonal.
                const auto b = (RxVertexIndex)(4 * q);
                const RxVertexIndex quad[6] = {b, (RxVertexIndex)(b + 1), (RxVertexIndex)(b + 2),
                                               (RxVertexIndex)(b + 2), (RxVertexIndex)(b + 3), b};
                std::memcpy(index + 6 * q, quad, sizeof quad);
            }
            gSubmit.indices->Unlock();
        }
    } else {
        gSubmit.indices = nullptr;
    }
    // With no shader code given, only the declaration is used and the fixed-function pipeline
    // processes the vertices.
    if (RwD3D8GetCaps()->MaxStreams > 1 && !RwD3D8CreateVertexShader(kDeclaration, nullptr, &gSubmit.vertexShader, 0))
        gSubmit.vertexShader = 0;
    if (gSubmit.vertexShader == 0) {
        if (!RwD3D8CreateVertexBuffer(kQuadFormat, kVertices * kQuadStride, &gSubmit.vertices)) gSubmit.vertices = nullptr;
        return TRUE;
    }
    if (!RwD3D8CreateVertexBuffer(kStreamFormat, kVertices * kStreamStride, &gSubmit.vertices)) gSubmit.vertices = nullptr;
    if (!RwD3D8CreateVertexBuffer(0, kVertices * kTexCoordStride, &gSubmit.texCoords)) {
        gSubmit.texCoords = nullptr;
        return TRUE;
    }
    if (SUCCEEDED(gSubmit.texCoords->Lock(0, kVertices * kTexCoordStride, &out, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
        static constexpr RwReal kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // The corner coordinates are the same for every quad, so they are written once here,
        // repeating every four vertices, and not at each draw.
        for (RwUInt32 v = 0; v < kVertices; ++v) std::memcpy(out + v * kTexCoordStride, kCorner[v % 4], 8);
        gSubmit.texCoords->Unlock();
    }
    return TRUE;
}

// Releases whatever init managed to make and clears the struct, so a second call finds nothing
// left to release and the submit node stops drawing.
void RpParticlesSubmitNodeTerm(RxNodeDefinition * /*node*/)
{
    if (gSubmit.indices != nullptr) gSubmit.indices->Release();
    if (gSubmit.vertices != nullptr) RwD3D8DestroyVertexBuffer(gSubmit.vertices);
    if (gSubmit.texCoords != nullptr) RwD3D8DestroyVertexBuffer(gSubmit.texCoords);
    if (gSubmit.vertexShader != 0) RwD3D8DeleteVertexShader(gSubmit.vertexShader);
    gSubmit = SubmitStatics{};
}

// Links the instance node to the scatter node. A pipeline that cannot be completed is destroyed
// and null returned, so callers never see a half-built one.
RxPipeline *RpParticlesAtomicPipelineCreate(void)
{
    RxPipeline *pipeline = RxPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    RxPipeline *locked = RxPipelineLock(pipeline);
    bool ok = locked != nullptr && RxPipelineAddFragment(locked, nullptr, RxNodeDefinitionGetParticleSystemInstance(),
                                                         RxNodeDefinitionGetMaterialScatter(), nullptr) != nullptr;
    if (ok) {
        // Both outputs of the instance node lead to the scatter node.
        RxPipelineNode *instance = RxPipelineFindNodeByName(locked, gInstance.name, nullptr, nullptr);
        // Adding the fragment joins the first output to the next node; the second, the one the
        // instance node dispatches to, has to be connected by hand while the pipeline is still
        // locked.
        RxPipelineNode *scatter = RxPipelineFindNodeByName(locked, "MaterialScatter.csl", nullptr, nullptr);
        RwUInt32 *output = instance != nullptr ? RxPipelineNodeFindOutputByName(instance, gInstanceOuts[1].name) : nullptr;
        ok = output != nullptr && scatter != nullptr &&
             RxPipelineConnectOutputToInput(locked, output, RxPipelineNodeGetInput(scatter)) != nullptr &&
             RxPipelineUnlock(locked) != nullptr;
    }
    if (!ok) {
        RxPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// The fountain node must come before the submit node, which draws the positions, colours and size
// terms it leaves behind.
RxPipeline *RpParticlesMaterialPipelineCreate(void)
{
    RxPipeline *pipeline = RxPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    RxPipeline *locked = RxPipelineLock(pipeline);
    if (locked == nullptr ||
        RxPipelineAddFragment(locked, nullptr, RxNodeDefinitionGetFountainParametric(),
                              RxNodeDefinitionGetD3D8SubmitParticles(), nullptr) == nullptr ||
        RxPipelineUnlock(locked) == nullptr) {
        RxPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// Tries both pipelines even if the first fails and keeps whatever was made, so after a FALSE the
// caller has to run RpParticlesPipelinesClose.
RwBool RpParticlesPipelinesOpen(void)
{
    gParticlesPipelines.atomicPipeline = RpParticlesAtomicPipelineCreate();
    gParticlesPipelines.materialPipeline = RpParticlesMaterialPipelineCreate();
    return gParticlesPipelines.atomicPipeline != nullptr && gParticlesPipelines.materialPipeline != nullptr;
}

// Copes with pipelines that were never made, and clears both pointers so that a second call
// destroys nothing.
void RpParticlesPipelinesClose(void)
{
    if (gParticlesPipelines.materialPipeline != nullptr) RxPipelineDestroy(gParticlesPipelines.materialPipeline);
    if (gParticlesPipelines.atomicPipeline != nullptr) RxPipelineDestroy(gParticlesPipelines.atomicPipeline);
    gParticlesPipelines = RpParticlesPipelines{};
}

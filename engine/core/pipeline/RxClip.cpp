// Sutherland-Hodgman over a 16-entry ring of vertex indices: each plane pass
// reads the polygon and writes the clipped one right after it.
#include "RxClip.h"

namespace {

RxClipContext gClipContext = {};

// A power of two, so that wrapping an index is a single AND with kRingMask.
constexpr RwUInt32 kRing = 16;
constexpr RwUInt32 kRingMask = kRing - 1;

// A queue of polygon corners from start up to, but not including, end. Equal positions mean empty,
// so it holds at most 15 entries.
struct Ring {
    RxVertexIndex v[kRing];
    RwUInt32 start = 0, end = 0;
    // The mask also gives the right count after end has wrapped: start 13 and end 2 give (2 - 13)
    // & 15 = 5.
    RwUInt32 Count() const { return (end - start) & kRingMask; }
    RxVertexIndex At(RwUInt32 i) const { return v[(start + i) & kRingMask]; }
};

enum Plane { kNear, kFar, kTop, kBottom, kLeft, kRight };
// Indexed by Plane, so both have to keep the same order.
constexpr RwUInt8 kPlaneFlag[] = {rxCLIPZLO, rxCLIPZHI, rxCLIPYLO, rxCLIPYHI, rxCLIPXLO, rxCLIPXHI};

// The working state for one packet. Camera-space and screen-space vertices are parallel arrays:
// one index names the same vertex in both, so their numUsed counts must stay equal.
struct Clipper {
    bool perspective;
    RxCluster *cam, *scr, *interp;
    const RxClipContext &ctx = gClipContext;

    // Reads data afresh on each call, so it stays right after a resize has moved the array;
    // references taken from it earlier do not.
    RxCamSpace3DVertex *Cam(RwUInt32 i) const { return (RxCamSpace3DVertex *)cam->data + i; }
    RxScrSpace2DVertex *Scr(RwUInt32 i) const { return (RxScrSpace2DVertex *)scr->data + i; }

    RwUInt8 XFlags(const RxCamSpace3DVertex &c) const
    {
        // The volume runs from 0 to z in perspective views and from 0 to 1 in parallel ones. At z
        // = 4 an x of 3 is inside for perspective but beyond the high edge for parallel.
        RwReal edge = perspective ? c.cameraVertex.z : 1.0f;
        return c.cameraVertex.x < 0 ? rxCLIPXLO : c.cameraVertex.x > edge ? rxCLIPXHI : 0;
    }
    RwUInt8 YFlags(const RxCamSpace3DVertex &c) const
    {
        RwReal edge = perspective ? c.cameraVertex.z : 1.0f;
        return c.cameraVertex.y < 0 ? rxCLIPYLO : c.cameraVertex.y > edge ? rxCLIPYHI : 0;
    }

    // Blends each 8-bit channel in whole numbers. With t = 0.5 the weight is 127, so a channel
    // going from 0 to 200 becomes (200 * 127) >> 8 = 99.
    static RwUInt32 LerpColour(RwUInt32 a, RwUInt32 b, RwReal t)
    {
        RwInt32 w = (RwInt32)(t * 255.0f) & 0xFF;
        RwUInt32 out = 0;
        for (RwUInt32 shift = 0; shift < 32; shift += 8) {
            RwInt32 ca = (RwInt32)((a >> shift) & 0xFF), cb = (RwInt32)((b >> shift) & 0xFF);
            out |= (RwUInt32)((ca + (((cb - ca) * w) >> 8)) & 0xFF) << shift;
        }
        return out;
    }

    // The new vertex where edge outer->inner meets the plane.
    RxVertexIndex Intersect(Plane plane, RxVertexIndex outer, RxVertexIndex inner)
    {
        // Callers pass the outer vertex first whichever way they walk the edge. Two triangles
        // sharing an edge thus compute the same point, and no crack opens between them.
        const RxCamSpace3DVertex A = *Cam(outer), B = *Cam(inner);
        const RwVector3 &a = A.cameraVertex, &b = B.cameraVertex;
        RwReal t = 0;
        switch (plane) {
        // With nearClip = 1, a.z = 0 and b.z = 4, t is 1 / 4: the new point lies a quarter of the
        // way from the outer to the inner vertex. The two ends are on different sides of the
        // plane, which keeps the divisor from being zero.
        case kNear: t = (ctx.nearClip - a.z) / (b.z - a.z); break;
        case kFar: t = (ctx.farClip - a.z) / (b.z - a.z); break;
        case kTop: t = a.y / (a.y - b.y); break;
        // In perspective the plane is y = z, so the signed distance is y - z. With a at y 3, z 2
        // and b at y 1, z 2, t = 1 / (1 - (-1)) = 0.5, which gives y = 2 = z.
        case kBottom: t = perspective ? (a.y - a.z) / ((a.y - a.z) - (b.y - b.z)) : (1 - a.y) / (b.y - a.y); break;
        case kLeft: t = a.x / (a.x - b.x); break;
        case kRight: t = perspective ? (a.x - a.z) / ((a.x - a.z) - (b.x - b.z)) : (1 - a.x) / (b.x - a.x); break;
        }
        // Takes the next free element in both vertex arrays without a check; MakeRoom has to have
        // secured it.
        RxVertexIndex index = (RxVertexIndex)cam->numUsed++;
        scr->numUsed++;
        RxCamSpace3DVertex &n = *Cam(index);
        n.cameraVertex = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        n.u = A.u + (B.u - A.u) * t;
        n.v = A.v + (B.v - A.v) * t;
        switch (plane) {
        case kNear:
            // Set exactly, since the interpolated value can miss the plane by a rounding error.
            n.cameraVertex.z = ctx.nearClip;
            // The new vertex keeps the flag of the plane it lies on, for ScreenVertex to use. X
            // and Y are tested anew because their limits depend on the new z in perspective views.
            n.clipFlags = rxCLIPZLO | YFlags(n) | XFlags(n);
            break;
        case kFar:
            n.cameraVertex.z = ctx.farClip;
            n.clipFlags = rxCLIPZHI | YFlags(n) | XFlags(n);
            break;
        case kTop:
            n.cameraVertex.y = 0;
            // Z flags are inherited from the outer vertex and not tested again, as the depth
            // passes are over. Such a flag no longer proves that the point lies on the depth
            // plane; ScreenVertex allows for that.
            n.clipFlags = (A.clipFlags & rxCLIPZ) | rxCLIPYLO | XFlags(n);
            break;
        case kBottom:
            n.cameraVertex.y = perspective ? n.cameraVertex.z : 1.0f;
            n.clipFlags = (A.clipFlags & rxCLIPZ) | rxCLIPYHI | XFlags(n);
            break;
        case kLeft:
            n.cameraVertex.x = 0;
            // The last axis, so no flags remain to be tested; earlier ones are only carried along.
            n.clipFlags = (A.clipFlags & (rxCLIPZ | rxCLIPY)) | rxCLIPXLO;
            break;
        case kRight:
            n.cameraVertex.x = perspective ? n.cameraVertex.z : 1.0f;
            n.clipFlags = (A.clipFlags & (rxCLIPZ | rxCLIPY)) | rxCLIPXHI;
            break;
        }
        Scr(index)->emissiveColor = LerpColour(Scr(outer)->emissiveColor, Scr(inner)->emissiveColor, t);
        if (interp != nullptr) {
            // currentData points at the next free record, and the records end up in the order in
            // which the vertices were made.
            auto *rec = (RxInterpolant *)interp->currentData;
            *rec = RxInterpolant{index, outer, inner, 0, t};
            interp->currentData = rec + 1;
            interp->numUsed++;
        }
        return index;
    }

    bool Inside(RxVertexIndex i, RwUInt8 flag) const { return !(Cam(i)->clipFlags & flag); }

    // Walks the edges from prev to cur, starting with the edge that closes the polygon, and writes
    // prev if it is inside, then the crossing if there is one. For corners 0, 1, 2 with 0 outside,
    // the result is 2, P, Q, 1, with P on edge 2-0 and Q on edge 0-1, so the winding is kept.
    RwUInt32 PolygonPass(Ring &ring, Plane plane)
    {
        RwUInt8 f = kPlaneFlag[plane];
        RwUInt32 count = ring.Count(), write = ring.end;
        RxVertexIndex prev = ring.v[(ring.end - 1) & kRingMask];
        for (RwUInt32 i = 0; i < count; ++i) {
            RxVertexIndex cur = ring.At(i);
            if (Inside(prev, f)) ring.v[write++ & kRingMask] = prev;
            if (Inside(prev, f) != Inside(cur, f))
                ring.v[write++ & kRingMask] = Inside(prev, f) ? Intersect(plane, cur, prev) : Intersect(plane, prev, cur);
            prev = cur;
        }
        // The output was written from the old end onward, so that is where the new polygon starts.
        ring.start = ring.end;
        ring.end = write & kRingMask;
        return ring.Count();
    }

    // A line has one edge, so it must not be closed as a polygon is. The ends are written b first,
    // which turns the line round on each pass: for a = 5 inside and b = 6 outside, with new vertex
    // 7, the result is 7, 5.
    RwUInt32 LinePass(Ring &ring, Plane plane)
    {
        RwUInt8 f = kPlaneFlag[plane];
        RxVertexIndex a = ring.At(0), b = ring.At(1);
        RwUInt32 write = ring.end;
        if (Inside(b, f)) ring.v[write++ & kRingMask] = b;
        if (Inside(a, f) != Inside(b, f))
            ring.v[write++ & kRingMask] = Inside(a, f) ? Intersect(plane, b, a) : Intersect(plane, a, b);
        if (Inside(a, f)) ring.v[write++ & kRingMask] = a;
        ring.start = ring.end;
        ring.end = write & kRingMask;
        return ring.Count();
    }

    // OR of the flags of the corners that remain, used to choose the next passes.
    RwUInt8 Union(const Ring &ring) const
    {
        RwUInt8 u = 0;
        for (RwUInt32 i = 0; i < ring.Count(); ++i) u |= Cam(ring.At(i))->clipFlags;
        return u;
    }

    // Near/far, then top/bottom, then left/right, as far as the flags ask;
    // false when fewer than `minimum` vertices remain.
    bool Clip(Ring &ring, RwUInt8 flags, RwUInt32 minimum, bool line)
    {
        auto pass = [&](Plane p) { return line ? LinePass(ring, p) : PolygonPass(ring, p); };
        static constexpr Plane kPairs[3][2] = {{kNear, kFar}, {kTop, kBottom}, {kLeft, kRight}};
        for (const auto &pair : kPairs) {
            for (Plane p : pair)
                if ((flags & kPlaneFlag[p]) && pass(p) < minimum) return false;
            // Computed again after each pair of planes: cutting at the near plane can give new
            // vertices X or Y flags, and corners cut away may have been the only ones outside a
            // later plane.
            flags = Union(ring);
        }
        return true;
    }

    // Projects the vertices made by clipping. Where a vertex lies exactly on a plane, the edge
    // value is used directly, so rounding cannot push it past the window's edge.
    void ScreenVertex(RxVertexIndex i)
    {
        const RxCamSpace3DVertex &c = *Cam(i);
        // No flags means an original vertex inside the volume, whose screen position has to be
        // filled in already.
        if (c.clipFlags == 0) return;
        RxScrSpace2DVertex &s = *Scr(i);
        RwReal recipZ = perspective ? 1.0f / c.cameraVertex.z : 1.0f;
        s.recipZ = recipZ;
        RwUInt8 f = c.clipFlags;
        // X is clipped last, so an X flag always means the vertex is on that side plane, whatever
        // other flags it has.
        if ((f & rxCLIPX) == rxCLIPXHI) s.x = ctx.xOffset + ctx.width;
        else if ((f & rxCLIPX) == rxCLIPXLO) s.x = ctx.xOffset;
        else s.x = ctx.xOffset + ctx.width * c.cameraVertex.x * recipZ;
        // Y snaps only when no X flag is set. A vertex made by an X pass may have inherited its Y
        // flag from an outer vertex while lying between the top and bottom edges.
        if ((f & 0x0F) == rxCLIPYHI) s.y = ctx.yOffset + ctx.height;
        else if ((f & 0x0F) == rxCLIPYLO) s.y = ctx.yOffset;
        else s.y = ctx.yOffset + ctx.height * c.cameraVertex.y * recipZ;
        // For the same reason Z snaps only when its flag is the sole one set; otherwise the depth
        // is computed.
        if ((f & rxCLIPMASK) == rxCLIPZHI) s.z = ctx.farScreenZ;
        else if ((f & rxCLIPMASK) == rxCLIPZLO) s.z = ctx.nearScreenZ;
        else s.z = (perspective ? recipZ : c.cameraVertex.z) * ctx.zScale + ctx.zShift;
        s.u = c.u;
        s.v = c.v;
    }

    // Flat shading takes the primitive's colour from its first vertex: make it
    // lead, or lend its colour to the new leader when it was clipped away.
    void LeadWith(Ring &ring, RxVertexIndex first)
    {
        // Moves the front corner to the back, which changes the leader but not the winding. The
        // turn limit ends the loop when the wanted vertex is gone, with the ring back in its first
        // order.
        for (RwUInt32 turn = 0; turn < ring.Count() && ring.At(0) != first; ++turn) {
            ring.v[ring.end] = ring.v[ring.start];
            ring.start = (ring.start + 1) & kRingMask;
            ring.end = (ring.end + 1) & kRingMask;
        }
        if (ring.At(0) != first) Scr(ring.At(0))->emissiveColor = Scr(first)->emissiveColor;
    }
};

RxCluster *Open(RxPacket *packet, RxPipelineNode *self, RwUInt32 index)
{
    return RxPacketOpenClusterForWrite(packet, index, self);
}

const RxRenderStateVector *RenderStateOf(RxPacket *packet)
{
    // A missing slot and a slot without data both lead to the module's default render state.
    RwUInt32 slot = packet->inputToClusterSlot[rxCLIPCLUSTERRENDERSTATE];
    if (slot != RXNOSLOT && RxPacketGetCluster(packet, slot)->data != nullptr)
        return (const RxRenderStateVector *)RxPacketGetCluster(packet, slot)->data;
    return &RxPipelineModuleGetData()->defaultRenderStateVector;
}

// Room for one more clipped primitive: growth never happens inside a pass.
bool MakeRoom(RxCluster *cluster, RwUInt32 extra, RwUInt32 remaining)
{
    // With 100 allocated, 95 used and 12 extra needed, 107 do not fit; if 20 primitives remain,
    // the array grows to 20 + 12 + 100 = 132. Counting the remaining ones saves repeated growth.
    if (cluster->numAlloced >= cluster->numUsed + extra) return true;
    return RxClusterResizeData(cluster, remaining + extra + cluster->numAlloced) != nullptr;
}

// Destroys the packet itself, so callers only have to return the result.
RwBool OutOfMemory(RxPacket *packet)
{
    packet->pipeline->packetState = rxPKST_INUSE;
    RxPacketDestroy(packet);
    return FALSE;
}

}  // namespace

RxClipContext *RxClipGetContext(void) { return &gClipContext; }

RwBool RxClipTriangles(RxPipelineNode *self, const RxExecutionParams *params, RwBool perspective)
{
    RxPacket *packet = RxPacketFetch(self);
    if (packet == nullptr) return TRUE;
    RxCluster *idx = Open(packet, self, rxCLIPCLUSTERINDICES);
    auto *mesh = (RxMeshState *)Open(packet, self, rxCLIPCLUSTERMESHSTATE)->data;
    // Camera and screen vertices must arrive with equal counts, as new vertices take their index
    // from the camera cluster alone.
    Clipper c{perspective != 0, Open(packet, self, rxCLIPCLUSTERCAMSPACE), Open(packet, self, rxCLIPCLUSTERSCRSPACE),
              self->nodeDef->numClustersOfInterest > rxCLIPCLUSTERINTERPOLANTS
                  ? Open(packet, self, rxCLIPCLUSTERINTERPOLANTS)
                  : nullptr};
    if (c.interp != nullptr) {
        c.interp->numUsed = 0;
        c.interp->stride = sizeof(RxInterpolant);
    }
    const RxRenderStateVector *rs = RenderStateOf(packet);
    bool flat = !(rs->shadeMode & 0x2);

    // Counts the original triangles still in the list. Pieces made by clipping are appended behind
    // them and are never visited, since they lie inside already.
    RwUInt32 n = mesh->numElements;
    if (mesh->clipFlagsOr != 0) {
        for (RwUInt32 t = 0; t < n;) {
            auto *tri = (RxVertexIndex *)idx->data + 3 * t;
            RwUInt8 f0 = c.Cam(tri[0])->clipFlags, f1 = c.Cam(tri[1])->clipFlags, f2 = c.Cam(tri[2])->clipFlags;
            if ((f0 | f1 | f2) == 0) {
                ++t;
                continue;
            }
            // Remembered so that vertices made for a triangle that turns out to vanish can be
            // given back.
            RwUInt32 vertsBefore = c.cam->numUsed;
            RwUInt32 interpBefore = c.interp != nullptr ? c.interp->numUsed : 0;
            bool keep = false;
            Ring ring;
            // A flag common to all three corners puts the triangle wholly outside one plane, so it
            // is dropped without clipping.
            if ((f0 & f1 & f2) == 0) {
                // Six planes can each cut a triangle's outline twice, giving 12 vertices. The
                // result has at most nine corners, or seven triangles; six are appended, taking 18
                // indices, which 24 covers.
                if (!MakeRoom(idx, 24, n - t) || !MakeRoom(c.cam, 12, n - t) || !MakeRoom(c.scr, 12, n - t))
                    return OutOfMemory(packet);
                if (c.interp != nullptr) {
                    // The first triangle that needs clipping allocates the records, 12 bytes each;
                    // later ones only make it grow.
                    if (c.interp->data == nullptr ? RxClusterInitializeData(c.interp, 12 + n - t, 12) == nullptr
                                                  : !MakeRoom(c.interp, 12, n - t))
                        return OutOfMemory(packet);
                    // Growth may have moved the array, so the write position is set again from the
                    // count.
                    c.interp->currentData = (RxInterpolant *)c.interp->data + c.interp->numUsed;
                }
                // Read again for the same reason: making room may have moved the index array.
                tri = (RxVertexIndex *)idx->data + 3 * t;
                idx->currentData = tri;
                ring.v[0] = tri[0];
                ring.v[1] = tri[1];
                ring.v[2] = tri[2];
                ring.end = 3;
                keep = c.Clip(ring, f0 | f1 | f2, 3, false);
            }
            if (!keep) {
                RxVertexIndex *all = (RxVertexIndex *)idx->data;
                // Fills the gap with the last original triangle, and that one's place with the
                // last triangle of the whole list. With originals O0 to O3 and pieces F0, F1,
                // dropping O1 leaves O0, O3, O2, F1, F0, so originals still come first.
                for (RwUInt32 k = 0; k < 3; ++k) {
                    all[3 * t + k] = all[3 * (n - 1) + k];
                    all[3 * (n - 1) + k] = all[idx->numUsed - 3 + k];
                }
                idx->numUsed -= 3;
                --n;
                // Takes back the vertices made for this triangle in both arrays, keeping the
                // counts equal.
                c.cam->numUsed = c.scr->numUsed = vertsBefore;
                if (c.interp != nullptr) {
                    c.interp->currentData = (RxInterpolant *)c.interp->currentData - (c.interp->numUsed - interpBefore);
                    c.interp->numUsed = interpBefore;
                }
                // t stays as it is, because slot t now holds a triangle that has not been looked
                // at.
                continue;
            }
            // Runs before LeadWith, which may move corners around in the ring but needs no
            // positions.
            for (RwUInt32 i = 0; i < ring.Count(); ++i) c.ScreenVertex(ring.At(i));
            if (flat) c.LeadWith(ring, tri[0]);
            auto *all = (RxVertexIndex *)idx->data;
            all[3 * t] = ring.At(0);
            all[3 * t + 1] = ring.At(1);
            all[3 * t + 2] = ring.At(2);
            // Five corners r0 to r4 give r0 r1 r2 in the old place and append r0 r2 r3 and r0 r3
            // r4. Every piece starts with corner 0, so the colour that LeadWith arranged holds for
            // all of them under flat shading.
            for (RwUInt32 k = 2; k + 1 < ring.Count(); ++k) {
                RxVertexIndex *fan = all + idx->numUsed;
                fan[0] = ring.At(0);
                fan[1] = ring.At(k);
                fan[2] = ring.At(k + 1);
                idx->numUsed += 3;
            }
            ++t;
        }
    }
    // Taken from the index count even when nothing was clipped, so on entry the index cluster must
    // hold exactly three indices per element.
    mesh->numElements = idx->numUsed / 3;
    mesh->numVertices = c.cam->numUsed;
    return RxPacketDispatchAndRun(self, params, mesh->numElements == 0 ? 1 : 0);
}

RwBool RxClipLines(RxPipelineNode *self, const RxExecutionParams *params, RwBool perspective)
{
    RxPacket *packet = RxPacketFetch(self);
    if (packet == nullptr) return TRUE;
    RxCluster *idx = Open(packet, self, rxCLIPCLUSTERINDICES);
    auto *mesh = (RxMeshState *)Open(packet, self, rxCLIPCLUSTERMESHSTATE)->data;
    Clipper c{perspective != 0, Open(packet, self, rxCLIPCLUSTERCAMSPACE), Open(packet, self, rxCLIPCLUSTERSCRSPACE),
              nullptr};
    bool flat = !(RenderStateOf(packet)->shadeMode & 0x2);

    RwUInt32 n = mesh->numElements;
    if (mesh->clipFlagsOr != 0) {
        for (RwUInt32 l = 0; l < n;) {
            // Stays valid for the whole turn, since a clipped line is still one line and the index
            // array never grows here.
            auto *line = (RxVertexIndex *)idx->data + 2 * l;
            RwUInt8 fa = c.Cam(line[0])->clipFlags, fb = c.Cam(line[1])->clipFlags;
            if ((fa | fb) == 0) {
                ++l;
                continue;
            }
            RwUInt32 vertsBefore = c.cam->numUsed;
            bool keep = false;
            Ring ring;
            // Ends that share a flag are both outside the same plane, so the line cannot cross the
            // volume.
            if ((fa & fb) == 0) {
                if (!MakeRoom(c.cam, 12, n - l) || !MakeRoom(c.scr, 12, n - l)) return OutOfMemory(packet);
                ring.v[0] = line[0];
                ring.v[1] = line[1];
                ring.end = 2;
                keep = c.Clip(ring, fa | fb, 2, true);
            }
            if (!keep) {
                auto *all = (RxVertexIndex *)idx->data;
                // Nothing is ever appended to the list, so moving the last line into the gap is
                // enough. l does not advance, and the moved line is tested next.
                all[2 * l] = all[2 * (n - 1)];
                all[2 * l + 1] = all[2 * (n - 1) + 1];
                idx->numUsed -= 2;
                --n;
                c.cam->numUsed = c.scr->numUsed = vertsBefore;
                continue;
            }
            c.ScreenVertex(ring.At(0));
            c.ScreenVertex(ring.At(1));
            // The passes may have turned the line round; this puts its first end in front again,
            // or hands on that end's colour if it was cut off.
            if (flat) c.LeadWith(ring, line[0]);
            line[0] = ring.At(0);
            line[1] = ring.At(1);
            idx->currentData = line + 2;
            ++l;
        }
    }
    // Two indices per line, so the index cluster must have matched numElements on entry.
    mesh->numElements = idx->numUsed / 2;
    mesh->numVertices = c.cam->numUsed;
    return RxPacketDispatchAndRun(self, params, mesh->numElements == 0 ? 1 : 0);
}

// Brushes, and the stroking and filling of paths with them. A stroke is a
// band along each sub-path, two vertices a point, coloured along the path's
// running length; a fill is a zig-zag strip over a closed sub-path, coloured
// over its bounding box. Both draw triangle strips through immediate mode in
// the 2D-to-world frame, at the layer depth.
#include <cstring>

#include "Rt2dState.h"

namespace {

// Creates brushes and turns flattened sub-paths into batches of vertices. For each sub-path the
// current matrix and the flat point list are fetched, the brush's texture state is set, and
// OutputBatch draws whenever a batch fills and once more at the end. Strokes build vertices in the
// brush's own cache, fills in the shared S.fillVertices. The corner setters store each edge as a
// start and a difference, which both drawing routines interpolate. Brush records come from a free
// list in the shared state, so Rt2dBrushModuleOpen has to run before Rt2dBrushCreate.
Rt2dState &S = Rt2dGlobals;

// A batch ends at 254 vertices so that a strip of two vertices a point fits.
constexpr RwInt32 kBatchVertices = 254;

RwUInt32 Channel(RwReal value)
{
    // Truncated toward zero; values no integer holds pack as 0.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    // Only the low byte is kept, so values outside 0 to 255 wrap instead of clamping: 300 packs as
    // 44 and -1 as 255.
    return (RwUInt32)(RwInt32)value & 0xFFu;
}

// Stores the end colour as a signed difference, so t = 0 gives the start and t = 1 the end: red
// from 200 to 50 keeps dRed = -150 and reads 125 at t = 0.5.
void SetEdge(Rt2dBrushEdge &edge, const RwRGBA &start, const RwRGBA &end)
{
    edge.red = start.red;
    edge.green = start.green;
    edge.blue = start.blue;
    edge.alpha = start.alpha;
    edge.dRed = (RwReal)end.red - start.red;
    edge.dGreen = (RwReal)end.green - start.green;
    edge.dBlue = (RwReal)end.blue - start.blue;
    edge.dAlpha = (RwReal)end.alpha - start.alpha;
}

void EdgeUV(const Rt2dBrushEdge &edge, RwReal t, RwReal &u, RwReal &v)
{
    u = edge.u + edge.du * t;
    v = edge.v + edge.dv * t;
}

void OutputBatch(RwImm3DVertex *vertices, RwInt32 count, RwMatrix *matrix, const Rt2dBrush *brush)
{
    const RwUInt32 flags = (brush->texture != nullptr ? rwIM3D_VERTEXUV : 0u) | S.immediateFlags;
    // RwImm3DEnd closes only a transform that succeeded, so a failed one returns here and its
    // batch is not drawn.
    if (RwImm3DTransform(vertices, (RwUInt32)count, matrix, flags) == nullptr) return;
    RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, S.stripIndices, count);
    RwImm3DEnd();
}

void StrokeSubPath(Rt2dPath *subPath, Rt2dBrush *brush)
{
    RwMatrix *matrix = Rt2dGetTransformMatrix();
    if (matrix == nullptr) return;
    const RwReal z = S.layerDepth, inset = subPath->inset, w = brush->halfwidth;
    const Rt2dPath *flat = Rt2dSubPathFlat(subPath);
    if (flat == nullptr || Rt2dPathCount(flat) == 0) return;
    const Rt2dPathPoint *pts = Rt2dPathPoints(flat);
    const RwInt32 n = Rt2dPathCount(flat);
    Rt2dBrushSetRenderStates(brush);
    // A path of no length keeps every vertex at the edges' starts.
    const RwReal total = pts[n - 1].length;
    // Turns running length into t from 0 to 1: on a path 8 long, the point at length 2 gets t =
    // 0.25.
    const RwReal scale = total != 0.0f ? 1.0f / total : 0.0f;
    const bool varyColor = brush->flags & rt2dBRUSHVARYINGCOLOR, varyUV = brush->flags & rt2dBRUSHVARYINGUV;
    const RwUInt32 topColor = Rt2dEdgeStartColor(brush->top), bottomColor = Rt2dEdgeStartColor(brush->bottom);
    RwImm3DVertex *cache = brush->vertices;

    auto pair = [&](RwInt32 at, const Rt2dPathPoint &p) {
        const RwReal t = p.length * scale;
        RwImm3DVertex &top = cache[at], &bottom = cache[at + 1];
        // The inset slides the whole band against the normal without changing its width. With w =
        // 0.5 and inset = 0.25, top lies 0.75 on the negative side and bottom 0.25 on the positive
        // side, still 1 apart.
        top.objVertex = {p.x - p.nx * (w + inset), p.y - p.ny * (w + inset), z};
        bottom.objVertex = {p.x + p.nx * (w - inset), p.y + p.ny * (w - inset), z};
        top.color = varyColor ? Rt2dEdgeColor(brush->top, t) : topColor;
        bottom.color = varyColor ? Rt2dEdgeColor(brush->bottom, t) : bottomColor;
        // Without the flag u and v are not written, so the vertices keep what the cache holds,
        // such as the constant pair that Rt2dBrushSetCornerUVs stores there.
        if (varyUV) {
            EdgeUV(brush->top, t, top.u, top.v);
            EdgeUV(brush->bottom, t, bottom.u, bottom.v);
        }
    };

    RwInt32 count = 0;
    for (RwInt32 i = 0; i < n; ++i) {
        pair(count, pts[i]);
        count += 2;
        // Leaving before the batch test keeps a full batch at the last point from being followed
        // by a lone pair. 127 points make one batch of 254 vertices; 128 points make that batch
        // and a second of 4.
        if (i == n - 1) break;
        if (count >= kBatchVertices) {
            // The next batch starts with this point's pair: no gap in the band.
            OutputBatch(cache, count, matrix, brush);
            pair(0, pts[i]);
            count = 2;
        }
    }
    if (count > 0) OutputBatch(cache, count, matrix, brush);
}

}  // namespace

// Packs alpha in the top byte, then red, green and blue: red 255, green 128, blue 0 and alpha 255
// give 0xFFFF8000.
RwUInt32 Rt2dPackColor(RwReal red, RwReal green, RwReal blue, RwReal alpha)
{
    return Channel(alpha) << 24 | Channel(red) << 16 | Channel(green) << 8 | Channel(blue);
}

RwUInt32 Rt2dEdgeColor(const Rt2dBrushEdge &edge, RwReal t)
{
    return Rt2dPackColor(edge.red + edge.dRed * t, edge.green + edge.dGreen * t, edge.blue + edge.dBlue * t,
                         edge.alpha + edge.dAlpha * t);
}

RwUInt32 Rt2dEdgeStartColor(const Rt2dBrushEdge &edge)
{
    return Rt2dPackColor(edge.red, edge.green, edge.blue, edge.alpha);
}

void Rt2dBrushSetRenderStates(const Rt2dBrush *brush)
{
    const RwTexture *texture = brush->texture;
    if (texture == nullptr) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        // Without a texture the filter and address states stay as an earlier draw left them.
        return;
    }
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, texture->raster);
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, (void *)(intptr_t)texture->filterMode);
    // One address state serves both directions, so a texture whose U and V modes differ passes 0.
    const RwInt32 address = texture->addressingU == texture->addressingV ? texture->addressingU : 0;
    RwRenderStateSet(rwRENDERSTATETEXTUREADDRESS, (void *)(intptr_t)address);
}

RwBool Rt2dBrushModuleOpen(void)
{
    S.brushFreeList = RwFreeListCreate((RwInt32)sizeof(Rt2dBrush), 20, 16);
    return TRUE;
}

void Rt2dBrushModuleClose(void)
{
    if (S.brushFreeList != nullptr) RwFreeListDestroy(S.brushFreeList);
    // Clearing the pointer lets a second close pass the null test above without destroying the
    // list twice.
    S.brushFreeList = nullptr;
}

Rt2dBrush *Rt2dBrushCreate(void)
{
    Rt2dBrush *brush = (Rt2dBrush *)RwFreeListAllocEntry(S.brushFreeList);
    if (brush == nullptr) return nullptr;
    std::memset(brush, 0, sizeof(*brush));
    const RwRGBA white = {255, 255, 255, 255};
    // Four equal corners also leave the varying-colour flag clear and fill the cached vertex
    // colours with white.
    Rt2dBrushSetCornerColors(brush, &white, &white, &white, &white);
    brush->halfwidth = 0.5f;
    return brush;
}

// Returns only the brush record to the free list; the texture it points to is not released here.
RwBool Rt2dBrushDestroy(Rt2dBrush *brush)
{
    if (brush == nullptr) return FALSE;
    RwFreeListFreeEntry(S.brushFreeList, brush);
    return TRUE;
}

// The corners run round the band: c0 to c1 along the bottom edge, then c2 back to c3 along the
// top. The top edge therefore starts at c3 and ends at c2.
Rt2dBrush *Rt2dBrushSetCornerColors(Rt2dBrush *brush, const RwRGBA *c0, const RwRGBA *c1, const RwRGBA *c2,
                                    const RwRGBA *c3)
{
    SetEdge(brush->top, *c3, *c2);
    SetEdge(brush->bottom, *c0, *c1);
    brush->flags |= rt2dBRUSHVARYINGCOLOR;
    const Rt2dBrushEdge &t = brush->top, &b = brush->bottom;
    // Only change along the length counts as varying. Top and bottom may still differ from each
    // other, since each edge then has one colour of its own.
    if (t.dRed == 0 && t.dGreen == 0 && t.dBlue == 0 && t.dAlpha == 0 && b.dRed == 0 && b.dGreen == 0 &&
        b.dBlue == 0 && b.dAlpha == 0) {
        brush->flags &= ~(RwUInt32)rt2dBRUSHVARYINGCOLOR;
        const RwUInt32 top = Rt2dPackColor(c2->red, c2->green, c2->blue, c2->alpha);
        const RwUInt32 bottom = Rt2dPackColor(c0->red, c0->green, c0->blue, c0->alpha);
        // Even vertices are top and odd ones bottom, the order in which StrokeSubPath lays out its
        // pairs.
        for (RwInt32 i = 0; i < rt2dBRUSHVERTICES; ++i) brush->vertices[i].color = i % 2 == 0 ? top : bottom;
    }
    return brush;
}

Rt2dBrush *Rt2dBrushSetCornerUVs(Rt2dBrush *brush, const RwVector2 *uv0, const RwVector2 *uv1,
                                 const RwVector2 *uv2, const RwVector2 *uv3)
{
    Rt2dBrushEdge &t = brush->top, &b = brush->bottom;
    t.u = uv3->x;
    t.v = uv3->y;
    t.du = uv2->x - uv3->x;
    t.dv = uv2->y - uv3->y;
    b.u = uv0->x;
    b.v = uv0->y;
    b.du = uv1->x - uv0->x;
    b.dv = uv1->y - uv0->y;
    brush->flags |= rt2dBRUSHVARYINGUV;
    // Constant UVs are written into the cache once here, because StrokeSubPath skips u and v while
    // the flag is clear.
    if (t.du == 0 && t.dv == 0 && b.du == 0 && b.dv == 0) {
        brush->flags &= ~(RwUInt32)rt2dBRUSHVARYINGUV;
        for (RwInt32 i = 0; i < rt2dBRUSHVERTICES; ++i) {
            const RwVector2 &uv = i % 2 == 0 ? *uv2 : *uv0;
            brush->vertices[i].u = uv.x;
            brush->vertices[i].v = uv.y;
        }
    }
    return brush;
}

// Sets the varying-UV flag from the texture alone, replacing what Rt2dBrushSetCornerUVs decided;
// whichever of the two is called last determines the flag.
Rt2dBrush *Rt2dBrushSetTexture(Rt2dBrush *brush, RwTexture *texture)
{
    brush->texture = texture;
    if (texture != nullptr)
        brush->flags |= rt2dBRUSHVARYINGUV;
    else
        brush->flags &= ~(RwUInt32)rt2dBRUSHVARYINGUV;
    return brush;
}

Rt2dPath *Rt2dPathStroke(Rt2dPath *path, Rt2dBrush *brush)
{
    for (Rt2dPath *record = path; record != nullptr; record = record->next) StrokeSubPath(record, brush);
    return path;
}

Rt2dPath *Rt2dPathFill(Rt2dPath *path, Rt2dBrush *brush)
{
    for (Rt2dPath *record = path; record != nullptr; record = record->next)
        if (record->closed) Rt2dPathFillSubpath(record, brush);
    return path;
}

// Does not test whether the sub-path is closed; Rt2dPathFill does that before calling. The brush's
// varying flags are not consulted either, as every vertex is interpolated.
Rt2dPath *Rt2dPathFillSubpath(Rt2dPath *subPath, Rt2dBrush *brush)
{
    RwMatrix *matrix = Rt2dGetTransformMatrix();
    if (matrix == nullptr) return subPath;
    const RwReal z = S.layerDepth, inset = subPath->inset;
    Rt2dPath *flat = Rt2dSubPathFlat(subPath);
    if (flat == nullptr || Rt2dPathCount(flat) == 0) return subPath;
    const Rt2dPathPoint *pts = Rt2dPathPoints(flat);
    const RwInt32 n = Rt2dPathCount(flat);

    // Holds the smallest x and y, then the largest x and y. Starting from the first point rather
    // than zeros keeps the origin from stretching the box.
    RwReal box[4] = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    Rt2dPathExtendBox(flat, box);
    // A box without width or height spreads nothing across it.
    const RwReal iw = box[2] > box[0] ? 1.0f / (box[2] - box[0]) : 0.0f;
    const RwReal ih = box[3] > box[1] ? 1.0f / (box[3] - box[1]) : 0.0f;
    Rt2dBrushSetRenderStates(brush);

    RwImm3DVertex *buffer = S.fillVertices;
    RwInt32 count = 0;
    auto emit = [&](RwInt32 index) {
        // Tested before adding, so a batch is sent only when another vertex follows. The batch
        // size is even, so restarting from its last two vertices keeps the strip's alternating
        // winding.
        if (count == kBatchVertices) {
            OutputBatch(buffer, count, matrix, brush);
            // The strip goes on from the last back and front vertices.
            buffer[0] = buffer[count - 2];
            buffer[1] = buffer[count - 1];
            count = 2;
        }
        const Rt2dPathPoint &p = pts[index];
        const RwReal qx = p.x - p.nx * inset, qy = p.y - p.ny * inset;
        const RwReal u = (qx - box[0]) * iw, v = (qy - box[1]) * ih;
        const Rt2dBrushEdge &b = brush->bottom, &t = brush->top;
        // Interpolates along both edges by u, then between them by v. If bottom runs 0 to 100 and
        // top stays 200, u = 0.5 and v = 0.25 give low 50, high 200 and a result of 87.5.
        auto lerp = [&](RwReal bs, RwReal bd, RwReal ts, RwReal td) {
            const RwReal low = bs + bd * u, high = ts + td * u;
            return low + (high - low) * v;
        };
        RwImm3DVertex &vertex = buffer[count++];
        vertex.objVertex = {qx, qy, z};
        vertex.color = Rt2dPackColor(lerp(b.red, b.dRed, t.red, t.dRed), lerp(b.green, b.dGreen, t.green, t.dGreen),
                                     lerp(b.blue, b.dBlue, t.blue, t.dBlue),
                                     lerp(b.alpha, b.dAlpha, t.alpha, t.dAlpha));
        vertex.u = lerp(b.u, b.du, t.u, t.du);
        vertex.v = lerp(b.v, b.dv, t.v, t.dv);
    };

    // A zig-zag from both ends of the point list towards the middle.
    RwInt32 back = n - 1, front = 0;
    emit(back--);
    emit(front++);
    // Five points go out as 4, 0, 3, 1, 2. The break after each emit stops once the ends have
    // crossed, and the loop bound keeps a single point from reaching index -1.
    for (RwInt32 pairs = 0; pairs < n - 1; ++pairs) {
        emit(back--);
        if (back < front) break;
        emit(front++);
        if (back < front) break;
    }
    if (count > 0) OutputBatch(buffer, count, matrix, brush);
    return subPath;
}

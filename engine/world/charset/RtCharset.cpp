// The debug character set: creating and painting its raster, building the
// screen quads of a string, and drawing them, at once or through the buffer.
#include <cstring>

#include "RtCharsetGlyphs.h"

namespace {

// Text waiting to be drawn as one batch. Quad n owns vertices 4n to 4n + 3 and indices 6n to 6n +
// 5, and both arrays have room for rtCHARSETBUFFERCHARS quads. While active is false the other
// fields must not be used.
struct Buffer {
    RwImm2DVertex *vertices;
    RxVertexIndex *indices;
    bool active;
    RtCharset *charset; // whose text is buffered
    RwInt32 count;      // quads buffered
};
Buffer gBuffer;

// Characters equal to it make no quad where skipping is asked for.
RwChar gSkipChar = ' ';

void Report(RwInt32 code)
{
    RwError error = {rwID_CHARSETPLUGIN, RwErrorCode(code)};
    RwErrorSet(&error);
}

// The raster side: the smallest power of two from 32 whose rows of glyphs fit.
RwInt32 Side()
{
    // Doubling widens the rows and so lowers their number until they fit. With 100 glyphs of 10 x
    // 10, for example, side 64 gives 6 per row and 17 rows, 170 high, while 128 gives 12 per row
    // and 9 rows, 90 high. A glyph must be at most 32 wide, or the first pass divides by zero.
    RwInt32 side = 32;
    for (;;) {
        const RwInt32 perRow = side / rtCHARSETGLYPHWIDTH;
        const RwInt32 rows = (rtCHARSETGLYPHCOUNT + perRow - 1) / perRow;
        if (rows * rtCHARSETGLYPHHEIGHT <= side) return side;
        side *= 2;
    }
}

// Saves the states the drawing changes, draws an indexed triangle list with
// the set's texture and no depth test, and puts the states back.
void Draw(RtCharset *charset, RwImm2DVertex *vertices, RwInt32 quads, RxVertexIndex *indices)
{
    // Each state set below must be listed here, or the caller's value for it is lost.
    static const RwInt32 kStates[7] = {rwRENDERSTATEZTESTENABLE, rwRENDERSTATEZWRITEENABLE, rwRENDERSTATESRCBLEND,
                                       rwRENDERSTATEDESTBLEND, rwRENDERSTATETEXTURERASTER, rwRENDERSTATETEXTUREFILTER,
                                       rwRENDERSTATECULLMODE};
    void *saved[7] = {};
    for (int i = 0; i < 7; ++i) RwRenderStateGet(kStates[i], &saved[i]);
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, (void *)0);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, (void *)0);
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, (void *)(intptr_t)rwFILTERNEAREST);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, charset);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, (void *)(intptr_t)rwBLENDSRCALPHA);
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, (void *)(intptr_t)rwBLENDINVSRCALPHA);
    RwRenderStateSet(rwRENDERSTATECULLMODE, (void *)1);
    RwImm2DRenderIndexedPrimitive(rwPRIMTYPETRILIST, vertices, 4 * quads, indices, 6 * quads);
    for (int i = 0; i < 7; ++i) RwRenderStateSet(kStates[i], saved[i]);
}

}  // namespace

// Describes the glyph cells and returns the bitmap table, one byte per glyph row. tileWidth and
// tileHeight count glyphs across and down, not pixels. The table is shared and must not be freed.
const RwUInt8 *RtCharsetGetDesc(RtCharsetDesc *desc, RwInt32 *side)
{
    const RwInt32 s = Side();
    desc->width = rtCHARSETGLYPHWIDTH;
    desc->height = rtCHARSETGLYPHHEIGHT;
    desc->count = rtCHARSETGLYPHCOUNT;
    desc->tileWidth = s / rtCHARSETGLYPHWIDTH;
    desc->tileHeight = (rtCHARSETGLYPHCOUNT + desc->tileWidth - 1) / desc->tileWidth;
    *side = s;
    return RtCharsetGlyphs.data();
}

RtCharset *RtCharsetDrawGlyphs(RtCharset *raster, const RwRGBA *foreground, const RwRGBA *background)
{
    // Buffered quads refer to the raster, not to a copy of it, so they are drawn before repainting
    // changes how they look.
    if (gBuffer.active && gBuffer.charset == raster) RtCharsetBufferFlush();
    RtCharsetDesc desc;
    RwInt32 side;
    const RwUInt8 *table = RtCharsetGetDesc(&desc, &side);
    // A raster smaller than the glyph cells need would be painted beyond the image.
    if (raster->width < desc.tileWidth * desc.width || raster->height < desc.tileHeight * desc.height) return nullptr;
    // The image takes the raster's own size, which may exceed what the cells need.
    RwImage *image = RwImageCreate(raster->width, raster->height, 8);
    if (image == nullptr) return nullptr;
    if (RwImageAllocatePixels(image) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    // Pixels are palette indices, so a glyph bit can be stored directly: 0 shows the background
    // and 1 the foreground.
    image->palette[0] = *background;
    image->palette[1] = *foreground;
    for (RwInt32 g = 0; g < desc.count; ++g) {
        const RwInt32 left = (g % desc.tileWidth) * desc.width, top = (g / desc.tileWidth) * desc.height;
        for (RwInt32 row = 0; row < desc.height; ++row) {
            RwUInt8 *pixels = image->cpPixels + (size_t)(top + row) * (size_t)image->stride + left;
            // Cleared first because the loop below stops after the highest set bit and leaves the
            // rest of the row untouched.
            std::memset(pixels, 0, (size_t)desc.width);
            // The lowest bit is the leftmost pixel: binary 101 sets pixels 0 and 2. Bits at or
            // above the glyph width would spill into the next cell.
            for (RwUInt32 bits = table[g * desc.height + row], x = 0; bits != 0; bits >>= 1, ++x)
                pixels[x] = (RwUInt8)(bits & 1);
        }
    }
    const bool ok = RwRasterSetFromImage(raster, image) != nullptr;
    RwImageDestroy(image);
    return ok ? raster : nullptr;
}

RtCharset *RtCharsetCreate(const RwRGBA *foreground, const RwRGBA *background)
{
    if (foreground == nullptr || background == nullptr) {
        Report(E_RW_NULLP);
        return nullptr;
    }
    const RwInt32 side = Side();
    RtCharset *charset = RwRasterCreate(side, side, 0, rwRASTERTYPETEXTURE);
    if (charset == nullptr) return nullptr;
    if (RtCharsetDrawGlyphs(charset, foreground, background) == nullptr) {
        if (gBuffer.active && gBuffer.charset == charset) RtCharsetBufferFlush();
        RwRasterDestroy(charset);
        return nullptr;
    }
    return charset;
}

RwBool RtCharsetDestroy(RtCharset *charset)
{
    if (charset == nullptr) {
        Report(E_RW_NULLP);
        return FALSE;
    }
    // The waiting text needs the raster, so it is drawn before the raster goes. The count is then
    // 0, and the old address left in gBuffer is not drawn with.
    if (gBuffer.active && gBuffer.charset == charset) RtCharsetBufferFlush();
    RwRasterDestroy(charset);
    return TRUE;
}

// Writes four vertices and six indices for each visible character and returns the number of quads.
// The arrays need room for length quads. Without a current camera that has a frame buffer the
// result is 0, as the clipping needs its size.
RwInt32 RtCharsetBuildQuads(const RwChar *string, RwInt32 length, RtCharset *charset, RwInt32 x, RwInt32 y,
                            RwImm2DVertex *vertices, RxVertexIndex *indices, RwInt32 firstVertex, RwBool skip)
{
    const RwCamera *camera = RWSRCGLOBAL(curCamera);
    if (camera == nullptr || camera->frameBuffer == nullptr) return 0;
    // Positions are worked out in 64 bits so that a large x plus a long string cannot overflow.
    const int64_t w = camera->frameBuffer->width, h = camera->frameBuffer->height;
    const RwReal z = RwEngineGetZBufferNear(), recipZ = 1.0f / camera->nearPlane;
    const RwReal texW = (RwReal)charset->width, texH = (RwReal)charset->height;
    // Cells are laid out by Side(), as when painting, while texture coordinates divide by the
    // raster's real size. A raster larger than needed therefore still works.
    const int64_t perRow = Side() / rtCHARSETGLYPHWIDTH;
    RwInt32 quads = 0;
    for (RwInt32 i = 0; i < length; ++i) {
        const RwUInt8 code = (RwUInt8)string[i];
        // A character passed over keeps its space, because x0 follows from i and not from the
        // number of quads.
        if (skip && (RwChar)code == gSkipChar) continue;
        // Codes without a glyph draw nothing rather than read beyond the table.
        if (code < rtCHARSETFIRSTCODE || code >= rtCHARSETFIRSTCODE + rtCHARSETGLYPHCOUNT) continue;
        int64_t x0 = (int64_t)x + rtCHARSETGLYPHWIDTH * (int64_t)i, x1 = x0 + rtCHARSETGLYPHWIDTH;
        int64_t y0 = y, y1 = (int64_t)y + rtCHARSETGLYPHHEIGHT;
        if (!(y0 < h && y1 > 0 && x0 < w && x1 > 0)) continue;
        const int64_t g = code - rtCHARSETFIRSTCODE;
        int64_t uL = (g % perRow) * rtCHARSETGLYPHWIDTH, uR = uL + rtCHARSETGLYPHWIDTH;
        int64_t vT = (g / perRow) * rtCHARSETGLYPHHEIGHT, vB = vT + rtCHARSETGLYPHHEIGHT;
        // Clipping moves the texture edge by as many texels as the screen edge: at y0 = -3 the
        // glyph starts at its fourth row.
        if (y0 < 0) {
            vT -= y0;
            y0 = 0;
        }
        // Runs after the top clip, since it measures from the adjusted y0 and vT. With h = 480 and
        // y0 = 475, y1 becomes 479 and vB is vT + 4. The sides follow the same order.
        if (y1 > h - 1) {
            vB = vT + (h - 1 - y0);
            y1 = h - 1;
        }
        if (x0 < 0) {
            uL -= x0;
            x0 = 0;
        }
        if (x1 > w - 1) {
            uR = uL + (w - 1 - x0);
            x1 = w - 1;
        }
        RwImm2DVertex *v = vertices + 4 * quads;
        auto corner = [&](RwImm2DVertex &vertex, int64_t px, int64_t py, int64_t u, int64_t t) {
            vertex = {(RwReal)px + 0.5f, (RwReal)py + 0.5f, z, recipZ, 0xFFFFFFFFu, (RwReal)u / texW, (RwReal)t / texH};
        };
        corner(v[0], x0, y0, uL, vT);
        corner(v[1], x0, y1, uL, vB);
        corner(v[2], x1, y1, uR, vB);
        corner(v[3], x1, y0, uR, vT);
        RxVertexIndex *index = indices + 6 * quads;
        // Indices count from the start of the whole vertex array. With firstVertex 40 and two
        // quads done, base is 48 and the triangles are 48, 49, 50 and 48, 50, 51.
        const RwInt32 base = 4 * quads + firstVertex;
        const RwInt32 order[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k) index[k] = (RxVertexIndex)(base + order[k]);
        ++quads;
    }
    return quads;
}

RtCharset *RtCharsetPrint(RtCharset *charset, const RwChar *string, RwInt32 x, RwInt32 y)
{
    const size_t length = std::strlen(string);
    if (length == 0) return charset;
    RwImm2DVertex *vertices = (RwImm2DVertex *)RwMalloc(length * 4 * sizeof(RwImm2DVertex));
    RxVertexIndex *indices = vertices ? (RxVertexIndex *)RwMalloc(length * 6 * sizeof(RxVertexIndex)) : nullptr;
    if (vertices == nullptr || indices == nullptr) {
        RwFree(vertices);
        Report(E_RW_NOMEM);
        return nullptr;
    }
    gSkipChar = 0;
    const RwInt32 quads = RtCharsetBuildQuads(string, (RwInt32)length, charset, x, y, vertices, indices, 0, FALSE);
    if (quads > 0) Draw(charset, vertices, quads, indices);
    RwFree(indices);
    RwFree(vertices);
    // Null also means that no character was visible, not only that memory ran out.
    return quads > 0 ? charset : nullptr;
}

RwBool RtCharsetBufferOpen(void)
{
    gBuffer.vertices = (RwImm2DVertex *)RwMalloc(rtCHARSETBUFFERCHARS * 4 * sizeof(RwImm2DVertex));
    if (gBuffer.vertices == nullptr) return FALSE;
    gBuffer.indices = (RxVertexIndex *)RwMalloc(rtCHARSETBUFFERCHARS * 6 * sizeof(RxVertexIndex));
    if (gBuffer.indices == nullptr) {
        RwFree(gBuffer.vertices);
        gBuffer.vertices = nullptr;
        return FALSE;
    }
    // Set only once both arrays exist, as the other functions rely on this flag alone.
    gBuffer.active = true;
    gBuffer.charset = nullptr;
    gBuffer.count = 0;
    return TRUE;
}

// Drops waiting text undrawn, so flush first if it should appear. Clearing the whole record also
// makes later flushes do nothing and later buffered prints return null.
void RtCharsetBufferClose(void)
{
    RwFree(gBuffer.indices);
    RwFree(gBuffer.vertices);
    gBuffer = Buffer{};
}

void RtCharsetBufferFlush(void)
{
    if (!gBuffer.active) return;
    if (gBuffer.count > 0) Draw(gBuffer.charset, gBuffer.vertices, gBuffer.count, gBuffer.indices);
    gBuffer.count = 0;
}

RtCharset *RtCharsetPrintBuffered(RtCharset *charset, const RwChar *string, RwInt32 x, RwInt32 y, RwBool skip)
{
    if (!gBuffer.active) return nullptr;
    // A batch is drawn with one texture, so text in another set has to go out first.
    if (gBuffer.count > 0 && gBuffer.charset != charset) RtCharsetBufferFlush();
    gBuffer.charset = charset;
    size_t left = std::strlen(string);
    while (left > 0) {
        // At least 1, because a full buffer is flushed before the loop comes round again.
        const size_t room = (size_t)(rtCHARSETBUFFERCHARS - gBuffer.count);
        const RwInt32 take = (RwInt32)(left < room ? left : room);
        // A piece of take characters makes at most take quads, so it cannot overrun the room. All
        // the offsets use the count from before the addition: at 10 quads, vertices start at 40
        // and indices at 60.
        gBuffer.count += RtCharsetBuildQuads(string, take, charset, x, y, gBuffer.vertices + 4 * gBuffer.count,
                                             gBuffer.indices + 6 * gBuffer.count, 4 * gBuffer.count, skip);
        if (gBuffer.count == rtCHARSETBUFFERCHARS) RtCharsetBufferFlush();
        string += take;
        left -= (size_t)take;
        // The builder counts from 0 in each piece, so the start moves on past the characters
        // already handled, including those that made no quad.
        x += rtCHARSETGLYPHWIDTH * take;
    }
    return charset;
}

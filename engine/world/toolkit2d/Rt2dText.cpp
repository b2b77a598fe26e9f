// Text: bitmap strings as textured quads batched by page, outline strings as
// stroked glyph paths, string measures, and text wrapped and justified in a
// box. Glyphs are indexed by byte value. Both show routines draw in units of
// the font height: the transform is pushed, moved to the anchor, scaled by the
// height and lowered by the baseline.
#include <string>

#include "Rt2dFontInternal.h"

namespace {

Rt2dState &S = Rt2dGlobals;

// The unscaled width of `length` characters.
RwReal UnscaledWidth(const Rt2dFont *font, const RwChar *string, size_t length)
{
    RwReal width = 0.0f;
    // The cast matters where char is signed: byte 0xE9 would otherwise index entry -23. Spacing
    // follows the last character too, so three glyphs of 0.5 with spacing 0.1 measure 1.8.
    for (size_t i = 0; i < length; ++i) width += font->glyphs[(RwUInt8)string[i]].width + font->spacing;
    return width;
}

// False means that nothing was pushed, so the caller must not pop. Each step acts before the ones
// above it: with anchor (10, 20), height 2 and baseline 0.25, the glyph point (1, 0.25) goes to
// (1, 0), then (2, 0), then (12, 20).
bool PushTextFrame(const Rt2dFont *font, RwReal height, const RwVector2 *anchor)
{
    if (!Rt2dTransformPush()) return false;
    Rt2dTransformTranslate(anchor->x, anchor->y);
    Rt2dTransformScale(height, height);
    Rt2dTransformTranslate(0.0f, -font->baseline);
    return true;
}

void OutputGlyphs(Rt2dBrush *brush, RwInt32 quads, RwMatrix *matrix)
{
    // Four vertices and six indices make a quad. When the transform fails no immediate-mode batch
    // is open, so the end call is skipped as well.
    if (RwImm3DTransform(brush->vertices, 4u * (RwUInt32)quads, matrix, rwIM3D_VERTEXUV | rwIM3D_NOCLIP) == nullptr)
        return;
    RwImm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, S.glyphQuadIndices, 6 * quads);
    RwImm3DEnd();
}

Rt2dFont *BitmapShow(Rt2dFont *font, const RwChar *string, size_t length, RwReal height, RwVector2 *anchor,
                     Rt2dBrush *brush)
{
    if (font == nullptr || S.camera == nullptr) return nullptr;
    if (!PushTextFrame(font, height, anchor)) return nullptr;
    // Must be fetched after the push, so that it includes the text frame. It points into the
    // shared record and stays right through the loop because nothing there changes the transform.
    RwMatrix *matrix = Rt2dGetTransformMatrix();
    const RwReal z = S.layerDepth;
    // A string of no width keeps its colours at the edges' starts.
    const RwReal total = UnscaledWidth(font, string, length);
    // Turns a position along the string into a 0 to 1 parameter for the edge colours. Two glyphs
    // of 0.5 without spacing run from 0 to 0.5 and from 0.5 to 1.
    const RwReal scale = total != 0.0f ? 1.0f / total : 0.0f;
    const bool varyColor = brush->flags & rt2dBRUSHVARYINGCOLOR;
    const RwUInt32 top0 = Rt2dEdgeStartColor(brush->top), bottom0 = Rt2dEdgeStartColor(brush->bottom);

    // Without spacing a glyph's left colours are its left neighbour's right ones.
    RwReal lastT = -1.0f;
    RwUInt32 lastBottom = bottom0, lastTop = top0;
    auto colours = [&](RwReal t, RwUInt32 &bottom, RwUInt32 &top) {
        if (!varyColor) {
            bottom = bottom0, top = top0;
        } else if (t == lastT) {
            bottom = lastBottom, top = lastTop;
        } else {
            bottom = lastBottom = Rt2dEdgeColor(brush->bottom, t);
            top = lastTop = Rt2dEdgeColor(brush->top, t);
            lastT = t;
        }
    };

    RwReal x = 0.0f;
    RwRaster *raster = nullptr;
    RwInt32 quads = 0;
    for (size_t i = 0; i < length; ++i) {
        const Rt2dGlyph &g = font->glyphs[(RwUInt8)string[i]];
        // Queued quads are drawn before the texture changes, since they belong to the old page,
        // and also when the batch is full. On the first glyph nothing is queued yet.
        if (g.raster != raster || quads == rt2dGLYPHQUADS) {
            if (quads > 0) OutputGlyphs(brush, quads, matrix);
            if (g.raster != raster) {
                RwRenderStateSet(rwRENDERSTATETEXTURERASTER, g.raster);
                raster = g.raster;
            }
            quads = 0;
            if (brush->texture != nullptr) brush->flags &= ~(RwUInt32)rt2dBRUSHVARYINGUV;
        }
        const RwReal w = g.width, t0 = x * scale, t1 = (x + w) * scale;
        // Order within a quad is lower left, upper left, lower right, upper right. After a flush
        // the brush's vertices are filled again from the start.
        RwImm3DVertex *v = &brush->vertices[4 * quads];
        v[0].objVertex = {x, 0.0f, z};
        v[1].objVertex = {x, 1.0f, z};
        v[2].objVertex = {x + w, 0.0f, z};
        v[3].objVertex = {x + w, 1.0f, z};
        v[0].u = v[1].u = g.uLeft;
        v[2].u = v[3].u = g.uRight;
        v[0].v = v[2].v = g.vBottom;
        v[1].v = v[3].v = g.vTop;
        colours(t0, v[0].color, v[1].color);
        colours(t1, v[2].color, v[3].color);
        ++quads;
        x += w + font->spacing;
    }
    if (quads > 0) OutputGlyphs(brush, quads, matrix);
    // Moves the caller's anchor to the end of the string, so that a following call continues
    // there. x is in font heights: 1.8 at height 2 moves it by 3.6.
    anchor->x += x * height;
    Rt2dTransformPop();
    return font;
}

Rt2dFont *OutlineShow(Rt2dFont *font, const RwChar *string, size_t length, RwReal height, RwVector2 *anchor,
                      Rt2dBrush *brush)
{
    if (font == nullptr || S.camera == nullptr) return nullptr;
    if (!PushTextFrame(font, height, anchor)) return nullptr;
    for (size_t i = 0; i < length; ++i) {
        const Rt2dGlyph &g = font->glyphs[(RwUInt8)string[i]];
        // Glyphs with a page belong to bitmap fonts: skipped without advance.
        if (g.raster != nullptr) continue;
        // A glyph without an outline, such as a blank can be, draws nothing but still advances.
        if (g.path != nullptr) Rt2dPathStroke(g.path, brush);
        // The advance accumulates in the pushed matrix, and the pop after the loop discards it.
        Rt2dTransformTranslate(g.width + font->spacing, 0.0f);
    }
    Rt2dTransformPop();
    return font;
}

// Shows part of a string through the font's show routine without touching the
// string: the toolkit's own routines take a length, any other gets a copy.
void ShowPart(Rt2dFont *font, const RwChar *string, size_t length, RwReal height, RwVector2 *anchor,
              Rt2dBrush *brush)
{
    // The known routines are recognised by address and take the length directly, which avoids an
    // allocation for each line.
    if (font->show == Rt2dBitmapFontShow)
        BitmapShow(font, string, length, height, anchor, brush);
    else if (font->show == Rt2dOutlineFontShow)
        OutlineShow(font, string, length, height, anchor, brush);
    else if (font->show != nullptr)
        font->show(font, std::string(string, length).c_str(), height, anchor, brush);
}

}  // namespace

Rt2dFont *Rt2dFontShow(Rt2dFont *font, const RwChar *string, RwReal height, RwVector2 *anchor, Rt2dBrush *brush)
{
    if (font == nullptr || font->show == nullptr) return nullptr;
    return font->show(font, string, height, anchor, brush);
}

Rt2dFont *Rt2dBitmapFontShow(Rt2dFont *font, const RwChar *string, RwReal height, RwVector2 *anchor,
                             Rt2dBrush *brush)
{
    return BitmapShow(font, string, std::char_traits<RwChar>::length(string), height, anchor, brush);
}

Rt2dFont *Rt2dOutlineFontShow(Rt2dFont *font, const RwChar *string, RwReal height, RwVector2 *anchor,
                              Rt2dBrush *brush)
{
    return OutlineShow(font, string, std::char_traits<RwChar>::length(string), height, anchor, brush);
}

RwReal Rt2dFontGetStringWidth(const Rt2dFont *font, const RwChar *string, RwReal height)
{
    if (font == nullptr) return 0.0f;
    // Includes the spacing after the last character, which matches the distance that bitmap text
    // moves its anchor.
    return height * UnscaledWidth(font, string, std::char_traits<RwChar>::length(string));
}

const Rt2dFont *Rt2dFontGetStringMetrics(const Rt2dFont *font, const RwChar *string, RwReal *width, RwInt32 *count)
{
    const size_t length = std::char_traits<RwChar>::length(string);
    *width = UnscaledWidth(font, string, length);
    *count = (RwInt32)length;
    return font;
}

RwReal Rt2dFontGetHeight(const Rt2dFont *font)
{
    RwVector2 xStep, yStep, origin;
    if (font == nullptr || !Rt2dGetPixelBasis(&xStep, &yStep, &origin)) return 0.0f;
    // yStep is one pixel's step in 2D units, so the font's height is taken as a count of pixels.
    // The result changes with the transform and the camera, and is 0 without a camera.
    return font->height * RwVector2Length(&yStep);
}

Rt2dFont *Rt2dFontShowWrapped(Rt2dFont *font, const RwChar *string, RwReal height, const Rt2dBox *box,
                              RwInt32 justification, Rt2dBrush *brush)
{
    // Without a camera, or a line height to step down by, nothing is laid out.
    if (font == nullptr || S.camera == nullptr || !(height > 0.0f)) return nullptr;
    // Widths are compared in font heights, the unit of the glyph table, so the box is scaled once
    // instead of every glyph.
    const RwReal maxWidth = box->w / height;
    // The factor turns slack in font heights into an offset in 2D units. With maxWidth 10, a line
    // of 6 and height 2, centring gives 4 * 1 = 4, half of the 8 units left over.
    const RwReal justify = justification == rt2dJUSTIFYCENTER  ? 0.5f * height
                           : justification == rt2dJUSTIFYRIGHT ? height
                                                               : 0.0f;
    const size_t length = std::char_traits<RwChar>::length(string);
    // Lines are placed from the top of the box downwards, the first one height below its upper
    // edge.
    RwReal lineY = box->y + box->h - height;
    // The line being measured starts at lineStart, scan is the character under test, and breakAt
    // is where the line would end if it had to stop now.
    size_t lineStart = 0, scan = 0, breakAt = 0;
    RwReal breakWidth = 0.0f, w = 0.0f;
    bool mayBreak = true;
    while (scan < length) {
        const RwUInt8 c = (RwUInt8)string[scan];
        if (mayBreak && c == ' ') {
            // A run of blanks keeps the break at its first blank.
            breakAt = scan;
            // Taken before the blank's own width is added, so a trailing blank does not shift a
            // centred or right-aligned line.
            breakWidth = w;
            mayBreak = false;
        } else {
            mayBreak = true;
            if (c == '\n') {
                breakAt = scan + 1;
                breakWidth = w;
            }
        }
        w += font->glyphs[c].width + font->spacing;
        // With every character 1 wide and maxWidth 4, "ab cd" reaches 5 at d. The line "ab" is
        // then shown with breakWidth 2, and scanning restarts at c. A newline ends the line
        // whatever its width.
        if (w > maxWidth || c == '\n') {
            RwVector2 anchor = {box->x + (maxWidth - breakWidth) * justify, lineY};
            ShowPart(font, string + lineStart, breakAt - lineStart, height, &anchor, brush);
            while (breakAt < length && string[breakAt] == ' ') ++breakAt;
            lineY -= height;
            // Goes back to the break, because the characters after it were measured for the old
            // line and must be counted again for the new one.
            lineStart = scan = breakAt;
            w = 0.0f;
            mayBreak = true;
            // The next line would fall below the box. Lines already shown stay, and NULL tells the
            // caller that layout stopped here.
            if (lineY < box->y) return nullptr;
        } else {
            ++scan;
        }
    }
    // The rest of the string fitted without a break, so its full width w is used for
    // justification.
    RwVector2 anchor = {box->x + (maxWidth - w) * justify, lineY};
    ShowPart(font, string + lineStart, length - lineStart, height, &anchor, brush);
    return font;
}

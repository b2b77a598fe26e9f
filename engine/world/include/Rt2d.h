#pragma once
// The 2D toolkit: vector paths, brushes that stroke and fill them, bitmap and
// outline fonts from metric files, and text drawn, measured and wrapped, all
// on a flat layer at a fixed depth in front of one engine camera and drawn
// through immediate-mode 3D. One toolkit per process, opened for one camera.
//
// 2D coordinates: with the base transform as identity the origin is the
// bottom-left corner of the view, x points right and y up, and one unit is the
// smaller of the view's width and height. Rt2dSetViewRect maps a chosen
// rectangle onto the whole view instead.
#include "rwcore.h"
#include "RwIm3D.h"

// A rectangle in 2D coordinates (bounding boxes and text boxes).
typedef struct Rt2dBox {
    RwReal x, y;
    RwReal w, h;
} Rt2dBox;

// Kinds of path points.
enum Rt2dPathPointKind : RwUInt32 {
    rt2dPATHMOVETO = 0,
    rt2dPATHLINETO = 1,
    rt2dPATHCURVETO = 2, // three in a row: two control points and the end point
};

// One point of a sub-path: the unit normal of the segment that ends at it
// (right of the direction of travel; a mitre vector at joints) and the running
// length from the sub-path's start.
typedef struct Rt2dPathPoint {
    RwUInt32 kind;
    RwReal x, y;
    RwReal nx, ny;
    RwReal length;
} Rt2dPathPoint;

// One sub-path; the first record of a chain is the path itself, and its
// `current` names the sub-path that receives new points.
typedef struct Rt2dPath Rt2dPath;
struct Rt2dPath {
    RwArray *points; // of Rt2dPathPoint
    RwUInt32 closed;
    RwUInt32 flat;   // 1 while the sub-path holds no curve points
    RwReal inset;
    Rt2dPath *next;
    Rt2dPath *current;
};

// A brush edge: start colour (0 to 255 as floats) and texture coordinates,
// then their deltas to the edge's end.
typedef struct Rt2dBrushEdge {
    RwReal red, green, blue, alpha;
    RwReal u, v;
    RwReal dRed, dGreen, dBlue, dAlpha;
    RwReal du, dv;
} Rt2dBrushEdge;

enum Rt2dBrushFlag : RwUInt32 {
    rt2dBRUSHVARYINGCOLOR = 0x1, // per-vertex colours are interpolated
    rt2dBRUSHVARYINGUV = 0x2,    // per-vertex texture coordinates are interpolated
};

#define rt2dBRUSHVERTICES 256

// Corners: 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left. Along a
// stroke the top edge lies left of the direction of travel. Callers may write
// `halfwidth` directly.
typedef struct Rt2dBrush {
    RwImm3DVertex vertices[rt2dBRUSHVERTICES]; // scratch space of strokes and bitmap text
    Rt2dBrushEdge top;    // corner 3 to corner 2
    Rt2dBrushEdge bottom; // corner 0 to corner 1
    RwUInt32 flags;
    RwTexture *texture;
    RwReal halfwidth;
} Rt2dBrush;

// A glyph: advance width as a fraction of the font height, its page raster
// and rectangle (v grows downwards in the image) for bitmap fonts, its outline
// for outline fonts. An undefined glyph is all zero.
typedef struct Rt2dGlyph {
    RwReal width;
    RwRaster *raster;
    RwReal uLeft, vTop, uRight, vBottom;
    Rt2dPath *path;
} Rt2dGlyph;

enum Rt2dFontKind : RwUInt32 {
    rt2dFONTBITMAP = 0,
    rt2dFONTOUTLINE = 1,
};

enum Rt2dFontFlag : RwUInt32 {
    rt2dFONTSINGLEPAGE = 0x1,
};

typedef struct Rt2dFont Rt2dFont;
typedef Rt2dFont *(*Rt2dFontShowCallBack)(Rt2dFont *font, const RwChar *string, RwReal height,
                                          RwVector2 *anchor, Rt2dBrush *brush);

#define rt2dFONTGLYPHS 256

struct Rt2dFont {
    RwUInt32 kind;
    RwReal height;   // cell height: texels for bitmap fonts, 1 for outline fonts
    RwReal baseline; // above the cell's bottom, as a fraction of the height
    RwReal spacing;  // added after every character, as a fraction of the height
    RwUInt32 flags;
    RwTextureDictionary *dict; // the pages of a bitmap font, named "a" to "d"
    Rt2dGlyph glyphs[rt2dFONTGLYPHS];
    RwUInt8 pages[rt2dFONTGLYPHS]; // page letter of each glyph, 0 where none
    Rt2dFontShowCallBack show;
    RwUInt32 reserved[2];
};

// Text justification in Rt2dFontShowWrapped.
enum Rt2dJustification : RwInt32 {
    rt2dJUSTIFYLEFT = 0,
    rt2dJUSTIFYCENTER = 1,
    rt2dJUSTIFYRIGHT = 2,
};

#define rwID_2DFONT 0x199

// Toolkit state, camera, transforms and the view rectangle.
RwBool Rt2dOpen(RwCamera *camera);
RwBool Rt2dClose(void);
RwBool Rt2dSetCamera(RwCamera *camera);
RwCamera *Rt2dCameraEndUpdateHook(RwCamera *camera);
RwBool Rt2dSetLayerDepth(RwReal depth);
RwBool Rt2dSetCurveTolerance(RwReal tolerance);
RwBool Rt2dTransformSetIdentity(void);
RwBool Rt2dTransformPush(void);
RwBool Rt2dTransformPop(void);
RwBool Rt2dTransformScale(RwReal x, RwReal y);
RwBool Rt2dTransformTranslate(RwReal x, RwReal y);
RwBool Rt2dTransformRotate(RwReal angle);
RwMatrix *Rt2dGetTransformMatrix(void);
RwBool Rt2dGetPixelBasis(RwVector2 *xStep, RwVector2 *yStep, RwVector2 *origin);
RwReal Rt2dGetDeviceTolerance(void);
RwBool Rt2dSetViewRect(RwReal x, RwReal y, RwReal w, RwReal h);
RwBool Rt2dGetViewRect(RwReal *x, RwReal *y, RwReal *w, RwReal *h);
RwBool Rt2dRectIsVisible(RwReal x, RwReal y, RwReal w, RwReal h);
RwBool Rt2dTransformIsMirrored(void);
RwBool Rt2dSetImmediateFlags(RwUInt32 flags);
RwBool Rt2dTransformStackOpen(void);
RwBool Rt2dTransformStackClose(void);

// Paths.
RwBool Rt2dPathModuleOpen(void);
void Rt2dPathModuleClose(void);
Rt2dPath *Rt2dPathCreate(void);
RwBool Rt2dPathDestroy(Rt2dPath *path);
Rt2dPath *Rt2dPathEmpty(Rt2dPath *path);
Rt2dPath *Rt2dPathMoveto(Rt2dPath *path, RwReal x, RwReal y);
Rt2dPath *Rt2dPathLineto(Rt2dPath *path, RwReal x, RwReal y);
Rt2dPath *Rt2dPathLinetoRelative(Rt2dPath *path, RwReal dx, RwReal dy);
Rt2dPath *Rt2dPathCurveto(Rt2dPath *path, RwReal x1, RwReal y1, RwReal x2, RwReal y2, RwReal x3, RwReal y3);
Rt2dPath *Rt2dPathCurvetoRelative(Rt2dPath *path, RwReal dx1, RwReal dy1, RwReal dx2, RwReal dy2, RwReal dx3,
                                  RwReal dy3);
Rt2dPath *Rt2dPathClose(Rt2dPath *path);
Rt2dPath *Rt2dPathAddRect(Rt2dPath *path, RwReal x, RwReal y, RwReal w, RwReal h);
Rt2dPath *Rt2dPathAddRoundRect(Rt2dPath *path, RwReal x, RwReal y, RwReal w, RwReal h, RwReal radius);
Rt2dPath *Rt2dPathAddOval(Rt2dPath *path, RwReal x, RwReal y, RwReal w, RwReal h);
RwBool Rt2dPathSetScreenRect(Rt2dPath *path);
Rt2dPath *Rt2dPathGetBoundingBox(Rt2dPath *path, Rt2dBox *box);
Rt2dPath *Rt2dPathFlattenInPlace(Rt2dPath *path);
Rt2dPath *Rt2dPathFlattenInto(Rt2dPath *destination, Rt2dPath *source);
// `box` holds {min x, min y, max x, max y}.
RwReal *Rt2dPathExtendBox(Rt2dPath *subPath, RwReal box[4]);
Rt2dPath *Rt2dScratchPathGet(void);
Rt2dPath *Rt2dPathPruneSinglePoints(Rt2dPath *path);
Rt2dPath *Rt2dPathSetInset(Rt2dPath *path, RwReal inset);
Rt2dPath *Rt2dPathCopyFrom(Rt2dPath *destination, const Rt2dPath *source);

// Brushes, stroking and filling.
RwBool Rt2dBrushModuleOpen(void);
void Rt2dBrushModuleClose(void);
Rt2dBrush *Rt2dBrushCreate(void);
RwBool Rt2dBrushDestroy(Rt2dBrush *brush);
Rt2dBrush *Rt2dBrushSetCornerColors(Rt2dBrush *brush, const RwRGBA *c0, const RwRGBA *c1, const RwRGBA *c2,
                                    const RwRGBA *c3);
Rt2dBrush *Rt2dBrushSetCornerUVs(Rt2dBrush *brush, const RwVector2 *uv0, const RwVector2 *uv1,
                                 const RwVector2 *uv2, const RwVector2 *uv3);
Rt2dBrush *Rt2dBrushSetTexture(Rt2dBrush *brush, RwTexture *texture);
Rt2dPath *Rt2dPathStroke(Rt2dPath *path, Rt2dBrush *brush);
Rt2dPath *Rt2dPathFill(Rt2dPath *path, Rt2dBrush *brush);
Rt2dPath *Rt2dPathFillSubpath(Rt2dPath *subPath, Rt2dBrush *brush);

// Fonts and metric files.
RwBool Rt2dFontModuleOpen(void);
void Rt2dFontModuleClose(void);
const RwChar *Rt2dFontSetPath(const RwChar *directory);
Rt2dFont *Rt2dFontLoad(const RwChar *name);
RwBool Rt2dFontDestroy(Rt2dFont *font);
Rt2dFont *Rt2dFontSetSpacing(Rt2dFont *font, RwReal spacing);

// Text.
Rt2dFont *Rt2dFontShow(Rt2dFont *font, const RwChar *string, RwReal height, RwVector2 *anchor, Rt2dBrush *brush);
Rt2dFont *Rt2dBitmapFontShow(Rt2dFont *font, const RwChar *string, RwReal height, RwVector2 *anchor,
                             Rt2dBrush *brush);
Rt2dFont *Rt2dOutlineFontShow(Rt2dFont *font, const RwChar *string, RwReal height, RwVector2 *anchor,
                              Rt2dBrush *brush);
RwReal Rt2dFontGetStringWidth(const Rt2dFont *font, const RwChar *string, RwReal height);
const Rt2dFont *Rt2dFontGetStringMetrics(const Rt2dFont *font, const RwChar *string, RwReal *width,
                                         RwInt32 *count);
RwReal Rt2dFontGetHeight(const Rt2dFont *font);
Rt2dFont *Rt2dFontShowWrapped(Rt2dFont *font, const RwChar *string, RwReal height, const Rt2dBox *box,
                              RwInt32 justification, Rt2dBrush *brush);

// The font chunk (type 0x199) of a bitmap font, with its texture dictionary.
RwUInt32 Rt2dFontStreamGetSize(const Rt2dFont *font);
const Rt2dFont *Rt2dFontStreamWrite(const Rt2dFont *font, RwStream *stream);
Rt2dFont *Rt2dFontStreamRead(RwStream *stream);

// The font module: font records, the font directory, destruction, and the
// index table of the glyph quads that bitmap text draws.
#include <cstring>

#include "Rt2dFontInternal.h"

namespace {

Rt2dState &S = Rt2dGlobals;

constexpr RwChar kDefaultFontPath[] = "fonts\\";

}  // namespace

RwBool Rt2dFontModuleOpen(void)
{
    S.fontFreeList = RwFreeListCreate((RwInt32)sizeof(Rt2dFont), 10, 0);
    RWSRCGLOBAL(stringFuncs).vecStrcpy(S.fontPath, kDefaultFontPath);
    // Two triangles a quad: bottom-left, bottom-right, top-right and
    // bottom-left, top-right, top-left.
    for (RwInt32 k = 0; k < rt2dGLYPHQUADS; ++k) {
        const RxVertexIndex quad[6] = {0, 2, 3, 0, 3, 1};
        for (RwInt32 i = 0; i < 6; ++i) S.glyphQuadIndices[6 * k + i] = (RxVertexIndex)(4 * k + quad[i]);
    }
    return TRUE;
}

void Rt2dFontModuleClose(void)
{
    if (S.fontFreeList != nullptr) RwFreeListDestroy(S.fontFreeList);
    S.fontFreeList = nullptr;
}

const RwChar *Rt2dFontSetPath(const RwChar *directory)
{
    // A directory the buffer cannot hold is refused rather than cut short.
    if (directory == nullptr || std::strlen(directory) >= rt2dFONTPATHLENGTH) return nullptr;
    RWSRCGLOBAL(stringFuncs).vecStrcpy(S.fontPath, directory);
    return directory;
}

Rt2dFont *Rt2dFontCreateRecord(void)
{
    Rt2dFont *font = (Rt2dFont *)RwFreeListAllocEntry(S.fontFreeList);
    if (font == nullptr) return nullptr;
    std::memset(font, 0, sizeof(*font));
    font->kind = rt2dFONTOUTLINE;
    font->height = 1.0f;
    font->show = Rt2dBitmapFontShow;
    return font;
}

RwBool Rt2dFontDestroy(Rt2dFont *font)
{
    if (font == nullptr) return FALSE;
    for (Rt2dGlyph &glyph : font->glyphs)
        if (glyph.path != nullptr) Rt2dPathDestroy(glyph.path);
    if (font->dict != nullptr) RwTextureDictionaryDestroy(font->dict);
    RwFreeListFreeEntry(S.fontFreeList, font);
    return TRUE;
}

Rt2dFont *Rt2dFontSetSpacing(Rt2dFont *font, RwReal spacing)
{
    font->spacing = spacing;
    return font;
}

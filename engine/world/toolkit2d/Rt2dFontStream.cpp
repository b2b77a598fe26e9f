// The font chunk (type 0x199) of a bitmap font: a 7,460-byte record of 32-bit
// little-endian fields in a struct chunk, then the font's texture dictionary.
// Words that hold pointers in memory are stored as 0, except a glyph's raster
// word, stored as 1 when the glyph has a page; the reader finds each page
// again by its letter in the dictionary it reads.
#include <cstring>

#include "Rt2dFontInternal.h"

namespace {

// Converts a bitmap font to and from its stored form through fixed byte offsets that writer and
// reader share. Writing fills one zeroed buffer and sends it after the chunk headers, then the
// dictionary. Reading starts at the struct chunk, so the font chunk's own header must already have
// been consumed; it fills a new record, loads the dictionary and only then links glyphs to
// rasters. A failed read destroys the partly built font and returns null.
constexpr RwUInt32 kRecordSize = 7460;
constexpr RwUInt32 kGlyphSize = 28;
constexpr RwUInt32 kGlyphsAt = 24;
// With 256 glyphs the glyph table takes 24 to 7192, the page letters run to 7448, the show word to
// 7452 and the two reserved words to 7460.
constexpr RwUInt32 kPagesAt = kGlyphsAt + rt2dFONTGLYPHS * kGlyphSize;
constexpr RwUInt32 kShowAt = kPagesAt + rt2dFONTGLYPHS;
constexpr RwUInt32 kReservedAt = kShowAt + 4;
static_assert(kReservedAt + 8 == kRecordSize, "the font record is 7,460 bytes");

void PutWord(RwUInt8 *at, RwUInt32 value)
{
    // Shifting fixes the byte order whatever the host's own: 0x199 is stored as 99 01 00 00.
    for (int i = 0; i < 4; ++i) at[i] = (RwUInt8)(value >> (8 * i));
}
void PutReal(RwUInt8 *at, RwReal value)
{
    RwUInt32 bits;
    // Copies the bit pattern, so a real comes back exactly: 1.0 travels as 0x3F800000.
    std::memcpy(&bits, &value, 4);
    PutWord(at, bits);
}
RwUInt32 GetWord(const RwUInt8 *at)
{
    return (RwUInt32)at[0] | (RwUInt32)at[1] << 8 | (RwUInt32)at[2] << 16 | (RwUInt32)at[3] << 24;
}
RwReal GetReal(const RwUInt8 *at)
{
    const RwUInt32 bits = GetWord(at);
    RwReal value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

// Gives the size of the chunk's contents without the font chunk's own header; a null font or one
// that is not a bitmap font gives 0.
RwUInt32 Rt2dFontStreamGetSize(const Rt2dFont *font)
{
    if (font == nullptr || font->kind != rt2dFONTBITMAP) return 0;
    const RwUInt32 record = rwCHUNKHEADERSIZE + kRecordSize;
    if (font->dict == nullptr) return record;
    return record + rwCHUNKHEADERSIZE + RwTextureDictionaryStreamGetSize(font->dict);
}

const Rt2dFont *Rt2dFontStreamWrite(const Rt2dFont *font, RwStream *stream)
{
    if (font == nullptr || stream == nullptr || font->kind != rt2dFONTBITMAP) return nullptr;
    // Zeroing supplies every word not set below, among them the one at 20, the last of each glyph
    // and the show word.
    RwUInt8 record[kRecordSize] = {};
    PutWord(record + 0, font->kind);
    PutReal(record + 4, font->height);
    PutReal(record + 8, font->baseline);
    PutReal(record + 12, font->spacing);
    PutWord(record + 16, font->flags);
    for (RwInt32 i = 0; i < rt2dFONTGLYPHS; ++i) {
        const Rt2dGlyph &g = font->glyphs[i];
        RwUInt8 *at = record + kGlyphsAt + kGlyphSize * (RwUInt32)i;
        PutReal(at + 0, g.width);
        PutWord(at + 4, g.raster != nullptr ? 1u : 0u);
        PutReal(at + 8, g.uLeft);
        PutReal(at + 12, g.vTop);
        PutReal(at + 16, g.uRight);
        PutReal(at + 20, g.vBottom);
    }
    std::memcpy(record + kPagesAt, font->pages, rt2dFONTGLYPHS);
    PutWord(record + kReservedAt, font->reserved[0]);
    PutWord(record + kReservedAt + 4, font->reserved[1]);

    // The size goes ahead of the contents, so it must match what the following writes produce. A
    // later failure leaves the earlier bytes in the stream.
    if (!RwStreamWriteChunkHeader(stream, rwID_2DFONT, Rt2dFontStreamGetSize(font), rwLIBRARYVERSION) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, kRecordSize, rwLIBRARYVERSION) ||
        !RwStreamWrite(stream, record, kRecordSize))
        return nullptr;
    if (font->dict != nullptr && !RwTextureDictionaryStreamWrite(font->dict, stream)) return nullptr;
    return font;
}

Rt2dFont *Rt2dFontStreamRead(RwStream *stream)
{
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr) || length != kRecordSize) return nullptr;
    Rt2dFont *font = Rt2dFontCreateRecord();
    if (font == nullptr) return nullptr;
    RwUInt8 record[kRecordSize];
    // Only bitmap fonts are stored: nothing could draw another kind read back.
    if (RwStreamRead(stream, record, kRecordSize) != kRecordSize || GetWord(record) != rt2dFONTBITMAP) {
        Rt2dFontDestroy(font);
        return nullptr;
    }
    font->kind = rt2dFONTBITMAP;
    font->height = GetReal(record + 4);
    font->baseline = GetReal(record + 8);
    font->spacing = GetReal(record + 12);
    font->flags = GetWord(record + 16);
    // Remembers which glyphs need a raster until the dictionary has been read; meanwhile their
    // raster pointers stay null from Rt2dFontCreateRecord.
    bool hasPage[rt2dFONTGLYPHS];
    for (RwInt32 i = 0; i < rt2dFONTGLYPHS; ++i) {
        const RwUInt8 *at = record + kGlyphsAt + kGlyphSize * (RwUInt32)i;
        Rt2dGlyph &g = font->glyphs[i];
        g.width = GetReal(at + 0);
        hasPage[i] = GetWord(at + 4) != 0;
        g.uLeft = GetReal(at + 8);
        g.vTop = GetReal(at + 12);
        g.uRight = GetReal(at + 16);
        g.vBottom = GetReal(at + 20);
    }
    std::memcpy(font->pages, record + kPagesAt, rt2dFONTGLYPHS);

    if (!RwStreamFindChunk(stream, rwID_TEXDICTIONARY, nullptr, nullptr) ||
        (font->dict = RwTextureDictionaryStreamRead(stream)) == nullptr) {
        // The dictionary pointer is still null here, so Rt2dFontDestroy frees just the record.
        Rt2dFontDestroy(font);
        return nullptr;
    }
    for (RwInt32 i = 0; i < rt2dFONTGLYPHS; ++i) {
        if (!hasPage[i]) continue;
        // The page byte becomes a one-letter name, such as "a", matching the names the font loader
        // gives its textures.
        const RwChar name[2] = {(RwChar)font->pages[i], 0};
        const RwTexture *texture = RwTextureDictionaryFindNamedTexture(font->dict, name);
        if (texture == nullptr || texture->raster == nullptr) {
            Rt2dFontDestroy(font);
            return nullptr;
        }
        // The glyph borrows this raster from the font's dictionary, so it must not be freed
        // through the glyph.
        font->glyphs[i].raster = texture->raster;
    }
    font->show = Rt2dBitmapFontShow;
    return font;
}

#pragma once
// The glyph table of the debug character set.
#include <array>

#include "RtCharset.h"

using RtCharsetGlyphTable = std::array<RwUInt8, rtCHARSETGLYPHCOUNT * rtCHARSETGLYPHHEIGHT>;
extern const RtCharsetGlyphTable RtCharsetGlyphs;

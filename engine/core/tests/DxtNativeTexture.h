#pragma once
// Native texture chunks of block-compressed textures, as a tool that
// compresses textures would store them: the engine only reads such textures
// and writes back what it read, so the tests build the first ones by hand.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rwcore.h"

struct DxtNativeTexture {
    const char *name = "blocks";
    RwUInt32 platform = 8;
    RwUInt8 compression = 1;  // DXT1 to DXT5
    RwUInt32 format = rwRASTERFORMAT565;
    RwUInt16 width = 8, height = 8;
    std::vector<RwUInt8> level;  // the one stored level; empty: 32 bytes of a pattern
};

inline std::vector<RwUInt8> DxtChunk(const DxtNativeTexture &t)
{
    std::vector<RwUInt8> level = t.level;
    if (level.empty())
        for (RwUInt8 i = 0; i < 32; ++i) level.push_back((RwUInt8)(i * 13));
    std::vector<RwUInt8> body(88);
    auto put = [&](size_t at, RwUInt32 v) {
        for (int i = 0; i < 4; ++i) body[at + i] = (RwUInt8)(v >> (8 * i));
    };
    put(0, t.platform);
    put(4, 0x1102);  // linear filter, wrap U, clamp V
    std::memcpy(&body[8], t.name, std::strlen(t.name));
    put(72, t.format);
    put(76, 0);  // has alpha: the reader takes the mark from the format
    body[80] = (RwUInt8)t.width;
    body[81] = (RwUInt8)(t.width >> 8);
    body[82] = (RwUInt8)t.height;
    body[83] = (RwUInt8)(t.height >> 8);
    body[84] = 16;
    body[85] = 1;
    body[86] = rwRASTERTYPETEXTURE;
    body[87] = t.compression;
    body.resize(92);
    put(88, (RwUInt32)level.size());
    body.insert(body.end(), level.begin(), level.end());
    std::vector<RwUInt8> chunk(12 + body.size());
    const RwUInt32 head[3] = {rwID_STRUCT, (RwUInt32)body.size(), 0x310};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i) chunk[4 * w + i] = (RwUInt8)(head[w] >> (8 * i));
    std::copy(body.begin(), body.end(), chunk.begin() + 12);
    return chunk;
}

// Reads one native texture chunk through the driver's reader; null when refused.
inline RwTexture *ReadNativeTexture(std::vector<RwUInt8> chunk)
{
    RwMemory mem{chunk.data(), (RwUInt32)chunk.size()};
    RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RwTexture *texture = nullptr;
    if (!RWSRCGLOBAL(stdFunc).slot[rwSTANDARDNATIVETEXTUREREAD](s, &texture, (RwInt32)chunk.size())) texture = nullptr;
    RwStreamClose(s, nullptr);
    return texture;
}

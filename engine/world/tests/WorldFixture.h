#pragma once
// Shared by the world library's suites: an engine started with the world
// library attached, memory streams written by the engine's own writers, and
// small objects built in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineFixture.h"
#include "WrittenBytes.h"
#include "rpworld.h"

namespace wt {

using ::TakeError;
using ::Written;

using Bytes = std::vector<RwUInt8>;

// A memory stream over bytes, positioned after the first chunk header of
// `type`; or, with `copied`, a stream that only copies the bytes out as a
// file stream does (a memory stream lets the readers take arrays in place).
class Reader {
public:
    explicit Reader(const Bytes &bytes, RwUInt32 type = 0, bool copied = false) : data_(bytes)
    {
        memory_ = RwMemory{data_.data(), (RwUInt32)data_.size()};
        if (copied) {
            RwStreamCustom custom{};
            custom.sfnread = [](void *data, void *buffer, RwUInt32 length) {
                auto *m = (RwMemory *)data;
                length = std::min(length, m->length);
                std::memcpy(buffer, m->start, length);
                m->start += length;
                m->length -= length;
                return length;
            };
            custom.sfnskip = [](void *data, RwUInt32 offset) -> RwBool {
                auto *m = (RwMemory *)data;
                if (offset > m->length) return FALSE;
                m->start += offset;
                m->length -= offset;
                return TRUE;
            };
            custom.data = &memory_;
            stream_ = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMREAD, &custom);
        } else {
            stream_ = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory_);
        }
        if (type != 0) found_ = RwStreamFindChunk(stream_, type, nullptr, nullptr);
    }
    ~Reader() { RwStreamClose(stream_, nullptr); }
    RwStream *operator*() const { return stream_; }
    bool found() const { return found_; }

private:
    Bytes data_;
    RwMemory memory_{};
    RwStream *stream_ = nullptr;
    bool found_ = true;
};

// Little-endian words for hand-made chunks.
inline void Put32(Bytes &b, RwUInt32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back((RwUInt8)(v >> (8 * i)));
}
inline void PutReal(Bytes &b, RwReal r)
{
    RwUInt32 v;
    std::memcpy(&v, &r, 4);
    Put32(b, v);
}
inline void PutHeader(Bytes &b, RwUInt32 type, RwUInt32 length, RwUInt32 version = rwLIBRARYVERSION)
{
    Put32(b, type);
    Put32(b, length);
    Put32(b, version);
}
inline RwUInt32 Get32(const Bytes &b, size_t at)
{
    return (RwUInt32)b[at] | (RwUInt32)b[at + 1] << 8 | (RwUInt32)b[at + 2] << 16 | (RwUInt32)b[at + 3] << 24;
}
inline void Set32(Bytes &b, size_t at, RwUInt32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = (RwUInt8)(v >> (8 * i));
}
// The offset of the first chunk header of `type` whose version word follows
// at +8 (a search for the chunk's bytes, not a parse).
inline size_t FindHeader(const Bytes &b, RwUInt32 type, size_t from = 0)
{
    for (size_t i = from; i + 12 <= b.size(); ++i)
        if (Get32(b, i) == type && Get32(b, i + 8) == rwLIBRARYVERSION) return i;
    return SIZE_MAX;
}

// Starts the engine with the world library attached; `attach` registers
// further plugins before the engine opens.
inline bool StartWorldEngine(RwDeviceGetFunction device = RwNullGetDevice, void *window = nullptr,
                             RwBool (*attach)() = nullptr)
{
    static int dummy = 0;
    RwEngineSetDeviceGetFunction(device);
    RwEngineOpenParams params{window != nullptr ? window : (device == RwNullGetDevice ? (void *)&dummy : nullptr)};
    return RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && (attach == nullptr || attach()) &&
           RwEngineOpen(&params) && RwEngineStart();
}

inline void StopWorldEngine() { ResetEngine(); }

class WorldEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWorldEngine());
        TakeError();
    }
    void TearDown() override { StopWorldEngine(); }
};

// A grid of (n+1) x (n+1) vertices in the z = 0 plane, 2 n n triangles facing
// +z, with the chosen format; per-vertex data follows the position.
inline RpGeometry *MakeGrid(RwInt32 n, RwUInt32 format, RpMaterial *material = nullptr, RwReal size = 1.0f)
{
    const RwInt32 side = n + 1;
    RpGeometry *g = RpGeometryCreate(side * side, 2 * n * n, format);
    if (g == nullptr) return nullptr;
    RpMorphTarget &t = g->morphTarget[0];
    for (RwInt32 y = 0; y < side; ++y) {
        for (RwInt32 x = 0; x < side; ++x) {
            const RwInt32 i = y * side + x;
            t.verts[i] = RwVector3{size * x / n - size / 2, size * y / n - size / 2, 0};
            if (t.normals) t.normals[i] = RwVector3{0, 0, 1};
            if (g->preLitLum) g->preLitLum[i] = RwRGBA{(RwUInt8)(10 * x), (RwUInt8)(10 * y), 200, 255};
            for (RwInt32 s = 0; s < g->numTexCoordSets; ++s)
                g->texCoords[s][i] = RwTexCoords{(RwReal)x / n + s, (RwReal)y / n};
        }
    }
    RwInt32 k = 0;
    for (RwInt32 y = 0; y < n; ++y) {
        for (RwInt32 x = 0; x < n; ++x) {
            const RwUInt16 a = (RwUInt16)(y * side + x), b = (RwUInt16)(a + 1), c = (RwUInt16)(a + side),
                           d = (RwUInt16)(c + 1);
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[k], a, b, d);
            RpGeometryTriangleSetMaterial(g, &g->triangles[k++], material);
            RpGeometryTriangleSetVertexIndices(g, &g->triangles[k], a, d, c);
            RpGeometryTriangleSetMaterial(g, &g->triangles[k++], material);
        }
    }
    RpMorphTargetCalcBoundingSphere(&t, &t.boundingSphere);
    return RpGeometryUnlock(g);
}

}  // namespace wt

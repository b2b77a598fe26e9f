#pragma once
// The data of a race built in code: files written under their game paths,
// models of box atomics and flat worlds made with the engine's writers.
#include <cstring>
#include <string>
#include <vector>

#include "RpUserData.h"
#include "TestDir.h"
#include "WorldBuild.h"
#include "game/core/GameMemory.h"
#include "game/engine/NamePlugins.h"
#include "rpworld.h"

using Bytes = std::vector<uint8_t>;

struct RaceData {
    // A data file, written under its game path ('\' separators).
    static void File(const std::string& path, const Bytes& bytes)
    {
        TestDir::Write(ToDisk(path), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    static void File(const std::string& path, const std::string& text) { TestDir::Write(ToDisk(path), text); }
    static std::string ToDisk(std::string path)
    {
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }

    // A box of half size `half` round the origin, faces pointing outwards
    // (inwards with `inwards`), as the geometry of one atomic.
    static RpGeometry* BoxGeometry(float half, bool inwards = false)
    {
        RpGeometry* g = RpGeometryCreate(8, 12, 0);
        for (int i = 0; i < 8; ++i)
            g->morphTarget[0].verts[i] = {i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half};
        // Two triangles per face, wound so that the normal points outwards.
        static const RwUInt16 faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (int t = 0; t < 12; ++t) {
            const RwUInt16* f = faces[t];
            if (inwards)
                RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], f[0], f[2], f[1]);
            else
                RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], f[0], f[1], f[2]);
        }
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
        RpGeometryUnlock(g);
        return g;
    }

    // One atomic of a clump: its name, where its frame sits and the user-data
    // texts of its frame (one array per inner list).
    struct AtomicDesc {
        std::string name;
        RwVector3 position{};
        float half = 1;
        std::vector<std::vector<std::string>> userData;
        bool inwards = false;
    };

    // A clump of boxes, each atomic on its own child frame.
    static RpClump* MakeClump(const std::vector<AtomicDesc>& atomics)
    {
        RpClump* clump = RpClumpCreate();
        RwFrame* root = RwFrameCreate();
        RpClumpSetFrame(clump, root);
        for (const AtomicDesc& desc : atomics) {
            RwFrame* frame = RwFrameCreate();
            RwFrameTranslate(frame, &desc.position, rwCOMBINEREPLACE);
            RwFrameAddChild(root, frame);
            for (const auto& texts : desc.userData) {
                const RwInt32 index =
                    RpUserDataFrameAddArray(frame, "links", rpSTRINGUSERDATA, static_cast<RwInt32>(texts.size()));
                RpUserDataArray* array = RpUserDataFrameGetArray(frame, index);
                for (size_t i = 0; i < texts.size(); ++i)
                    RpUserDataArraySetString(array, static_cast<RwInt32>(i), texts[i].c_str());
            }
            RpAtomic* atomic = RpAtomicCreate();
            RpGeometry* geometry = BoxGeometry(desc.half, desc.inwards);
            RpAtomicSetGeometry(atomic, geometry, 0);
            RpGeometryDestroy(geometry);
            RpAtomicSetFrame(atomic, frame);
            if (!desc.name.empty()) NameAtomic(atomic, desc.name.c_str());
            RpClumpAddAtomic(clump, atomic);
        }
        return clump;
    }

    static void NameAtomic(RpAtomic* atomic, const char* name)
    {
        char*& slot = *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(atomic) + gAtomicNameOffset);
        MemFree(slot);
        slot = static_cast<char*>(MemAlloc(std::strlen(name) + 1));
        std::strcpy(slot, name);
    }

    static std::vector<RpAtomic*> AtomicsOf(RpClump* clump)
    {
        std::vector<RpAtomic*> out;
        RpClumpForEachAtomic(
            clump,
            [](RpAtomic* a, void* d) {
                static_cast<std::vector<RpAtomic*>*>(d)->push_back(a);
                return a;
            },
            &out);
        return out;
    }

    static Bytes ClumpBytes(RpClump* clump)
    {
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        RpClumpStreamWrite(clump, stream);
        RwMemory memory{};
        RwStreamClose(stream, &memory);
        Bytes bytes(memory.start, memory.start + memory.length);
        RwFree(memory.start);
        RpClumpDestroy(clump);
        return bytes;
    }

    // A model file of one box atomic.
    static void Model(const std::string& path, float half = 1)
    {
        File(path, ClumpBytes(MakeClump({{"body", {0, 0, 0}, half, {}, false}})));
    }

    // A flat square world of side 2 x `half` at height 0, whose origin is
    // `origin`, as the bytes of its world chunk.
    static Bytes WorldBytes(float half, RwVector3 origin = {0, 0, 0})
    {
        WorldBuildInput input;
        input.flags = 0;
        input.positions = {{origin.x - half, origin.y, origin.z - half},
                           {origin.x + half, origin.y, origin.z - half},
                           {origin.x + half, origin.y, origin.z + half},
                           {origin.x - half, origin.y, origin.z + half}};
        input.triangles = {{{0, 2, 1}, 0}, {{0, 3, 2}, 0}};
        RpMaterial* material = RpMaterialCreate();
        input.materials = {material};
        RpWorld* world = WorldBuildCreate(input);
        RpMaterialDestroy(material);
        world->worldOrigin = origin;
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        RpWorldStreamWrite(world, stream);
        RwMemory memory{};
        RwStreamClose(stream, &memory);
        Bytes bytes(memory.start, memory.start + memory.length);
        RwFree(memory.start);
        RpWorldDestroy(world);
        return bytes;
    }

};

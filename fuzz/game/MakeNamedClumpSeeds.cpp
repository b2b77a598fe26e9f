// Writes the seed corpus of the named-clump fuzz target with the engine's own
// writers: game_named_clump_seeds <corpus folder>.
#include <cstdio>
#include <cstring>
#include <string>

#include "WorldFuzz.h"
#include "game/engine/NamePlugins.h"

namespace {

RwBool AttachWithNames() { return RpWorldPluginAttach() && RpAtomicNamePluginAttach() && RpMaterialNamePluginAttach(); }

// Stores a heap copy of the text in the object's plugin data, found by its byte offset. The slot's
// old pointer is overwritten without being freed, so call this once per object.
void Name(void *object, RwInt32 offset, const char *name)
{
    char *&slot = *(char **)(void *)((RwUInt8 *)object + offset);
    slot = (char *)std::malloc(std::strlen(name) + 1);
    std::strcpy(slot, name);
}

}  // namespace

int main(int argc, char **argv)
{
    // The plugins must attach while the engine starts, before any object is created; the name
    // offsets used below are read only afterwards.
    if (argc != 2 || !fuzzworld::Start(AttachWithNames)) return 2;
    RpMaterial *material = RpMaterialCreate();
    Name(material, gMaterialNameOffset, "asphalt");
    RpGeometry *g = RpGeometryCreate(3, 1, rpGEOMETRYNORMALS);
    // Gives the points (0,0), (1,1) and (2,4), which are not in line, so the triangle has an area.
    for (int i = 0; i < 3; ++i) g->morphTarget[0].verts[i] = RwVector3{(RwReal)i, (RwReal)(i * i), 0};
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
    RpGeometryUnlock(g);
    RpClump *clump = RpClumpCreate();
    RwFrame *frame = RwFrameCreate();
    RpClumpSetFrame(clump, frame);
    for (const char *name : {"emitter01", "launch", ""}) {
        RpAtomic *a = RpAtomicCreate();
        RpAtomicSetGeometry(a, g, 0);
        RpAtomicSetFrame(a, frame);
        // The empty name leaves the slot untouched, so the corpus also covers an atomic without a
        // name.
        if (*name) Name(a, gAtomicNameOffset, name);
        RpClumpAddAtomic(clump, a);
    }
    // The atomics hold their own references to the geometry, and it to the material, so only the
    // creator's references go here.
    RpGeometryDestroy(g);
    RpMaterialDestroy(material);
    RwStream *stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const bool wrote = RpClumpStreamWrite(clump, stream) != nullptr;
    RwMemory mem{};
    // Closing hands the written block over to mem, which is why it can outlive the clump and is
    // released with RwFree at the end.
    RwStreamClose(stream, &mem);
    RpClumpDestroy(clump);
    FILE *f = std::fopen((std::string(argv[1]) + "/named_clump").c_str(), "wb");
    const bool ok = f != nullptr && wrote && std::fwrite(mem.start, 1, mem.length, f) == mem.length;
    if (f) std::fclose(f);
    RwFree(mem.start);
    return ok ? 0 : 1;
}

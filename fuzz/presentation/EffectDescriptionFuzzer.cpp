// Untrusted bytes as a sequence of effect-description calls with arbitrary
// arguments on one scripted effect, which is then registered (its own
// description file is empty), stepped, drawn and deleted with the rest.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "RpCollision.h"
#include "RpHAnim.h"
#include "RpMorph.h"
#include "RpSkin.h"
#include "RpMatFX.h"
#include "RpParticles.h"
#include "RpRandom.h"
#include "RwNullDriver.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/engine/NamePlugins.h"
#include "game/engine/RayQuery.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "presentation/effects/AtomicExtInfos.h"
#include "presentation/effects/TSFXManager.h"
#include "presentation/effects/TSFX_Script.h"
#include "script/calls/Effects.h"
#include "script/host/TScriptHost.h"

// Takes a scripted effect from description calls to deletion, once per input. Start builds the
// state that lasts across inputs: the engine, a scratch folder of small files, the script host and
// the entity "e". Each input then gets its own TSFXManager and TSFX_Script. Reader turns the bytes
// into choices and arguments, and Call spends them on one EffectFnc function at a time. The result
// of Register decides whether the effect is run or deleted at once.
extern uint8_t gGameState;

namespace {

// Start creates the quads "a" and "b", the entity "e" and files for "c", "p" and "fuzz", so those
// names have something to find, while "missing" has nothing behind it.
const char* const kNames[] = {"a", "b", "all_atomics", "e", "c.dff", "p", "fuzz", "missing", "", "c"};

// A quad of one material with texture coordinates, as an atomic named `name`.
RpAtomic* Quad(const char* name)
{
    RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT | rpGEOMETRYPOSITIONS);
    RpMaterial* material = RpMaterialCreate();
    // The two bits of i pick the corner: i = 2 lands at (0, 0, 1) and i = 3 at (1, 0, 1).
    for (int i = 0; i < 4; ++i) {
        g->morphTarget[0].verts[i] = {static_cast<float>(i & 1), 0, static_cast<float>(i >> 1)};
        g->texCoords[0][i] = {static_cast<float>(i & 1), static_cast<float>(i >> 1)};
        g->preLitLum[i] = {255, 255, 255, 255};
    }
    // Both triangles share the edge 1-2 and wind the same way, so their normals agree.
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 2, 1);
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[1], 1, 2, 3);
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], material);
    RpGeometryTriangleSetMaterial(g, &g->triangles[1], material);
    // The geometry holds its own reference by now, so this gives up only the creator's.
    RpMaterialDestroy(material);
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    // Unlocking builds the meshes from the triangles, so indices and materials must be set before
    // it.
    RpGeometryUnlock(g);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    RpAtomicSetFrame(atomic, RwFrameCreate());
    // The name is plugin data: a pointer stored gAtomicNameOffset bytes into the atomic, so the
    // name plugin must be attached before any quad is made. Each atomic gets its own RwMalloc
    // copy.
    char*& slot = *reinterpret_cast<char**>(reinterpret_cast<RwUInt8*>(atomic) + gAtomicNameOffset);
    slot = static_cast<char*>(RwMalloc(std::strlen(name) + 1));
    std::strcpy(slot, name);
    return atomic;
}

RpClump* TwoQuads()
{
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    for (const char* name : {"a", "b"}) {
        RpAtomic* atomic = Quad(name);
        // Hanging the quad's frame under the root makes it follow the clump and puts it in the
        // hierarchy that is written to the stream.
        RwFrameAddChild(root, RpAtomicGetFrame(atomic));
        RpClumpAddAtomic(clump, atomic);
    }
    return clump;
}

void Write(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "wb");
    // Later steps count on these files, so a run without them stops here.
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The engine, the files the calls may name, an entity "e" and the host.
bool Start()
{
    static bool started = false;
    if (started) return true;
    char folder[] = "/tmp/kv_sfx_fuzz_XXXXXX";
    // The relative paths used from here on resolve inside this new folder, which keeps parallel
    // runs apart.
    if (!mkdtemp(folder) || chdir(folder) != 0) return false;
    std::filesystem::create_directories("SFX/TEXTURES");
    RwEngineSetDeviceGetFunction(RwNullGetDevice);
    static int param = 0;
    RwEngineOpenParams params{&param};
    // Plugins enlarge the engine's objects, so they attach after RwEngineInit and before
    // RwEngineOpen; the && chain keeps that order and stops at the first failure.
    if (!(RwEngineInit(nullptr, 0) && RpWorldPluginAttach() && RpMatFXPluginAttach() && RpAtomicNamePluginAttach() &&
          RpMaterialNamePluginAttach() && RpHAnimPluginAttach() && RpSkinPluginAttach() && RpRandomPluginAttach() && RpCollisionPluginAttach() &&
          RpParticlesAtomicPluginAttach() && RpAtomicExtInfosPluginAttach() && RpMorphPluginAttach() && RpWorldRayQueryPluginAttach() &&
          RwEngineOpen(&params) && RwEngineStart()))
        return false;
    RwTextureDictionarySetCurrent(RwTextureDictionaryCreate());
    gTPackFileSystem = new TPackFileSystem;
    gFileInterface = RwEngineGetFileFunctions();
    PackInstallFileFunctions(gFileInterface);
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "SFX/c.dff");
    // This clump serves only to produce c.dff; the entity below gets a second one of its own.
    RpClump* clump = TwoQuads();
    RpClumpStreamWrite(clump, stream);
    RwStreamClose(stream, nullptr);
    RpClumpDestroy(clump);
    Write("SFX/fuzz.lua", "");
    Write("SFX/c.lua", "mesh('c.dff') ambiante(2, 1, 2, 3) terminate(3)");
    Write("SFX/p.ini", "kind 1\r\nvelocityK1 1\r\nrender_mode normal\r\nmax_particles 8\r\nduration 5\r\n"
                       "begin_size 1\r\nend_size 2\r\nbegin_color 1,2,3,4\r\nend_color 5,6,7,8\r\nsprite s\r\n"
                       "nb_sprites 2\r\n");
    gGameState = 2;
    gFrameTime = 0.05f;
    gTScriptHost = new TScriptHost;
    gTEntityManager = new TEntityManager;
    auto* entity = new TEntity(kEntityPlain, "e", nullptr, nullptr, 0);
    entity->clump = TwoQuads();
    gTEntityManager->all.Add(NameKey(0, "e"), entity);
    // Set last, so an earlier failure never counts as a finished setup.
    started = true;
    return true;
}

// Hands out the input front to back. Past the end Byte gives 0, so a call cut short still gets all
// its arguments.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Joins four bytes, high byte first. With the top bit set the value passes through as a
    // negative number; otherwise it is folded into -8 to 55. Bytes 0, 0, 0, 10 give 2, and an
    // exhausted input gives -8.
    int Int()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        // Mostly small numbers, sometimes anything.
        return (v & 0x80000000u) ? static_cast<int>(v) : static_cast<int>(v % 64) - 8;
    }
    // Quarter steps, -2 to 13.75 for the small values; never infinite or NaN.
    float Float()
    {
        const int v = Int();
        return static_cast<float>(v) / 4.0f;
    }
    // A first byte below 200 picks a listed name: 13 gives index 3, "e". Others build up to 79
    // characters, where | 1 rules out a zero byte that would end the text early. Such a result
    // lives in text_ and lasts only until Text builds another.
    const char* Text()
    {
        const uint8_t pick = Byte();
        if (pick < 200) return kNames[pick % (sizeof kNames / sizeof *kNames)];
        const size_t length = Byte() % 80;
        text_.clear();
        for (size_t i = 0; i < length; ++i) text_ += static_cast<char>(Byte() | 1);
        return text_.c_str();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    std::string text_;
};

void Call(Reader& in)
{
    using namespace EffectFnc;
    switch (in.Byte() % 24) {
    case 0: SetEndFrame(in.Int()); break;
    case 1: SetMesh(in.Text()); break;
    // The first name is copied because the second Text may rewrite the buffer it points to.
    case 2: { const char* file = in.Text(); std::string keep = file; SetChildMesh(keep.c_str(), in.Text()); break; }
    case 3: SetEntity(in.Text()); break;
    case 4: SetObject(in.Text()); break;
    case 5: SetRenderMode(in.Byte() & 1 ? "additive" : "normal"); break;
    case 6: SetSprite(in.Int()); break;
    case 7: SetScale(in.Float(), in.Float(), in.Float()); break;
    case 8: SetFrameRate(in.Int()); break;
    case 9: BeginLoop(in.Int()); break;
    case 10: EndLoop(); break;
    case 11: SetClipping(in.Int()); break;
    case 12: SetClipDistance(in.Float()); break;
    case 13: SetEnvMap(in.Text()); break;
    case 14: { const int kind = in.Byte() % 5; AddModifier(kind, in.Int(), in.Float(), in.Float(), in.Float()); break; }
    case 15: { const int start = in.Int(), duration = in.Int(); std::string name = in.Text();
               AddLight(start, duration, name.c_str(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(),
                        in.Float(), in.Float(), in.Float(), in.Int()); break; }
    case 16: { const int start = in.Int(); std::string name = in.Text(); std::string file = in.Text();
               AddParticles(start, name.c_str(), file.c_str(), in.Int()); break; }
    case 17: { const int start = in.Int(); std::string a = in.Text(), b = in.Text();
               AddFlare(start, a.c_str(), b.c_str(), in.Text(), in.Int()); break; }
    case 18: { const int start = in.Int(); std::string name = in.Text(); AddAnim(start, name.c_str(), in.Float(), in.Int()); break; }
    case 19: { const int start = in.Int(); AddScript(start, in.Text()); break; }
    case 20: { std::string base = in.Text(); const int count = in.Int(); MapAnim(base.c_str(), count, in.Int(), in.Byte() & 1); break; }
    case 21: ChangeMap(in.Text()); break;
    case 22: SetMultiPassUV(in.Text()); break;
    // Only the value 23 gets here.
    default: ResetObjectName(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Start()) std::abort();
    gTSFXManager = new TSFXManager;
    auto* effect = new TSFX_Script("fuzz", gTScriptHost, "fuzz");
    Reader in(data, size);
    gCurrentSFXScript = effect;
    ++gSFXDescribing;
    // More is checked between calls only, so the last call may run on zeros. The cap bounds the
    // work for long inputs, and an empty input registers an effect with no calls made.
    for (int calls = 0; in.More() && calls < 256; ++calls) Call(in);
    --gSFXDescribing;
    if (gTSFXManager->Register("fuzz", effect)) {
        effect->SetActive(1);
        RwFrame* camera = RwFrameCreate();
        for (int tick = 0; tick < 8; ++tick) {
            gTSFXManager->Update();
            gTSFXManager->Render(camera);
        }
        RwFrameDestroy(camera);
    } else {
        // A refused effect was not taken over by the manager, so it is deleted here.
        delete effect;
    }
    // A new manager for each input keeps registered effects from reaching the next one.
    delete gTSFXManager;
    gTSFXManager = nullptr;
    return 0;
}

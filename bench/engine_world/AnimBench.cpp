// Hierarchical animation and skinning on the null device: skinned vertices
// (one and four weights, with normals) beside the same vertices and normals
// put through one matrix; a 64-node hierarchy advanced and its matrices
// updated each frame; and the animation chunk read from memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "AnimBuild.h"
#include "RpSkin.h"
#include "rpworld.h"

namespace {

constexpr RwInt32 kVertices = 10000;
constexpr RwInt32 kBones = 64;

// The && chain stops at the first plugin that fails to attach. Start runs it between RwEngineInit
// and RwEngineOpen, because plugins enlarge the engine's objects and so must register before it
// opens.
RwBool Attach() { return RpWorldPluginAttach() && RpHAnimPluginAttach() && RpSkinPluginAttach(); }

bool Start()
{
    // The lambda runs once, on the first call. A failed start is remembered too, so later calls
    // return false without trying again.
    static const bool started = [] {
        // Static because its address goes into the open parameters and has to stay valid after the
        // lambda returns.
        static int window = 0;
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        RwEngineOpenParams params{&window};
        return RwEngineInit(nullptr, 0) && Attach() && RwEngineOpen(&params) && RwEngineStart();
    }();
    return started;
}

RpAtomic *NoDraw(RpAtomic *atomic) { return atomic; }

RtQuaternion Turn(RwReal degrees, RwVector3 axis)
{
    // The factor is pi / 360, degrees to radians and halved in one step. For 40 degrees half is
    // 0.349, so s is 0.342 and the real part 0.940. The axis must have unit length, or the
    // quaternion will not.
    const RwReal half = degrees * 0.0087266462f, s = std::sin(half);
    return RtQuaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

// Root, then nine branches of seven nodes: 64 nodes.
std::vector<RwUInt32> BranchFlags()
{
    std::vector<RwUInt32> flags{0};
    for (int b = 0; b < 9; ++b)
        for (int k = 0; k < 7; ++k) {
            RwUInt32 f = 0;
            // The first node of a branch saves the root's matrix and the last one restores it, so
            // the next branch hangs from the root again. The ninth branch saves nothing, as no
            // sibling follows it.
            if (k == 0 && b < 8) f |= rpHANIMPUSHPARENTMATRIX;
            if (k == 6) f |= rpHANIMPOPPARENTMATRIX;
            flags.push_back(f);
        }
    return flags;
}

// `keys` keys a node over two seconds, each node turning its own way.
RpHAnimAnimation *Animation(RwInt32 nodes, RwInt32 keys)
{
    std::vector<AnimTrack> tracks((size_t)nodes);
    for (RwInt32 n = 0; n < nodes; ++n)
        for (RwInt32 k = 0; k < keys; ++k) {
            // Needs at least two keys, since keys - 1 is the divisor. Four keys fall at 0, 0.667,
            // 1.333 and 2 seconds, the last exactly on the duration given to AnimBuildHAnim.
            const RwReal t = 2.0f * (RwReal)k / (RwReal)(keys - 1);
            tracks[(size_t)n].push_back(
                AnimKey{t, Turn(40.0f * std::sin(t * 3 + (RwReal)n), {0.6f, 0.8f, 0}), {0.1f * (RwReal)n, 1, 0}});
        }
    return AnimBuildHAnim(tracks, 2.0f);
}

// A skinned grid posed once by its constructor; the benchmarks only read that pose. If the engine
// does not start, atomic stays null, which callers must test before using anything else.
struct Skinned {
    RwFrame *frame = nullptr;
    RpAtomic *atomic = nullptr;
    RpHAnimHierarchy *hierarchy = nullptr;
    std::vector<RwVector3> positions, normals;

    explicit Skinned(int weights)
    {
        if (!Start()) return;
        RpGeometry *g = RpGeometryCreate(kVertices, 0, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS);
        std::vector<RpSkinVertexWeights> w;
        std::vector<RwUInt32> bones;
        for (RwInt32 v = 0; v < kVertices; ++v) {
            // Lays the vertices out as a 100 by 100 grid: vertex 1234 gets x 0.34 and y 0.12.
            const RwVector3 p{(RwReal)(v % 100) * 0.01f, (RwReal)(v / 100) * 0.01f, 0.5f};
            g->morphTarget[0].verts[v] = p;
            g->morphTarget[0].normals[v] = RwVector3{0, 0.6f, 0.8f};
            positions.push_back(p);
            normals.push_back(g->morphTarget[0].normals[v]);
            const RwUInt32 b = (RwUInt32)v % kBones;
            if (weights == 1) {
                w.push_back({1, 0, 0, 0});
                bones.push_back(b);
            } else {
                w.push_back({0.4f, 0.3f, 0.2f, 0.1f});
                // Packs four bone indices a byte each, the first in the lowest byte. For b = 60
                // they are 60, 61, 3 and 9, giving 0x09033D3C. The offsets 0, 1, 7 and 13 are all
                // below kBones, so the four bones always differ.
                bones.push_back(b | ((b + 1) % kBones) << 8 | ((b + 7) % kBones) << 16 | ((b + 13) % kBones) << 24);
            }
        }
        frame = RwFrameCreate();
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        // Gives up the creator's reference; the atomic holds its own and keeps the geometry alive.
        RpGeometryDestroy(g);
        RpAtomicSetFrame(atomic, frame);
        atomic->renderCallBack = NoDraw; // only the skinning is measured
        std::vector<RwMatrix> bind((size_t)kBones);
        // Identity bind matrices leave the vertices where they are, so the pose alone decides each
        // bone's transform.
        for (RwMatrix &m : bind) RwMatrixSetIdentity(&m);
        RpSkin *skin = RpSkinCreate(atomic, kBones, w.data(), bones.data(), bind.data(), nullptr);
        const std::vector<RwUInt32> flags = BranchFlags();
        hierarchy = RpHAnimHierarchyCreate(kBones, flags.data(), nullptr, 0, rpHANIMQTKEYFRAMESTREAMSIZE);
        RpHAnimAnimation *a = Animation(kBones, 4);
        RpHAnimHierarchySetAnimation(hierarchy, a);
        // 0.7 seconds lies between the keys at 0.667 and 1.333, so the pose is an interpolated
        // one.
        RpHAnimHierarchyAdvanceTime(hierarchy, 0.7f);
        RpHAnimFrameSetHierarchy(frame, hierarchy);
        RpHAnimHierarchyUpdateMatrices(hierarchy);
        // The pose is in the matrices by now and nothing advances this hierarchy again, so the
        // animation is no longer needed.
        RpHAnimAnimationDestroy(a);
        RpSkinSetHierarchy(skin, hierarchy);
    }
};

void BM_SkinnedVertices(benchmark::State &state)
{
    // Static, as the library may call this function several times while it settles the iteration
    // count; both skins are built once, outside the timed loop.
    static Skinned one(1), four(4);
    Skinned &s = state.range(0) == 1 ? one : four;
    if (s.atomic == nullptr) return state.SkipWithError("no engine");
    for (auto _ : state) {
        RpSkinAtomicRender(s.atomic);
        benchmark::DoNotOptimize(s.atomic->geometry->morphTarget[0].verts[kVertices - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    state.SetLabel(state.range(0) == 1 ? "one weight" : "four weights");
}
BENCHMARK(BM_SkinnedVertices)->Arg(1)->Arg(4);

// The same vertices and normals through one matrix: what the skinning is
// measured against.
void BM_OneMatrixTransform(benchmark::State &state)
{
    static Skinned s(1);
    if (s.atomic == nullptr) return state.SkipWithError("no engine");
    std::vector<RwVector3> p((size_t)kVertices), n((size_t)kVertices);
    // Bone 5's matrix comes from the pose set in the constructor, so this is a real rotation and
    // translation.
    const RwMatrix &m = s.hierarchy->pMatrixArray[5];
    for (auto _ : state) {
        // Results go to separate arrays, so each iteration transforms the same unchanged input.
        RwVector3TransformPoints(p.data(), s.positions.data(), kVertices, &m);
        RwVector3TransformVectors(n.data(), s.normals.data(), kVertices, &m);
        benchmark::DoNotOptimize(p.back());
        benchmark::DoNotOptimize(n.back());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_OneMatrixTransform);

// A frame's work for a 64-node hierarchy as the game plays it: advance by a
// sixtieth of a second, then the matrices, written into the bound frames.
void BM_HierarchyAdvanceAndUpdate(benchmark::State &state)
{
    if (!Start()) return state.SkipWithError("no engine");
    const std::vector<RwUInt32> flags = BranchFlags();
    std::vector<RwFrame *> frames;
    std::vector<RwInt32> ids;
    for (RwInt32 i = 0; i < kBones; ++i) {
        frames.push_back(RwFrameCreate());
        // A frame's id is its index and the same ids go to RpHAnimHierarchyCreate, which lets the
        // binding pair nodes with frames.
        RpHAnimFrameSetNodeId(frames.back(), i);
        ids.push_back(i);
        // Every other frame hangs directly from frames[0], whatever the branch flags say, so
        // destroying that one hierarchy at the end frees all 64.
        if (i > 0) RwFrameAddChild(frames[0], frames.back());
    }
    RpHAnimHierarchy *h =
        RpHAnimHierarchyCreate(kBones, flags.data(), ids.data(), rpHANIMHIERARCHYUPDATEMODELLINGMATRICES, 36);
    RpHAnimFrameSetHierarchy(frames[0], h);
    RpHAnimHierarchyBindFrames(h);
    RpHAnimAnimation *a = Animation(kBones, 30);
    RpHAnimHierarchySetAnimation(h, a);
    for (auto _ : state) {
        RpHAnimHierarchyAdvanceTime(h, 1.0f / 60.0f);
        RpHAnimHierarchyUpdateMatrices(h);
        benchmark::DoNotOptimize(h->pMatrixArray[kBones - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
    RwFrameDestroyHierarchy(frames[0]);
    RpHAnimAnimationDestroy(a);
}
BENCHMARK(BM_HierarchyAdvanceAndUpdate);

// A 64-node animation of 100 keys a node (6400 keyframes) read from memory.
void BM_AnimationChunkLoad(benchmark::State &state)
{
    if (!Start()) return state.SkipWithError("no engine");
    RpHAnimAnimation *a = Animation(kBones, 100);
    RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    RpHAnimAnimationWriteToStream(a, out);
    RwMemory chunk{};
    // Closing the write stream hands its buffer to chunk, which this function then owns and frees
    // with RwFree after the loop.
    RwStreamClose(out, &chunk);
    RpHAnimAnimationDestroy(a);
    for (auto _ : state) {
        // Copies only the descriptor, not the bytes, so each pass starts from the original address
        // and length.
        RwMemory in = chunk;
        RwStream *s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
        // Moves past the chunk header, since the read function expects to begin at the chunk's
        // contents.
        RwStreamFindChunk(s, rwID_HANIMANIMATION, nullptr, nullptr);
        RpHAnimAnimation *read = RpHAnimAnimationReadFromStream(s);
        benchmark::DoNotOptimize(read);
        // Freeing is inside the timed loop, so the figure covers both loading and destroying.
        RpHAnimAnimationDestroy(read);
        RwStreamClose(s, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)chunk.length);
    RwFree(chunk.start);
}
BENCHMARK(BM_AnimationChunkLoad);

}  // namespace

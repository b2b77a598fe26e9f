// Hot paths of the engine core: matrix products and inverses, hierarchy
// synchronisation, memory-stream reads and free-list allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "rwcore.h"

namespace {

// One started engine on the null driver for the whole run.
void EnsureEngine()
{
    // The function-local static makes the start-up run once; every later call only tests the
    // stored result. Nothing in these benchmarks stops the engine again, so they all share one
    // instance and must leave it usable for the next.
    static const bool started = [] {
        // Static because the engine keeps running after the lambda returns, and the address handed
        // over in the open parameters has to stay valid.
        static int window;
        RwEngineOpenParams params{&window};
        RwEngineSetDeviceGetFunction(RwNullGetDevice);
        return RwEngineInit(nullptr, 0) && RwEngineOpen(&params) && RwEngineStart();
    }();
    if (!started) std::abort();
}

// Turns by angle degrees about axis, then moves. The translation is concatenated after the
// rotation, so pos is not itself rotated: the first matrix of BM_MatrixMultiply ends with exactly
// (4, 5, 6) as its position.
RwMatrix Rotation(RwReal angle, RwVector3 axis, RwVector3 pos)
{
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    RwMatrixRotate(&m, &axis, angle, rwCOMBINEREPLACE);
    RwMatrixTranslate(&m, &pos, rwCOMBINEPOSTCONCAT);
    return m;
}

void BM_MatrixMultiply(benchmark::State &state)
{
    EnsureEngine();
    const RwMatrix a = Rotation(30, {1, 2, 3}, {4, 5, 6});
    const RwMatrix b = Rotation(-70, {0, 1, 0}, {1, 0, 0});
    RwMatrix dst;
    for (auto _ : state) {
        RwMatrixMultiply(&dst, &a, &b);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInvert(benchmark::State &state)
{
    EnsureEngine();
    RwMatrix src = Rotation(30, {1, 2, 3}, {4, 5, 6});
    // Argument 1 keeps the pure rotation and translation; argument 0 adds an uneven scale, so the
    // axes are no longer unit length and the orthonormal shortcut cannot apply.
    if (state.range(0) == 0) {
        const RwVector3 s{2, 1, 3};
        RwMatrixScale(&src, &s, rwCOMBINEPOSTCONCAT);  // general: adjugate path
    }
    RwMatrix dst;
    // The matrix is otherwise uninitialised, so the flags get a defined value before the first
    // call sees it.
    dst.flags = 0;
    for (auto _ : state) {
        RwMatrixInvert(&dst, &src);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "orthonormal" : "general");
}
BENCHMARK(BM_MatrixInvert)->Arg(0)->Arg(1);

// A 1 000-frame tree of branching factor 10 (1 + 10 + 100 + 889 frames), each
// frame turned and shifted from its parent.
struct Hierarchy {
    std::vector<RwFrame *> frames;
    Hierarchy()
    {
        frames.push_back(RwFrameCreate());
        for (size_t i = 1; i < 1000; ++i) {
            RwFrame *f = RwFrameCreate();
            const RwVector3 step{1, 0, 0.5f};
            const RwVector3 axis{0, 1, 0};
            RwFrameRotate(f, &axis, 5.0f * (RwReal)(i % 7), rwCOMBINEREPLACE);
            RwFrameTranslate(f, &step, rwCOMBINEPOSTCONCAT);
            // Frame i hangs under frame (i - 1) / 10: frames 1 to 10 under the root, 11 to 20
            // under frame 1, and 999 under 99, then 9, then 0. The last frame is therefore at the
            // deepest level.
            RwFrameAddChild(frames[(i - 1) / 10], f);
            frames.push_back(f);
        }
        // Settles the changes made while building, so that the first timed pass does not pay for
        // them.
        RwFrameSyncDirty();
    }
    // Destroying the root takes its descendants with it; the vector holds plain pointers and frees
    // no frame.
    ~Hierarchy() { RwFrameDestroyHierarchy(frames[0]); }
};

void BM_FrameSyncDirty(benchmark::State &state)
{
    EnsureEngine();
    Hierarchy h;
    const RwVector3 nudge{0, 0.01f, 0};
    for (auto _ : state) {
        // Moving the root puts every world matrix below it out of date, so each pass has all 1000
        // frames to recompute, which is the item count reported.
        RwFrameTranslate(h.frames[0], &nudge, rwCOMBINEPOSTCONCAT);
        RwFrameSyncDirty();
    }
    benchmark::DoNotOptimize(h.frames.back()->ltm);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameSyncDirty);

void BM_FrameGetWorldMatrix(benchmark::State &state)
{
    EnsureEngine();
    Hierarchy h;
    const RwVector3 nudge{0, 0.01f, 0};
    for (auto _ : state) {
        RwFrameTranslate(h.frames[0], &nudge, rwCOMBINEPOSTCONCAT);
        // There is no explicit sync in this loop: the matrix is asked for just after the root
        // moved, so the call itself has to bring it up to date.
        benchmark::DoNotOptimize(RwFrameGetWorldMatrix(h.frames.back()));
    }
    // Flushes what the last nudge left pending before the destructor of h takes the tree down.
    RwFrameSyncDirty();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameGetWorldMatrix);

// Reads a stream of 1 000 small chunks, each a header and four 32-bit words.
void BM_MemoryStreamRead(benchmark::State &state)
{
    EnsureEngine();
    RwStream *out = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    const RwInt32 body[4] = {1, 2, 3, 4};
    for (int i = 0; i < 1000; ++i) {
        RwStreamWriteChunkHeader(out, rwID_STRUCT, sizeof body, rwLIBRARYVERSION);
        RwStreamWriteInt32(out, body, sizeof body);
    }
    RwMemory mem{};
    // Closing the write stream hands its buffer to mem, which this function then owns and frees at
    // the end. Each chunk is a 12-byte header and 16 bytes of data, so mem.length is 28,000.
    RwStreamClose(out, &mem);
    RwInt32 values[4];
    for (auto _ : state) {
        RwStream *in = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        RwUInt32 length;
        while (RwStreamFindChunk(in, rwID_STRUCT, &length, nullptr)) RwStreamReadInt32(in, values, length);
        RwStreamClose(in, nullptr);
        benchmark::DoNotOptimize(values);
    }
    RwError atTheEnd;  // each pass ends on a failed find; clear its report
    RwErrorGet(&atTheEnd);
    state.SetBytesProcessed(state.iterations() * (int64_t)mem.length);
    RwFree(mem.start);
}
BENCHMARK(BM_MemoryStreamRead);

// Allocation of 64-byte records in bursts of 256, then release.
void BM_FreeListAlloc(benchmark::State &state)
{
    EnsureEngine();
    // Blocks of 50 entries, 8-byte aligned: a burst of 256 needs six blocks, so it also covers
    // growth past a single block.
    RwFreeList *fl = RwFreeListCreate(64, 50, 8);
    std::vector<void *> entries(256);
    for (auto _ : state) {
        for (void *&e : entries) e = RwFreeListAlloc(fl);
        benchmark::DoNotOptimize(entries.data());
        for (void *e : entries) RwFreeListFree(fl, e);
    }
    RwFreeListDestroy(fl);
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_FreeListAlloc);

// The yardstick for BM_FreeListAlloc: same size, burst and release order through the C heap. It
// needs no engine.
void BM_MallocAlloc(benchmark::State &state)
{
    std::vector<void *> entries(256);
    for (auto _ : state) {
        for (void *&e : entries) e = std::malloc(64);
        benchmark::DoNotOptimize(entries.data());
        for (void *e : entries) std::free(e);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MallocAlloc);

}  // namespace

// A race's object list of 1,000 records (objects of a few shared models,
// bonuses, triggers and start places) read with every entity created, placed
// and then deleted; and the containment tests of box and sphere triggers and
// of a bonus against a moving pod. On the engine's null device, inside a
// temporary data folder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "game/calls/Physics.h"
#include "game/engine/NamePlugins.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityTrigger.h"
#include "game/track/TTrack.h"
#include "mgrwriter/MgrWriter.h"
#include "rpworld.h"

namespace {

// Times the entity manager reading a generated race list, and separately a trigger's test of a
// pod's step. Race keeps the engine and the track alive for a whole benchmark, while each
// benchmark makes its own gTEntityManager and clears and deletes it before Race goes out of scope.
// WriteList has to run after Race is built, because its relative paths must land in the scratch
// folder that BenchEngine has made current.
constexpr int kRecords = 1000;

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // An output stream does not create missing folders, so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A model file of one box atomic of half size 1.
std::vector<uint8_t> BoxModel()
{
    RpGeometry* g = RpGeometryCreate(8, 12, 0);
    // The three low bits of i choose the sign on each axis: i = 5 is binary 101 and gives (1, -1,
    // 1).
    for (int i = 0; i < 8; ++i) g->morphTarget[0].verts[i] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
    static const RwUInt16 faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (int t = 0; t < 12; ++t) RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], faces[t][0], faces[t][1], faces[t][2]);
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    RpGeometryUnlock(g);
    RpClump* clump = RpClumpCreate();
    RwFrame* frame = RwFrameCreate();
    RpClumpSetFrame(clump, frame);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    // The atomic holds its own reference to the geometry, so this drops just the one from
    // creation.
    RpGeometryDestroy(g);
    RpAtomicSetFrame(atomic, frame);
    RpClumpAddAtomic(clump, atomic);
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    RpClumpStreamWrite(clump, stream);
    RwMemory memory{};
    RwStreamClose(stream, &memory);
    // Closing a memory stream opened for writing hands its buffer to the caller, so the bytes are
    // copied out and the buffer is then freed here.
    std::vector<uint8_t> bytes(memory.start, memory.start + memory.length);
    RwFree(memory.start);
    RpClumpDestroy(clump);
    return bytes;
}

// The engine wrapper on the null device in a fresh temporary folder, with a
// track (whose files are absent) to take start places.
class Race {
public:
    Race()
    {
        if (!engine_.Started()) return;
        // The pointer is not kept here: ready_ is read from gTrack, which the constructor is
        // relied on to set.
        new TTrack("BENCH");
        ready_ = gTrack != nullptr;
    }
    ~Race()
    {
        // The body of a destructor runs before the members are destroyed, so the track goes while
        // engine_ is still up.
        delete gTrack;
    }
    bool ready() const { return ready_; }

private:
    BenchEngine engine_{"kv_entity_bench_"};
    bool ready_ = false;
};

void WriteList()
{
    // One box serves for all eight model names, so the objects and bonuses differ in name but not
    // in size or shape.
    const std::vector<uint8_t> model = BoxModel();
    for (const char* name : {"rock", "tree", "crate", "barrel"}) Save(std::string("OBJETS3D/BENCH/") + name + ".dff", model);
    for (const char* name : {"life", "energy", "noturn", "smoke"}) Save(std::string("BONUS/") + name + ".dff", model);
    std::vector<TMgrRecord> records;
    const char* models[] = {"rock", "tree", "crate", "barrel"};
    const uint32_t bonusKinds[] = {2, 3, 5, 11};
    for (int i = 0; i < kRecords; ++i) {
        const std::string name = "entity" + std::to_string(i);
        // Forty records to a row, 10 units apart: record 85 falls in column 5 of row 2 and stands
        // at (50, 0, 20).
        const RwVector3 at = {static_cast<float>(i % 40) * 10, 0, static_cast<float>(i / 40) * 10};
        TMgrRecord r{};
        // The last digit of i picks the kind: 0 to 3 an object, 4 to 6 a bonus, 7 and 8 a trigger,
        // 9 a start place. Over 1,000 records that makes 400, 300, 200 and 100.
        if (i % 10 < 4) {
            r = mgr::Record(kMgrObject, 0, name.c_str(), at);
            std::strcpy(r.model, models[i % 4]);
        } else if (i % 10 < 7) {
            r = mgr::Record(kMgrBonus, bonusKinds[i % 4], name.c_str(), at);
            r.respawnMode = 1;
            r.respawnParams[0] = 5000;
        } else if (i % 10 < 9) {
            r = mgr::Record(kMgrTrigger, i % 2, name.c_str(), at);
            r.size[0] = r.size[1] = r.size[2] = 4;
        } else {
            r = mgr::Record(kMgrStartPlace, 0, name.c_str(), at);
            r.startNumber = i;
        }
        records.push_back(r);
    }
    Save("CIRCUITS/BENCH/BENCHmgrA.MGR", mgr::ListBytes(records));
}

void BM_ObjectListLoad(benchmark::State& state)
{
    Race race;
    if (!race.ready()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    WriteList();
    for (auto _ : state) {
        gTEntityManager = new TEntityManager;
        // The name goes in without the CIRCUITS folder and the .MGR ending under which WriteList
        // saved the file.
        if (gTEntityManager->LoadObj("BENCH\\BENCHmgrA") != 1) state.SkipWithError("the list did not load");
        benchmark::DoNotOptimize(gTEntityManager->all.count);
        // Clearing up happens with the clock stopped, so the figure covers making the manager and
        // reading the list.
        state.PauseTiming();
        gTEntityManager->Clear();
        delete gTEntityManager;
        gTEntityManager = nullptr;
        // The track outlives the iteration, so the start places have to be emptied each time or
        // they would pile up from load to load. The list holds plain pointers, so each matrix is
        // destroyed first, while the nodes can still be walked.
        for (TKeyListNode* node = gTrack->startPositions.head; node; node = node->next)
            RwMatrixDestroy(static_cast<RwMatrix*>(node->value));
        gTrack->startPositions.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ObjectListLoad)->Unit(benchmark::kMillisecond);

// One containment test per iteration; the pod's step alternates between
// passing through, ending inside and missing.
void BM_Containment(benchmark::State& state)
{
    Race race;
    if (!race.ready()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    gTEntityManager = new TEntityManager;
    const uint8_t kind = static_cast<uint8_t>(state.range(0));
    auto* trigger = static_cast<TEntityTrigger*>(gTEntityManager->CreateEntity(kEntityTrigger, "t", nullptr, nullptr, 0));
    RwMatrix at;
    // An identity matrix puts the trigger at the origin, unturned, so the steps below can be read
    // as offsets from its centre.
    RwMatrixSetIdentity(&at);
    const float size[3] = {4, 2, 6};
    trigger->InitTrigger(kind, size, &at);
    TEntity* pod = gTEntityManager->CreateEntity(kEntityPod, "pod", nullptr, nullptr, 0);
    // Each pair is where the step starts and where it ends. The third stays at y = 10 all the way,
    // beyond the trigger's size of 2 on that axis.
    const RwVector3 steps[][2] = {{{-10, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {0, 0, 0}}, {{-10, 10, 0}, {10, 10, 0}}};
    int64_t inside = 0;
    size_t i = 0;
    for (auto _ : state) {
        // position[1] takes the start of the step and position[0] its end; swapped, the second
        // step would leave the trigger instead of ending in it.
        pod->position[1] = steps[i][0];
        pod->position[0] = steps[i][1];
        i = (i + 1) % 3;
        inside += trigger->IsEntityInside(pod, 0);
    }
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations());
    gTEntityManager->Clear();
    delete gTEntityManager;
    gTEntityManager = nullptr;
}
BENCHMARK(BM_Containment)->Arg(kTriggerBox)->Arg(kTriggerSphere);

}  // namespace

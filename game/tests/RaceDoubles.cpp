#include "RaceDoubles.h"

#include "game/pack/PackFileFunctions.h"
#include "game/track/TTrack.h"

// The game core holds parameter records and physical objects only as pointers
// to the physics' types; the doubles hand out records and bodies of their own
// behind those pointers, so that no second definition of a physics type meets
// the physics library's in the link.
namespace {

struct PodParams {
    std::vector<std::string> files;
    std::string name;
    float strafeTourneCoef = 0;
};
struct Params {};

PodParams* Of(TPhyPodParams* params) { return reinterpret_cast<PodParams*>(params); }
const PodParams* Of(const TPhyPodParams* params) { return reinterpret_cast<const PodParams*>(params); }
doubles::Body* Of(TPhyObject* object) { return reinterpret_cast<doubles::Body*>(object); }
const doubles::Body* Of(const TPhyObject* object) { return reinterpret_cast<const doubles::Body*>(object); }
TPhyObject* AsObject(doubles::Body* body) { return reinterpret_cast<TPhyObject*>(body); }

}  // namespace

namespace doubles {

std::vector<Body*> bodies;
std::vector<std::string> reads;
float gravity[3] = {};
int environmentsCreated = 0;
uint32_t networkGame = 0;
int32_t networkKind = 0;
int networkBonuses = 0;
std::vector<TNetGameEvent> networkEvents;
int networkEnded = 0;

Body* BodyOf(TPhyObject* object) { return Of(object); }

void Reset()
{
    bodies.clear();
    reads.clear();
    gravity[0] = gravity[1] = gravity[2] = 0;
    environmentsCreated = 0;
    networkGame = 0;
    networkKind = 0;
    networkBonuses = 0;
    networkEvents.clear();
    networkEnded = 0;
}

TIaPathNode* AddPathNode(TIaPathGraph* graph, RwVector3 position)
{
    auto* node = new TIaPathNode{};
    node->id = graph->index.count + 1;
    node->point.position[0] = position.x;
    node->point.position[1] = position.y;
    node->point.position[2] = position.z;
    node->point.label = -1;
    graph->index.Append(node->id, node);
    if (!graph->first) graph->first = node;
    graph->lastAdded = node;
    return node;
}

void LinkPathNodes(TIaPathNode* from, TIaPathNode* to)
{
    from->next.Append(to);
    to->previous.Append(from);
}

}  // namespace doubles

namespace {

int Read(const char* function, const char* file)
{
    void* handle = gFileInterface && file ? gFileInterface->open(file, "rb") : nullptr;
    if (handle) gFileInterface->close(handle);
    doubles::reads.push_back(std::string(function) + " " + file + (handle ? " ok" : " missing"));
    return handle ? 1 : 0;
}

TPhyObject* NewBody(doubles::Body::Kind kind, const char* collisionPath, const RwMatrix* pose)
{
    auto* body = new doubles::Body;
    body->kind = kind;
    body->collisionPath = collisionPath ? collisionPath : "";
    if (pose)
        body->matrix = *pose;
    else
        RwMatrixSetIdentity(&body->matrix);
    doubles::bodies.push_back(body);
    return AsObject(body);
}

}  // namespace

TPhyPodParams* PhyPodParamsCreate() { return reinterpret_cast<TPhyPodParams*>(new PodParams); }
void PhyPodParamsDestroy(TPhyPodParams* params) { delete Of(params); }
void PhyPodParamsCopy(TPhyPodParams* to, const TPhyPodParams* from) { *Of(to) = *Of(from); }
void PhyPodParamsSetName(TPhyPodParams* params, const char* name) { Of(params)->name = name ? name : ""; }
void PhyPodParamsSetStrafeTourneCoef(TPhyPodParams* params, float value) { Of(params)->strafeTourneCoef = value; }
uint32_t ReadPodParams(const char* file, TPhyPodParams* params)
{
    const int ok = Read("ReadPodParams", file);
    if (ok) Of(params)->files.push_back(file);
    return ok;
}
uint32_t ReadPodTrackTypeParams(const char* file, TPhyPodParams* params)
{
    const int ok = Read("ReadPodTrackTypeParams", file);
    if (ok) Of(params)->files.push_back(file);
    return ok;
}

TPhyMissileParams* PhyMissileParamsCreate() { return reinterpret_cast<TPhyMissileParams*>(new Params); }
void PhyMissileParamsDestroy(TPhyMissileParams* params) { delete reinterpret_cast<Params*>(params); }
void PhyMissileParamsSetName(TPhyMissileParams*, const char*) {}
uint32_t ReadMissileParams(const char* file, TPhyMissileParams*) { return Read("ReadMissileParams", file); }

TPhyObjectParams* PhyObjectParamsCreate() { return reinterpret_cast<TPhyObjectParams*>(new Params); }
void PhyObjectParamsDestroy(TPhyObjectParams* params) { delete reinterpret_cast<Params*>(params); }
void PhyObjectParamsSetName(TPhyObjectParams*, const char*) {}
uint32_t ReadObjectParams(const char* file, TPhyObjectParams*) { return Read("ReadObjectParams", file); }

TPhyTrackParams* PhyTrackParamsCreate() { return PhyObjectParamsCreate(); }
void PhyTrackParamsDestroy(TPhyTrackParams* params) { PhyObjectParamsDestroy(params); }
void PhyTrackParamsSetName(TPhyTrackParams*, const char*) {}
uint32_t ReadTrackParams(const char* file, TPhyTrackParams*, float gravity[3])
{
    const int ok = Read("ReadTrackParams", file);
    for (int i = 0; i < 3; ++i) gravity[i] = ok ? doubles::gravity[i] : 0;
    return ok;
}

TPhyObject* PhyPodCreate(const char* collisionPath, TPhyPodParams* const sets[kPodParamSets], const RwMatrix* pose,
                         TPhyManager*, TEntity*)
{
    TPhyObject* object = NewBody(doubles::Body::Pod, collisionPath, pose);
    for (int i = 0; i < kPodParamSets; ++i) {
        Of(object)->setFiles[i] = Of(sets[i])->files;
        Of(object)->setNames[i] = Of(sets[i])->name;
        Of(object)->strafeTourneCoef[i] = Of(sets[i])->strafeTourneCoef;
    }
    return object;
}
void PhyPodSetGrip(TPhyObject* pod, float base, float factor1, float factor2)
{
    Of(pod)->grip[0] = base;
    Of(pod)->grip[1] = factor1;
    Of(pod)->grip[2] = factor2;
}
TPhyObject* PhyMissileCreate(const char* collisionPath, const TPhyMissileParams*, const RwMatrix* pose, TPhyManager*,
                             TEntity*)
{
    return NewBody(doubles::Body::Missile, collisionPath, pose);
}
TPhyObject* PhyObjectCreate(const TPhyObjectParams*, const char* collisionPath, TPhyManager*, TEntity*)
{
    return NewBody(doubles::Body::Object, collisionPath, nullptr);
}
void PhyObjectDestroy(TPhyObject* object)
{
    std::erase(doubles::bodies, Of(object));
    delete Of(object);
}
bool PhyObjectGetMatrix(TPhyObject* object, RwMatrix* matrix)
{
    if (!matrix) return false;
    *matrix = Of(object)->matrix;
    return true;
}
void PhyObjectSetMatrix(TPhyObject* object, const RwMatrix* matrix) { Of(object)->matrix = *matrix; }
void PhyObjectGetModelOffset(TPhyObject* object, RwVector3* offset) { *offset = Of(object)->modelOffset; }
void PhyObjectEnableCollision(TPhyObject* object, int on) { Of(object)->collision = on; }
void PhyObjectSetSimulationActive(TPhyObject* object, int on) { Of(object)->simulation = on; }
void PhyObjectGetExtent(const TPhyObject* object, float extent[6])
{
    for (int i = 0; i < 6; ++i) extent[i] = Of(object)->extent[i];
}

// A track's physical object is one body of the double.
TPhyTrack* PhyTrackCreate(const TPhyTrackParams*, const char* collisionPath, TPhyManager*, TEntity*)
{
    return reinterpret_cast<TPhyTrack*>(NewBody(doubles::Body::Track, collisionPath, nullptr));
}
void PhyTrackDestroy(TPhyTrack* track) { PhyObjectDestroy(PhyTrackGetObject(track)); }
TPhyObject* PhyTrackGetObject(TPhyTrack* track) { return reinterpret_cast<TPhyObject*>(track); }

uint32_t PhyManagerCreateEnvironment(TPhyManager*, float, float, float)
{
    ++doubles::environmentsCreated;
    return 1;
}
void PhyManagerSetTime(TPhyManager*, float) {}

uint32_t NetworkIsInitialized() { return doubles::networkGame; }
void NetworkGameInit() {}
void NetworkProcessEvents() {}
int NetworkGetSkipPresent() { return 0; }
void NetworkClearSkipPresent() {}
void NetworkAddEvent(const TNetGameEvent* event) { doubles::networkEvents.push_back(*event); }
int32_t NetworkGetLocalStation() { return 2; }
int32_t NetworkGetGameKind() { return doubles::networkKind; }
int NetworkBonusesAllowed() { return doubles::networkBonuses; }
void NetworkClearPendingEntries() {}
void NetworkEndGame() { ++doubles::networkEnded; }
void NetworkSendRaceResults() {}

#include "RaceDoubles.h"

#include <cmath>

#include "game/pack/PackFileFunctions.h"
#include "game/track/TTrack.h"

struct TPhyPodParams {
    std::vector<std::string> files;
    std::string name;
    float strafeTourneCoef = 0;
};
struct TPhyMissileParams {};
struct TPhyObjectParams {};
struct TPhyTrackParams {};

class TPhyObject {
public:
    doubles::Body body;
};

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

Body* BodyOf(TPhyObject* object) { return object ? &object->body : nullptr; }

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

TIaPathGraph* NewPathGraph() { return new TIaPathGraph; }

TIaPathNode* AddPathNode(TIaPathGraph* graph, RwVector3 position)
{
    auto* node = new TIaPathNode;
    node->position = position;
    graph->nodes.push_back(node);
    return node;
}

void LinkPathNodes(TIaPathNode* from, TIaPathNode* to) { from->next.Append(to); }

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
    auto* object = new TPhyObject;
    object->body.kind = kind;
    object->body.collisionPath = collisionPath ? collisionPath : "";
    if (pose)
        object->body.matrix = *pose;
    else
        RwMatrixSetIdentity(&object->body.matrix);
    doubles::bodies.push_back(&object->body);
    return object;
}

struct TrackBody {
    TPhyObject object;
};

}  // namespace

TPhyPodParams* PhyPodParamsCreate() { return new TPhyPodParams; }
void PhyPodParamsDestroy(TPhyPodParams* params) { delete params; }
void PhyPodParamsCopy(TPhyPodParams* to, const TPhyPodParams* from) { *to = *from; }
void PhyPodParamsSetName(TPhyPodParams* params, const char* name) { params->name = name ? name : ""; }
void PhyPodParamsSetStrafeTourneCoef(TPhyPodParams* params, float value) { params->strafeTourneCoef = value; }
int ReadPodParams(const char* file, TPhyPodParams* params)
{
    const int ok = Read("ReadPodParams", file);
    if (ok) params->files.push_back(file);
    return ok;
}
int ReadPodTrackTypeParams(const char* file, TPhyPodParams* params)
{
    const int ok = Read("ReadPodTrackTypeParams", file);
    if (ok) params->files.push_back(file);
    return ok;
}

TPhyMissileParams* PhyMissileParamsCreate() { return new TPhyMissileParams; }
void PhyMissileParamsDestroy(TPhyMissileParams* params) { delete params; }
void PhyMissileParamsSetName(TPhyMissileParams*, const char*) {}
int ReadMissileParams(const char* file, TPhyMissileParams*) { return Read("ReadMissileParams", file); }

TPhyObjectParams* PhyObjectParamsCreate() { return new TPhyObjectParams; }
void PhyObjectParamsDestroy(TPhyObjectParams* params) { delete params; }
void PhyObjectParamsSetName(TPhyObjectParams*, const char*) {}
int ReadObjectParams(const char* file, TPhyObjectParams*) { return Read("ReadObjectParams", file); }

TPhyTrackParams* PhyTrackParamsCreate() { return new TPhyTrackParams; }
void PhyTrackParamsDestroy(TPhyTrackParams* params) { delete params; }
void PhyTrackParamsSetName(TPhyTrackParams*, const char*) {}
int ReadTrackParams(const char* file, TPhyTrackParams*, float gravity[3])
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
        object->body.setFiles[i] = sets[i]->files;
        object->body.setNames[i] = sets[i]->name;
        object->body.strafeTourneCoef[i] = sets[i]->strafeTourneCoef;
    }
    return object;
}
void PhyPodSetGrip(TPhyObject* pod, float base, float factor1, float factor2)
{
    pod->body.grip[0] = base;
    pod->body.grip[1] = factor1;
    pod->body.grip[2] = factor2;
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
    std::erase(doubles::bodies, &object->body);
    delete object;
}
bool PhyObjectGetMatrix(TPhyObject* object, RwMatrix* matrix)
{
    if (!matrix) return false;
    *matrix = object->body.matrix;
    return true;
}
void PhyObjectSetMatrix(TPhyObject* object, const RwMatrix* matrix) { object->body.matrix = *matrix; }
void PhyObjectGetModelOffset(TPhyObject* object, RwVector3* offset) { *offset = object->body.modelOffset; }
void PhyObjectEnableCollision(TPhyObject* object, int on) { object->body.collision = on; }
void PhyObjectSetSimulationActive(TPhyObject* object, int on) { object->body.simulation = on; }
void PhyObjectGetExtent(const TPhyObject* object, float extent[6])
{
    for (int i = 0; i < 6; ++i) extent[i] = object->body.extent[i];
}

TPhyTrack* PhyTrackCreate(const TPhyTrackParams*, const char* collisionPath, TPhyManager*, TEntity*)
{
    auto* track = new TrackBody;
    track->object.body.kind = doubles::Body::Track;
    track->object.body.collisionPath = collisionPath;
    doubles::bodies.push_back(&track->object.body);
    return reinterpret_cast<TPhyTrack*>(track);
}
void PhyTrackDestroy(TPhyTrack* track)
{
    auto* body = reinterpret_cast<TrackBody*>(track);
    std::erase(doubles::bodies, &body->object.body);
    delete body;
}
TPhyObject* PhyTrackGetObject(TPhyTrack* track) { return track ? &reinterpret_cast<TrackBody*>(track)->object : nullptr; }

uint32_t PhyManagerCreateEnvironment(TPhyManager*, float, float, float)
{
    ++doubles::environmentsCreated;
    return 1;
}
void PhyManagerSetTime(TPhyManager*, float) {}

void PathGraphDestroy(TIaPathGraph* graph)
{
    if (!graph) return;
    for (TIaPathNode* node : graph->nodes) delete node;
    delete graph;
}
uint32_t PathGraphNodeCount(const TIaPathGraph* graph)
{
    return graph ? static_cast<uint32_t>(graph->nodes.size()) : 0;
}
void PathGraphForEachNode(TIaPathGraph* graph, void (*visit)(TIaPathNode*, void*), void* data)
{
    if (!graph) return;
    for (TIaPathNode* node : graph->nodes) visit(node, data);
}
int32_t PathNodeGetLabel(const TIaPathNode* node) { return node->label; }
void PathNodeSetLabel(TIaPathNode* node, int32_t label) { node->label = label; }
const TPtrList* PathNodeGetNext(const TIaPathNode* node) { return &node->next; }
TSegmentNode* PathNodeGetSegment(const TIaPathNode* node) { return node->segment; }
TIaPathNode* IaPilotFindNearestPathNode(const RwVector3* position)
{
    if (!gTrack || !gTrack->pathGraph) return nullptr;
    TIaPathNode* nearest = nullptr;
    float best = 0;
    for (TIaPathNode* node : gTrack->pathGraph->nodes) {
        const float dx = node->position.x - position->x, dy = node->position.y - position->y,
                    dz = node->position.z - position->z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!nearest || d < best) {
            nearest = node;
            best = d;
        }
    }
    return nearest;
}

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

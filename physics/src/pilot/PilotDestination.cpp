// Destination paths: a pod leaves the path graph for an entity along the
// look-ahead up to a branch-off node, then a curve from there to the target
// laid on the track's ground, then the target and a point past it.
#include <cmath>

#include "PilotShared.h"
#include "RpCollision.h"
#include "RtSlerp.h"
#include "game/core/Trace.h"
#include "game/engine/FrameHelpers.h"
#include "physics/calls/GameCore.h"
#include "physics/pilot/TIaPilot.h"

using namespace iapilot;

namespace {

// The normal of the nearest triangle the last query hit.
RwVector3 gLastHitNormal{0, 1, 0};

RpCollisionTriangleHit* NearestHitCallback(RpCollisionQuery*, RpWorldSector*, RpCollisionTriangleHit* hit,
                                           RwReal distance, void* data)
{
    auto* best = static_cast<float*>(data);
    if (distance < *best) {
        *best = distance;
        gLastHitNormal = hit->normal;
    }
    return hit;
}

// The fraction of the line to its nearest hit on the track; 10000 for none.
float NearestHit(const RwVector3& start, const RwVector3& end)
{
    float best = 10000;
    RpWorld* world = CurrentTrackCollisionWorld();
    if (!world) return best;
    RpCollisionQuery query{};
    query.type = rpCOLLISIONQUERYLINE;
    query.t.line = RpCollisionLine{start, end};
    RpCollisionWorldForEachIntersection(world, &query, NearestHitCallback, &best);
    return best;
}

RwVector3 Add(const RwVector3& a, const RwVector3& b, float k = 1) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
RwVector3 Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

void Append(TIaPathPointList& list, const RwVector3& position, const RwVector3& up)
{
    list.Append(TIaPathPoint{{position.x, position.y, position.z}, {up.x, up.y, up.z}, 0, nullptr, -1});
}

struct SlerpHolder {
    RtSlerp* slerp = RtSlerpCreate(0);
    ~SlerpHolder()
    {
        if (slerp) RtSlerpDestroy(slerp);
    }
};

}  // namespace

namespace TIaPilot {

uint32_t GoToEntity(TEntity* pod, TEntity* target)
{
    TIaPodState* s = PodGetPilotState(pod);
    if (!s) return 0;
    s->targetEntity = target;
    return FindPath(pod, target ? EntityGetFrame(target) : nullptr);
}

uint32_t FindPath(TEntity* pod, RwFrame* targetFrame)
{
    TIaPodState* s = PodGetPilotState(pod);
    const RwMatrix* f = GetFrameLTM(targetFrame);
    const RwMatrix* podMatrix = EntityMatrix(pod);
    if (!s || !f || !podMatrix || s->destinationMode) return 0;
    s->destinationPath.Clear();
    s->destinationMode = nullptr;
    s->destinationEntry = nullptr;

    // The look-ahead entry nearest to the target.
    const RwVector3 t = f->pos;
    int i = -1;
    float d = 1e8f;
    int index = 0;
    for (const TPtrListNode* l = s->lookahead.head; l; l = l->next, ++index) {
        const float* p = Node(l)->point.position;
        const float dx = p[0] - t.x, dy = p[1] - t.y, dz = p[2] - t.z;
        if (const float d2 = dx * dx + dy * dy + dz * dz; d2 < d) {
            d = d2;
            i = index;
        }
    }
    if (i < 5) return 0;  // none, or the target lies among the first five nodes

    // The farther the target lies from the look-ahead, the earlier the pod
    // leaves the graph (k saturates rather than wrapping).
    const int k = int(std::fmin(std::sqrt(d) * 0.25f, 255.0f));
    const int b = std::max(i - k - 1, 0);

    SlerpHolder holder;
    if (!holder.slerp) return 0;
    RwMatrix start, end;
    RwVector3 past{0, 0, 0};
    const TPtrListNode* l = s->lookahead.head;
    for (int j = 0; j < i; ++j, l = l->next) {
        if (j <= b) {
            const TIaPathNode* node = Node(l);
            const RwVector3 position = Vec(node->point.position), up = Vec(node->point.up);
            Append(s->destinationPath, position, up);
            if (j != b) continue;
            const RwVector3 a = Add(position, up, 5);
            const RwVector3 bEnd = Add(t, f->at, 5);
            if (NearestHit(a, bEnd) < 10000) return 0;
            if (node->next.head) past = Add(Vec(Node(node->next.head)->point.position), position, -1);
            start = *podMatrix;
            start.pos = position;
            const RwVector3 aim = Add(position, up);
            MatrixAimAt(&start, &aim);
            start.pos = a;
            RwMatrixMarkModified(&start);
            end = *f;
            end.pos = bEnd;
            RwMatrixMarkModified(&end);
            RtSlerpInitialize(holder.slerp, &start, &end);
            continue;
        }
        RwMatrix g;
        RtSlerpInterpolate(holder.slerp, &g, float(j - b) / float(i - b));
        const RwVector3 down = Add(g.pos, g.at, -50);
        const float hit = NearestHit(g.pos, down);
        if (hit >= 10000) {
            s->destinationPath.Clear();
            TraceInfo("%s: pas de chemin possible pour aller à la destination", EntityGetName(pod));
            return 0;
        }
        Append(s->destinationPath, Add(g.pos, Add(down, g.pos, -1), hit), gLastHitNormal);
    }
    Append(s->destinationPath, t, f->at);
    Append(s->destinationPath, Add(t, past), f->at);

    s->destinationMode = targetFrame;
    s->savedSide = EntityGetPathSide(pod);
    s->destinationEntry = s->destinationPath.head;
    return 1;
}

}  // namespace TIaPilot

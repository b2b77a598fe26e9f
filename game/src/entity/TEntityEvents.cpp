// The entity's events (life, damage, death), its containment tests, group
// membership, screen rectangle and the bonus pick-up test.
#include <cmath>
#include <cstring>

#include "RtLine.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Scripting.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/engine/BoundingHelpers.h"
#include "game/engine/FrameHelpers.h"
#include "game/entity/TEntity.h"
#include "game/entity/TEntityBonus.h"
#include "game/entity/TEntityManager.h"
#include "game/entity/TEntityTrigger.h"
#include "game/track/TSegment.h"

namespace {

// Added to a pod's half size to give the pick-up radius in CheckPodIn: a pod of half size 2 takes
// the bonus when its path passes within 5 units.
constexpr float kPickUpMargin = 3.0f;

float Distance(const RwVector3& a, const RwVector3& b)
{
    const RwVector3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Entities without a script are normal here, so a null script is skipped and callers need no test
// of their own.
void ScriptNotify(TScriptObject* script, int32_t number)
{
    if (script) ScriptObjectNotify(script, number);
}

float Probability(const char* key)
{
    return gTSoundManager ? SoundManagerGetProbability(gTSoundManager, key) : 0.0f;
}

bool Listed(const TPtrList& list, const void* value)
{
    for (TPtrListNode* n = list.head; n; n = n->next)
        if (n->value == value) return true;
    return false;
}

// The stored inverse world matrix of frame k of a trigger or bonus; null for
// other entities.
const RwMatrix* StoredInverse(const TEntity* entity, int k)
{
    // Frame 0 gives the present inverse and frame 1 the previous one. The stored pointer may
    // itself be null, and Containment then inverts the clump's matrix instead.
    if (entity->type == kEntityTrigger) {
        if (auto* trigger = dynamic_cast<const TEntityTrigger*>(entity))
            return k == 0 ? trigger->inverseMatrix : trigger->oldInverseMatrix;
    } else if (entity->type == kEntityBonus) {
        if (auto* bonus = dynamic_cast<const TEntityBonus*>(entity))
            return k == 0 ? bonus->inverseMatrix : bonus->oldInverseMatrix;
    }
    return nullptr;
}

}  // namespace

// Returns 1 for the life, damage and death events it handles, and 0 for those it only passes to
// the script and for unknown ones. Damage goes through kEventLifeChange, which may go on to
// kEventDeath, so one call can nest three deep.
int32_t TEntity::notify(int32_t event, int32_t value, int32_t extra, const TEventObjects*)
{
    // The entity's script may delete it, or the entity that was CURRENT.
    TEntityManager::CurrentScope scope(manager, this);
    int32_t result = 0;
    switch (event) {
    case kEventSetMaxLife:
        maxLife = life = static_cast<float>(value);
        result = 1;
        break;
    case kEventLifeChange:
        // An entity whose maxLife is 0 or less loses no life and cannot die this way, yet the
        // event still counts as handled.
        if (maxLife > 0) {
            life += static_cast<float>(value);
            if (life > maxLife) life = maxLife;
            if (life <= 0) notify(kEventDeath, 0, 0);
        }
        result = 1;
        break;
    case kEventDamageFactor:
        // The value is in thousandths: 250 raises the factor by 0.25. It adds to the factor and
        // does not replace it.
        damageFactor += static_cast<float>(value) * 0.001f;
        result = 1;
        break;
    case kEventDeath:
        Die();
        result = 1;
        break;
    case kEventDamage: {
        // The product is cut toward zero: a value of 15 with a factor of 0.5 gives -7.5, so 7
        // points of life are lost.
        notify(kEventLifeChange, static_cast<int32_t>(-static_cast<float>(value) * damageFactor), extra);
        // A death's scripts may have deleted it.
        if (retired) return 1;
        TEntity* attacker = lastAttacker;
        // The comment is for a hit that the entity survived. A killing hit has its own comment in
        // Die.
        if (!dead && attacker && attacker->type == kEntityPod) {
            // Makes the attacker the current entity while the comment is chosen. The end of the
            // block puts this entity back, before its own script is told of the hit.
            TEntityManager::CurrentScope scope(gTEntityManager, attacker);
            if (IsPlayerPod(attacker) && ScriptFnc::IsProbable(Probability("ProbGoodShoot")))
                ScriptFnc::JoueZandorRandomComment("player_good_shoot_grp", 1, 0);
        }
        // After a killing hit that did not delete the entity, the script has already had 4 from
        // Die and now gets 0 as well.
        ScriptNotify(script, 0);
        result = 1;
        break;
    }
    case kEventAnimationEnd: ScriptNotify(script, 1); break;
    case kEventScriptNotify2: ScriptNotify(script, 2); break;
    case kEventSetLife:
        // -1 stands for full life. With a maxLife of 0 the cap below brings life to 0 and death
        // follows, whereas kEventLifeChange ignores such an entity.
        life = value == -1 ? maxLife : static_cast<float>(value);
        if (life > maxLife) life = maxLife;
        if (life <= 0) notify(kEventDeath, 0, 0);
        result = 1;
        break;
    case kEventScriptNotify7: ScriptNotify(script, 7); break;
    default: break;
    }
    return result;
}

void TEntity::Die()
{
    // The flag is set before anyone is told, so a death event raised by those calls returns here
    // and the kill is counted once.
    if (dead) return;
    dead = 1;
    if (lastAttacker && lastAttacker->type == kEntityPod) lastAttacker->notify(kEventKill, 0, 0);
    // lastAttacker is read from the field again because ForgetEntity nulls it if the kill event
    // led to the attacker's deletion.
    if (type == kEntityPod && IsPlayerPod(lastAttacker) && ScriptFnc::IsProbable(Probability("ProbPodEnemyKilled")))
        ScriptFnc::PlayZandorComment("E_Explo");
    ScriptNotify(script, 4);
}

float TEntity::HalfSize() const
{
    // Without a physical object the entity counts as a point, so the tests that add this size use
    // their bare radius or box.
    if (!phys) return 0;
    float extent[6];
    PhyObjectGetExtent(phys, extent);
    const float x = extent[1] - extent[0];
    const float y = extent[3] - extent[2];
    // Takes the larger of the first two extents and ignores the third: spans of 2 and 4 give 2.
    return 0.5f * (x > y ? x : y);
}

int32_t TEntity::TestIsEntityIn(TEntity* other, int k, int boxTest) { return Containment(other, k, boxTest, true); }

// Returns 1 when the other entity ends its move inside, -1 when it only passed through during the
// move, and 0 otherwise. The sphere test comes first and spares the matrix work for distant
// entities. With crossing false the sphere stage reports no pass-through, but the box stage still
// can.
int32_t TEntity::Containment(TEntity* other, int k, int boxTest, bool crossing)
{
    // Frame k uses the move from position[k + 1] to position[k]. Three positions are kept, so k
    // can only be 0 or 1.
    if (k < 0 || k > 1) {
        TraceError("Error in TestIsEntityIn: frame = %d !\n", k);
        return 0;
    }
    // The other entity is checked before the segment test reads it.
    if (!other) {
        TraceError("Error in TestIsEntityIn: pentity = NULL !\n");
        return 0;
    }
    if (segmentTest && !IsInNearbySegment(other)) return 0;
    // The sphere, and later the box, grow by the other entity's half size, so that entity can then
    // be tested as a moving point.
    const float h = other->HalfSize();
    if (!boundingSphere) {
        TraceError("Error in TEntity::TestIsEntityIn(...): boundingSphere is NULL for %s !\n", name);
        return 0;
    }

    const RwVector3 centre = position[k];
    const float radius = h + boundingSphere->radius;
    const RwVector3 start = other->position[k + 1];
    const RwVector3 end = other->position[k];
    const float a = Distance(start, centre);
    const float b = Distance(end, centre);
    // The end of the move is outside. If the start was inside, the entity is leaving and the
    // answer is 0. If both are outside, the line decides: with radius 5, a move from x = -10 to x
    // = 10 through the centre gives -1.
    if (b > radius) {
        if (a <= radius || !crossing) return 0;
        RwLine line = {start, end};
        const RwSphere sphere = {centre, radius};
        return RtLineIntersectSphere(&line, &sphere) >= 0 ? -1 : 0;
    }
    if (!boxTest) return 1;

    RwMatrix inverse;
    const RwMatrix* matrix = StoredInverse(this, k);
    if (!matrix) {
        if (!clump) {
            TraceError("Error in TEntity::TestIsEntityIn(...): clumpclone is NULL !\n");
            return 0;
        }
        const RwMatrix* ltm = GetFrameLTM(RpClumpGetFrame(clump));
        // The matrix read here is the clump's present one, whichever frame k asks for. Only
        // triggers and bonuses keep an inverse for the older frame.
        if (!ltm || !RwMatrixInvert(&inverse, ltm)) {
            TraceError("Error in TEntity::TestIsEntityIn(...): Can't get the LTM for %s !\n", name);
            return 0;
        }
        matrix = &inverse;
    }
    if (!boundingBox) {
        TraceError("Error in TEntity::TestIsEntityIn(...): boundingBox is NULL for %s !\n", name);
        return 0;
    }
    // Works on a copy, because the stored box is shared by later tests and must not keep this
    // entity's margin.
    RwBBox grown = *boundingBox;
    grown.sup = {grown.sup.x + h, grown.sup.y + h, grown.sup.z + h};
    grown.inf = {grown.inf.x - h, grown.inf.y - h, grown.inf.z - h};
    RwVector3 local[3];
    // The positions are brought into the box's own space, where its sides line up with the axes
    // and a plain clip is enough.
    RwVector3TransformPoints(local, other->position, 3, matrix);
    RwLine line = {local[k + 1], local[k]};
    if (!RtLineClipToBox(&line, &grown)) return 0;
    // Clipping moves an endpoint only if it lay outside, so d1 and d2 tell which ends were out.
    // For a box from -1 to 1, a move from -3 to 0 gives 2 and 0, so 1. A move from -3 to 3 gives 2
    // and 2, so -1. A move from 0 to 3 gives 0 and 2, which is leaving, so 0.
    const float d1 = Distance(line.start, local[k + 1]);
    const float d2 = Distance(line.end, local[k]);
    if (d1 == 0 && d2 > 0) return 0;
    if (d1 > 0 && d2 > 0) return -1;
    return 1;
}

bool TEntity::IsEntityIn(TEntity* other, int k, int boxTest)
{
    // Pods are let through without a physical object, and their half size is then 0. A null entity
    // also passes, and Containment reports it.
    if (other && other->type != kEntityPod && !other->phys) {
        TraceError("IsEntityIn erreur : '%s' n'est pas un POD ou n'a pas d'objet physisque associé !",
                   other->name ? other->name : "");
        return false;
    }
    // Both 0 and -1 become false: passing through is not being in.
    return Containment(other, k, boxTest, false) == 1;
}

bool TEntity::IsInNearbySegment(TEntity* other)
{
    TSegmentNode* mine = pathNode ? PathNodeGetSegment(pathNode) : nullptr;
    TSegmentNode* theirs = other && other->pathNode ? PathNodeGetSegment(other->pathNode) : nullptr;
    // An unknown segment on either side must not rule the entity out, so the geometric test
    // decides.
    if (!mine || !theirs) return true;
    if (mine == theirs) return true;
    // A bonus accepts only its own segment. Other entities also accept the segments directly
    // before and after theirs.
    if (type == kEntityBonus) return false;
    return Listed(mine->next, theirs) || Listed(mine->previous, theirs);
}

bool TEntity::MatchesToken(const char* token, const char* namePart) const
{
    // The token and the name part must both match, and a null one sets no condition. "ALL_PODS"
    // with "bot" matches a pod named "robot1" but not a bonus of that name. An unknown token
    // matches nothing, and missiles answer only to "ALL_ENTITIES".
    if (token) {
        bool member = false;
        if (std::strcmp(token, "ALL_ENTITIES") == 0)
            member = true;
        else if (std::strcmp(token, "ALL_PODS") == 0)
            member = type == kEntityPod;
        else if (std::strcmp(token, "ALL_BONUS") == 0)
            member = type == kEntityBonus;
        else if (std::strcmp(token, "ALL_TRIGGERS") == 0)
            member = type == kEntityTrigger;
        else if (std::strcmp(token, "ALL_OBJETS") == 0)
            member = type == kEntityTrackObject;
        if (!member) return false;
    }
    return !namePart || (name && std::strstr(name, namePart));
}

RwBBox* TEntity::ComputeBBox(RwBBox* box) { return ComputeClumpBBox(clump, box); }

// Fills four fractions of the raster's size: left, bottom, width and height, with the bottom
// measured up from the lower edge. On a 640 by 480 raster, x from 64 to 128 and y from 120 to 240
// give 0.1, 0.5, 0.1 and 0.25. On null the rectangle is left as it was.
float* TEntity::ComputeScreenBox(RwCamera* camera, float* rectangle)
{
    if (!rectangle) {
        TraceError("Error in TEntity::ComputeScreenBox(): the_box is NULL !");
        return nullptr;
    }
    if (!camera) {
        TraceError("Error in TEntity::ComputeScreenBox(): camera is NULL !");
        return nullptr;
    }
    if (!clump) {
        TraceError("Error in TEntity::ComputeScreenBox(): The TEntity clumpclone is NULL !");
        return nullptr;
    }
    // The box is built on first need and then kept. After a failure the pointer goes back to null,
    // so the next call tries again and no other test reads a half-made box.
    if (!boundingBox) {
        boundingBox = new (std::nothrow) RwBBox;
        if (!boundingBox || !ComputeBBox(boundingBox)) {
            TraceError("ERROR in TEntityBonus::InitBonus(...): Bounding-box not created for %s !\n", name);
            delete boundingBox;
            boundingBox = nullptr;
            return nullptr;
        }
    }
    const RwRaster* raster = camera->frameBuffer;
    if (!raster || raster->width <= 0 || raster->height <= 0) return nullptr;
    const RwMatrix* ltm = GetFrameLTM(RpClumpGetFrame(clump));
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // The three low bits of corner choose the side on each axis: corner 5, binary 101, takes
        // sup.x, inf.y and sup.z.
        RwVector3 point = {corner & 1 ? boundingBox->sup.x : boundingBox->inf.x,
                           corner & 2 ? boundingBox->sup.y : boundingBox->inf.y,
                           corner & 4 ? boundingBox->sup.z : boundingBox->inf.z};
        RwVector3TransformPoints(&point, &point, 1, ltm);
        const RwVector2 screen = WorldToScreen(&point, camera);
        // Corner 0 sets all four bounds, so their starting zeros never enter the result.
        if (corner == 0 || screen.x < minX) minX = screen.x;
        if (corner == 0 || screen.x > maxX) maxX = screen.x;
        if (corner == 0 || screen.y < minY) minY = screen.y;
        if (corner == 0 || screen.y > maxY) maxY = screen.y;
    }
    // Only the left edge is tested. A box that passes the other edges is returned unclamped, so
    // callers may get fractions outside 0 to 1.
    if (minX < 0) return nullptr;
    const float w = static_cast<float>(raster->width);
    const float h = static_cast<float>(raster->height);
    rectangle[0] = minX / w;
    rectangle[1] = (h - maxY) / h;
    rectangle[2] = (maxX - minX) / w;
    rectangle[3] = (maxY - minY) / h;
    return rectangle;
}

void TEntity::CheckPodIn()
{
    if (!boundingSphere) {
        TraceError("Error in CheckPodIn boundingSphere is NULL !\n");
        return;
    }
    // The old selection goes even when no pod is found, so a selection after this call means a pod
    // took the bonus in this step.
    ClearSelection();
    if (!gTEntityManager) return;
    TSegmentNode* mine = pathNode ? PathNodeGetSegment(pathNode) : nullptr;
    TEntity* taker = nullptr;
    // The search stops at the first pod that fits, so of two pods arriving in the same step the
    // earlier in the list wins.
    for (TKeyListNode* node = gTEntityManager->pods.head; node && !taker; node = node->next) {
        auto* pod = static_cast<TEntity*>(node->value);
        if (pod->dead || pod->remote) continue;
        TSegmentNode* theirs = pod->pathNode ? PathNodeGetSegment(pod->pathNode) : nullptr;
        // Pods known to be on another segment are skipped. If either segment is unknown, the
        // distance test decides.
        if (mine && theirs && mine != theirs) continue;
        RwLine line = {pod->position[1], pod->position[0]};
        const RwSphere sphere = {position[0], pod->HalfSize() + kPickUpMargin};
        // t is the place along the pod's last move, 0 at position[1] and 1 at position[0]. Testing
        // the whole move catches a fast pod that jumped over the bonus, and a t above 1 means it
        // is not there yet.
        const float t = RtLineIntersectSphere(&line, &sphere);
        if (t >= 0 && t <= 1) taker = pod;
    }
    if (!taker) return;
    // The taker is selected first, so it is already the selected entity when the script's take
    // step runs.
    SelectEntity(taker);
    if (script) ScriptObjectTake(script);
    TNetGameEvent event{};
    event.type = kNetEventBonusTaken;
    event.words[0] = NetworkGetLocalStation();
    event.words[1] = 0;
    const uint64_t key = NameKey(0, name ? name : "");
    // The 64-bit name key travels as two words, low half first: 0x1122334455667788 is sent as
    // 0x55667788 and then 0x11223344. The receiver must join them in that order.
    event.words[2] = static_cast<int32_t>(static_cast<uint32_t>(key));
    event.words[3] = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
    NetworkAddEvent(&event);
}

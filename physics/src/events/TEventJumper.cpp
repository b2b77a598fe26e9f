/*
 * Two kinds of event act on entities over time. One pulls each inserted entity along a spline for
 * a fixed duration, then lets it go and tells its script; the other pushes its entities again and
 * again, with a strength and direction drawn anew for each push. Both own a list of heap records,
 * one per inserted entity, and their Update compares the millisecond clock with the start time in
 * each record. ForgetEntity takes an entity's records out, so that Update never meets an entity
 * that has been announced as gone.
 */
#include "physics/events/TEventJumper.h"

#include <string>
#include <vector>

#include "RpClump.h"
#include "RpRandom.h"
#include "RpSpline.h"
#include "CopyText.h"
#include "EventRecords.h"
#include "game/core/Timer.h"
#include "game/engine/ModelWalks.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyObject.h"

namespace {

// Times are kept in 32 bits, and unsigned subtraction gives the right elapsed time across a wrap:
// a start of 0xFFFFFFF0 and a now of 0x10 give 32 ms.
uint32_t Now() { return uint32_t(GetTimeMs()); }

}  // namespace

// ---------------------------------------------------------------- jumper

TEventJumper::TEventJumper(const char* n, TEntity* o, const char* file, float d, uint32_t damp, float torque,
                           float damping, float spring, float angular, float linear)
    : TEventObject(n, kEventJumper),
      owner(o),
      duration(d),
      dampOnRelease(damp),
      dragFactors{torque, damping, spring},
      angularStrength(angular),
      linearStrength(linear)
{
    std::string path = "OBJETS3D\\";
    // The track's name adds a folder level, so track "T" and file "a" give OBJETS3D\T\a; without a
    // current track that level is left out.
    if (const char* track = CurrentTrackName()) path += std::string(track) + "\\";
    path += file ? file : "";
    // A null spline is tolerated: Update then moves nothing, but still counts the time and
    // releases the entities.
    spline = RpSplineLoad(path.c_str());
}

TEventJumper::~TEventJumper()
{
    Release();
    if (spline) RpSplineDestroy(spline);
}

void TEventJumper::Release()
{
    // The entities outlive the records, so their event pointers are cleared before the list is
    // emptied. No script is told here, in contrast to ReleaseNode.
    ForEachValue<Carried>(carried, [](Carried* c) {
        EntitySetEvent(c->entity, nullptr);
        delete c;
    });
    carried.Clear();
}

void TEventJumper::ForgetEntity(TEntity* entity)
{
    if (owner == entity) owner = nullptr;
    DropRecordsOf<Carried>(carried, entity, [](Carried* c) { delete c; });
}

uint32_t TEventJumper::InsertEntity(TEntity* entity)
{
    TPhyObject* o = entity ? EntityGetPhysics(entity) : nullptr;
    if (!o) return 0;
    const float block[7] = {duration,       float(dampOnRelease), dragFactors[0], dragFactors[1],
                            dragFactors[2], angularStrength,      linearStrength};
    o->ConfigureDrag(0, block);
    // The drag holds the entity where it is until the spline moves its target.
    float here[3];
    o->GetPosition(here);
    o->MoveDragTarget(here);
    EntitySetEvent(entity, this);
    auto* c = new Carried{entity, Now(), {0, 0}};
    if (!carried.Append(c)) delete c;
    return 1;
}

void TEventJumper::Update()
{
    // A script run by a release may destroy this event. The hold puts the deletion off until
    // Update returns, so the members stay readable in the loops below.
    Hold hold(this);
    const uint32_t now = Now();
    // The records whose time is up are released after the others have moved:
    // each release tells a script, which may change the list, delete
    // entities, run this update again or delete the jumper.
    std::vector<const Carried*> due;
    for (TPtrListNode* n = carried.head; n; n = n->next) {
        auto* c = static_cast<Carried*>(n->value);
        const uint32_t elapsed = now - c->startTime;
        // The duration is in milliseconds. With 2000, an entity inserted 500 ms ago is drawn to
        // the spline at 0.25, and at 2000 ms it is due.
        if (float(elapsed) < duration) {
            RwVector3 point, tangent;
            TPhyObject* o = EntityGetPhysics(c->entity);
            if (spline && o && RpSplineEvaluate(spline, rpSPLINEPATHNICEENDS, float(elapsed) / duration, &point, &tangent))
                o->MoveDragTarget(&point.x);
        } else {
            due.push_back(c);
        }
    }
    // An earlier release may have freed a record in this list, so each pointer is only compared
    // with the nodes still present and is not followed until it is found there.
    for (const Carried* c : due) {
        if (doomed()) return;
        TPtrListNode* n = carried.head;
        while (n && n->value != c) n = n->next;
        if (n) ReleaseNode(n);
    }
}

uint32_t TEventJumper::Release(TEntity* entity)
{
    for (TPtrListNode* n = carried.head; n; n = n->next)
        if (static_cast<Carried*>(n->value)->entity == entity) {
            // The loop must end here, because the node is gone and the script may have changed the
            // list.
            ReleaseNode(n);
            return 1;
        }
    return 0;
}

void TEventJumper::ReleaseNode(TPtrListNode* node)
{
    Hold hold(this);
    auto* c = static_cast<Carried*>(node->value);
    TEntity* e = c->entity;
    // The record leaves the list before the script is told, so a script that calls back into the
    // jumper no longer finds it. The entity pointer was copied out because the record is freed
    // next.
    carried.Remove(node);
    delete c;
    if (TPhyObject* o = EntityGetPhysics(e)) {
        o->DisableDrag();
        if (dampOnRelease) o->DampSpeed(1.0f);
    }
    // Cleared before the notification, so that an event the script gives the entity is not wiped
    // afterwards.
    EntitySetEvent(e, nullptr);
    EntityNotify(e, kNotifyScriptEvent, nullptr, 0);
}

// ---------------------------------------------------------------- pichnette

TEventPichnette::TEventPichnette(const char* n, TEntity* o, float x, float y, float z, float value)
    : TEventObject(n, kEventPichnette), owner(o), thrustDirection{x, y, z}, thrustValue(value), scratch(RwMatrixCreate())
{
}

TEventPichnette::~TEventPichnette()
{
    Release();
    if (scratch) RwMatrixDestroy(scratch);
}

void TEventPichnette::Release()
{
    ForEachValue<Flick>(records, [](Flick* f) { delete f; });
    records.Clear();
}

void TEventPichnette::ForgetEntity(TEntity* entity)
{
    if (owner == entity) owner = nullptr;
    // The entity may also serve as the reference of other entities' records. Those records stay,
    // and Fire then leaves out the move to the reference's atomic.
    ForEachValue<Flick>(records, [entity](Flick* f) {
        if (f->reference == entity) f->reference = nullptr;
    });
    DropRecordsOf<Flick>(records, entity, [](Flick* f) { delete f; });
}

TEventPichnette::Flick* TEventPichnette::Find(const TEntity* entity)
{
    for (TPtrListNode* n = records.head; n; n = n->next)
        if (static_cast<Flick*>(n->value)->entity == entity) return static_cast<Flick*>(n->value);
    return nullptr;
}

TEventPichnette::Flick* TEventPichnette::FindRecordByName(const char* entityName)
{
    for (TPtrListNode* n = records.head; entityName && n; n = n->next) {
        auto* f = static_cast<Flick*>(n->value);
        if (std::string(EntityGetName(f->entity)) == entityName) return f;
    }
    return nullptr;
}

uint32_t TEventPichnette::InsertEntity(TEntity* entity, float x, float y, float z, float force, TEntity* reference,
                                       const char* atomicName, float period, float angleVariation,
                                       float forceVariation)
{
    TPhyObject* o = entity ? EntityGetPhysics(entity) : nullptr;
    if (!o) return 0;
    auto* f = new Flick{};
    f->entity = entity;
    f->direction[0] = x, f->direction[1] = y, f->direction[2] = z;
    f->force = force;
    f->reference = reference;
    CopyText(f->atomicName, atomicName);
    f->period = period;
    // The period counts from the insertion, so without a call to Start the first push comes only
    // after one full period.
    f->startTime = Now();
    f->running = 1;
    f->angleVariation = angleVariation;
    f->forceVariation = forceVariation;
    // The entity's physics is changed only once the record is in the list; a failed append leaves
    // the entity as it was.
    if (!records.Append(f)) {
        delete f;
        return 0;
    }
    o->EnableCollision(1);
    if (physkit::Body* b = o->MainBody()) b->SetGroup("up");
    o->ConvertToPhantom();
    return 1;
}

void TEventPichnette::RemoveEntity(TEntity* entity)
{
    for (TPtrListNode* n = records.head; n; n = n->next)
        if (static_cast<Flick*>(n->value)->entity == entity) {
            delete static_cast<Flick*>(n->value);
            records.Remove(n);
            return;
        }
}

void TEventPichnette::Start()
{
    ForEachValue<Flick>(records, [this](Flick* f) { Fire(*f); });
}

void TEventPichnette::Stop()
{
    // Only the flag changes here; the next Update switches off the simulation of the stopped
    // entities.
    ForEachValue<Flick>(records, [](Flick* f) { f->running = 0; });
}

void TEventPichnette::StartEntity(TEntity* entity)
{
    if (Flick* f = Find(entity)) Fire(*f);
}

void TEventPichnette::StopEntity(TEntity* entity)
{
    if (Flick* f = Find(entity)) f->running = 0;
}

void TEventPichnette::Update()
{
    const uint32_t now = Now();
    ForEachValue<Flick>(records, [this, now](Flick* f) {
        // With a period of 500, a push comes once more than 500 ms have passed, and Fire restarts
        // the count.
        if (f->running && float(now - f->startTime) > f->period) Fire(*f);
        if (!f->running)
            if (TPhyObject* o = EntityGetPhysics(f->entity)) o->SetSimulationActive(0);
    });
}

void TEventPichnette::Draw(const Flick& r, float* strength, float direction[3])
{
    // A force of 10 with a variation of 0.2 gives the range 8 to 12. A draw of 50 then yields 50 *
    // 4 * 0.01 + 8 = 10, and the highest draw, 99, yields 11.96.
    const float lo = (1 - r.forceVariation) * r.force, hi = (1 + r.forceVariation) * r.force;
    const auto k1 = float(RpRandomNext() % 100);
    *strength = k1 * (hi - lo) * 0.01f + lo;
    RwVector3 axis;
    axis.x = float(RpRandomNext() % 100) * 0.01f;
    axis.y = float(RpRandomNext() % 100) * 0.01f;
    axis.z = float(RpRandomNext() % 100) * 0.01f;
    RwVector3Normalize(&axis, &axis);
    // The turn lies between 0 and 99 percent of angleVariation, in degrees: 30 with a draw of 50
    // turns the direction by 15.
    const float angle = float(RpRandomNext() % 100) * r.angleVariation * 0.01f;
    RwMatrix turn;
    RwMatrixSetIdentity(&turn);
    RwMatrixRotate(&turn, &axis, angle, rwCOMBINEREPLACE);
    // A copy is turned, so the record keeps its base direction and the deviations do not add up
    // from push to push.
    RwVector3 d{r.direction[0], r.direction[1], r.direction[2]};
    RwVector3TransformVectors(&d, &d, 1, &turn);
    direction[0] = d.x, direction[1] = d.y, direction[2] = d.z;
}

void TEventPichnette::Fire(Flick& r)
{
    TPhyObject* o = EntityGetPhysics(r.entity);
    if (!o) return;
    RpClump* clump = r.reference ? EntityGetClump(r.reference) : nullptr;
    // With a reference and an atomic name, the entity is first put at that atomic's world pose, so
    // each push starts from the same place on the reference. If the clump, atomic or frame is not
    // found, it is pushed from where it is.
    if (RpAtomic* atomic = clump && r.atomicName[0] ? GetAtomicByName(clump, r.atomicName) : nullptr) {
        if (RwFrame* frame = RpAtomicGetFrame(atomic); frame && scratch) {
            *scratch = *RwFrameGetWorldMatrix(frame);
            o->SetMatrix(scratch);
        }
    }
    r.running = 1;
    r.startTime = Now();
    // The thrust is added only while none is on, so repeated pushes do not add it again.
    if (!o->IsThrustOn()) o->AddThrust(thrustDirection, thrustValue);
    o->SetThrustOn(1);
    float strength, direction[3];
    Draw(r, &strength, direction);
    o->ApplyPush(direction, strength);
}

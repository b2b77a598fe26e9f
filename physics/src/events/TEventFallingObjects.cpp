/*
 * Drops copies of a template entity from points or from the owner's box, and recycles them. The
 * constructor builds a fixed pool of records, each with an object, an optional trigger area that
 * travels with it, and its own gravity. Update drives the records from waiting through falling,
 * touched and staying to reset and back to waiting; TouchObject and ReInit only set a state for it
 * to act on. Launch and Rest are the two ends of a fall: one adds the gravity field and wakes the
 * body, the other undoes both. The clock runs in seconds and stands still while paused, whereas
 * the configured lifetimes are in milliseconds.
 */
#include "physics/events/TEventFallingObjects.h"

#include <cmath>
#include <cstring>
#include <string>

#include "EventRecords.h"
#include "BuiltName.h"
#include "RpRandom.h"
#include "game/core/WholeNumber.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyObject.h"

namespace {

constexpr float kGravitySpeedScale = 0.1f;  // km/h
constexpr float kWindow = 1.0f;             // s

constexpr uint8_t kTriggerSphere = 2;

// Finds a live gravity controller by name. The kind is checked before the downcast, so another
// sort of controller under that name yields null, as does a missing entity or physical object.
TPhyForceFieldController* GravityField(TEntity* entity, const std::string& name)
{
    TPhyObject* o = entity ? EntityGetPhysics(entity) : nullptr;
    TPhyController* c = o ? o->FindController(name.c_str()) : nullptr;
    return c && c->kind == kControllerForceField ? static_cast<TPhyForceFieldController*>(c) : nullptr;
}

}  // namespace

// Two launches per second, and a life of 10000 ms, that is ten seconds of fall.
TFallingLaunchProperties DefaultFallingLaunchProperties()
{
    TFallingLaunchProperties p;
    p.launchRate = 2.0f;
    p.lifeTime = 10000.0f;
    return p;
}

// By default a touched object's trigger area stays behind for 2000 ms, two seconds.
TFallingTouchProperties DefaultFallingTouchProperties()
{
    TFallingTouchProperties p;
    p.flagStayTrigger = 1;
    p.triggerLifeTime = 2000.0f;
    return p;
}

TEventFallingObjects::TEventFallingObjects(const char* n, TEntity* o, TEntity* t, TEntity* a,
                                           const TFallingLaunchProperties& l, const TFallingTouchProperties& tp,
                                           const float direction[3], float value, uint16_t count)
    : TEventObject(n, kEventFallingObjects), owner(o), templateEntity(t), area(a), launch(l), touch(tp)
{
    if (owner) EntitySetEvent(owner, this);
    if (templateEntity) EntitySetEvent(templateEntity, this);
    // The points are copied, three floats to a point, and launch.points is turned to the copy, so
    // the caller's array need not outlive this constructor. Without points the count is forced to
    // 0, which Launch and MayLaunch rely on.
    if (launch.points && launch.pointCount)
        points.assign(launch.points, launch.points + size_t{launch.pointCount} * 3);
    else
        launch.pointCount = 0;
    launch.points = points.empty() ? nullptr : points.data();
    std::memcpy(defaultGravityDirection, direction, sizeof defaultGravityDirection);
    defaultGravityValue = value;

    // The template's pose is where objects and areas are parked between falls; without a physical
    // template it is the identity.
    RwMatrixSetIdentity(&restPose);
    if (TPhyObject* p = templateEntity ? EntityGetPhysics(templateEntity) : nullptr) p->GetMatrix(&restPose);

    // A sphere needs only its radius in the first slot. A box gives its full extent per axis:
    // corners at -2 and 3 make 5, whichever corner comes first.
    float size[3] = {};
    if (area) {
        if (TriggerGetKind(area) == kTriggerSphere) {
            size[0] = TriggerGetRadius(area);
        } else {
            float lo[3], hi[3];
            TriggerGetBox(area, lo, hi);
            for (int k = 0; k < 3; ++k) size[k] = std::fabs(lo[k] - hi[k]);
        }
    }

    if (!templateEntity) return;
    const std::string templateName = EntityGetName(templateEntity);
    for (uint16_t i = 0; i < count; ++i) {
        const std::string index = "FallingObjects_" + std::to_string(i);
        TEntity* object =
            CreateRaceEntity(EntityGetType(templateEntity), BuiltName(templateName + index).c_str(),
                             EntityGetModelName(templateEntity), EntityGetSecondName(templateEntity),
                             EntityGetFlags(templateEntity));
        // A failed creation is skipped, so the pool may hold fewer than count objects.
        if (!object) continue;
        if (TPhyObject* p = EntityGetPhysics(object))
            if (physkit::Body* b = p->MainBody()) b->SetGroup("falling");
        TEntity* areaCopy = nullptr;
        if (area) {
            areaCopy = CreateRaceEntity(EntityGetType(area), BuiltName(EntityGetName(area) + index).c_str(),
                                        nullptr, EntityGetSecondName(area), EntityGetFlags(area));
            if (areaCopy) {
                TriggerInit(areaCopy, TriggerGetKind(area), size, &restPose);
                TriggerSetStatic(areaCopy, 0);
            }
        }
        EntitySetEvent(object, this);
        // The record starts with a null area if there is none to copy or the copy failed; the code
        // that moves areas tests for that.
        auto* r = new Record{object, areaCopy, kWaiting, {direction[0], direction[1], direction[2]}, value, 0, 0};
        if (!objects.Append(r)) delete r;
    }
}

TEventFallingObjects::~TEventFallingObjects() { Release(); }

void TEventFallingObjects::Release()
{
    // Each record is off the list before the entity manager deletes its object.
    while (TPtrListNode* n = objects.head) {
        auto* r = static_cast<Record*>(n->value);
        // The name is saved first, because it is reached through the record that is deleted before
        // the call that needs it.
        const std::string object = EntityGetName(r->entity);
        objects.Remove(n);
        delete r;
        DeleteRaceEntity(object.c_str());
    }
}

// Clears the pointers that may be null, but drops the whole record when its object goes, since a
// record has no use without one.
void TEventFallingObjects::ForgetEntity(TEntity* entity)
{
    for (TEntity** held : {&owner, &templateEntity, &area})
        if (*held == entity) *held = nullptr;
    ForEachValue<Record>(objects, [entity](Record* r) {
        if (r->area == entity) r->area = nullptr;
    });
    DropRecordsOf<Record>(objects, entity, [](Record* r) { delete r; });
}

// Adding, removing and finding a field all build the name here, so they agree on it. Owner Zone
// and object Rock give FallingObjects_Zone_Rock.
std::string TEventFallingObjects::GravityName(const TEntity* object) const
{
    return "FallingObjects_" + std::string(owner ? EntityGetName(owner) : "") + "_" + EntityGetName(object);
}

void TEventFallingObjects::Start()
{
    paused = 0;
    windowStart = clock;
    generating = 1;
    active = 1;
}

// Switches the bodies off but leaves the record states alone; ReInit is what sends the objects
// back to rest.
void TEventFallingObjects::Stop()
{
    ForEachValue<Record>(objects, [](Record* r) {
        if (TPhyObject* o = EntityGetPhysics(r->entity)) {
            o->EnableCollision(0);
            o->SetSimulationActive(0);
        }
    });
    paused = 1;
    active = 0;
    generating = 0;
}

void TEventFallingObjects::ReInit()
{
    launchedInWindow = 0;
    ForEachValue<Record>(objects, [](Record* r) { r->state = kToReset; });
    // This one pass parks the objects at once. A record in kToReset only moves on to kWaiting in
    // it, so nothing is launched even if generation is still on.
    Update();
    if (active) Stop();
}

// Stops the clock and new launches but, unlike Stop, leaves the bodies' collision and simulation
// as they are.
void TEventFallingObjects::Pause()
{
    paused = 1;
    generating = 0;
}

bool TEventFallingObjects::MayLaunch() const
{
    // Style 2 uses no more launches per window than there are points, so the cycling index cannot
    // repeat a point within a window. With no points it never launches.
    if (launch.generationStyle == 2 && launchedInWindow >= launch.pointCount) return false;
    // The quota grows through the window, which spreads the launches out. At a rate of 2 it is (0
    // + 0.5) * 2 = 1 at the start and (0.5 + 0.5) * 2 = 2 half a second later.
    const auto allowed = uint32_t(WholeNumber((clock - windowStart + 0.5f) * launch.launchRate));
    return launchedInWindow < allowed;
}

void TEventFallingObjects::Launch(Record& r)
{
    TPhyObject* o = EntityGetPhysics(r.entity);
    // Without a physical object the record stays waiting and uses up no quota.
    if (!o) return;
    RwVector3 point{};
    if (launch.flagGenerationPointArray && launch.pointCount) {
        uint32_t i;
        // Style 0 picks a point at random; other styles go through the points in order and wrap.
        // Either way the point is used as it stands, while a point from the box below is first
        // transformed by the owner's frame.
        if (launch.generationStyle == 0) {
            i = RpRandomNext() % launch.pointCount;
        } else {
            i = nextPoint;
            if (++nextPoint >= launch.pointCount) nextPoint = 0;
        }
        point = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    } else {
        // A whole-number offset into the owner's box on each axis; an axis
        // narrower than a unit keeps its minimum.
        float lo[3] = {}, hi[3] = {};
        if (owner) TriggerGetBox(owner, lo, hi);
        float c[3];
        for (int k = 0; k < 3; ++k) {
            // The corners are sorted, as the box may give them in either order. From 2 to 7 the
            // extent is 5, so the offset is 0 to 4 and the maximum 7 itself is not drawn.
            const float a = std::fmin(lo[k], hi[k]), b = std::fmax(lo[k], hi[k]);
            const auto extent = uint16_t(WholeNumber(b - a));
            c[k] = extent ? float(RpRandomNext() % extent) + a : a;
        }
        point = {c[0], c[1], c[2]};
        if (RwFrame* frame = owner ? TriggerGetFrame(owner) : nullptr)
            RwVector3TransformPoints(&point, &point, 1, RwFrameGetWorldMatrix(frame));
    }

    RwMatrix pose;
    o->GetMatrix(&pose);
    // Only the position is replaced; the orientation is the one the object already has.
    pose.pos = point;
    o->SetMatrix(&pose);
    o->AddForceField(GravityName(r.entity).c_str(), r.gravityValue, kGravitySpeedScale, 0, r.gravityDirection[0],
                     r.gravityDirection[1], r.gravityDirection[2]);
    if (physkit::Core* core = o->MainCore()) {
        // The body is reused, so speed and spin left from its last fall must be cleared.
        core->SetLinearVelocity({});
        core->SetAngularVelocity({});
    }
    o->EnableCollision(1);
    o->SetSimulationActive(1);
    r.launchTime = clock;
    r.state = kFalling;
    ++launchedInWindow;
    ++launchedTotal;
}

// Parks the object and removes the field that Launch added. The area is not moved here, which lets
// it stay at the place of the touch in kStaying.
void TEventFallingObjects::Rest(Record& r)
{
    if (TPhyObject* o = EntityGetPhysics(r.entity)) {
        o->EnableCollision(0);
        o->SetSimulationActive(0);
        o->SetMatrix(&restPose);
        o->RemoveForceField(GravityName(r.entity).c_str());
    }
}

void TEventFallingObjects::Follow(Record& r)
{
    TPhyObject* o = EntityGetPhysics(r.entity);
    RwFrame* frame = r.area ? TriggerGetFrame(r.area) : nullptr;
    if (!o || !frame) return;
    RwMatrix pose;
    o->GetMatrix(&pose);
    // The area takes the object's pose outright; combining it with the old matrix would add up the
    // motion update after update.
    RwFrameTransform(frame, &pose, rwCOMBINEREPLACE);
}

void TEventFallingObjects::Update()
{
    if (!paused) clock += FrameTime();
    // A new window starts the quota afresh, counted from this update rather than from the exact
    // end of the old window.
    if (generating && clock - windowStart > kWindow) {
        launchedInWindow = 0;
        windowStart = clock;
    }
    for (TPtrListNode* n = objects.head; n;) {
        TPtrListNode* next = n->next;
        Record& r = *static_cast<Record*>(n->value);
        TPhyObject* o = EntityGetPhysics(r.entity);
        // Falling too long and still fast: recycled.
        auto expired = [&] {
            // A lifeTime of 0 means no limit. With 10000, a fall of 12.5 s counts as 12500 and is
            // over, but an object at or below checkSpeed is left where it is.
            return launch.lifeTime != 0 && (clock - r.launchTime) * 1000 > launch.lifeTime && o &&
                   o->GetSpeedKmh() > launch.checkSpeed;
        };
        switch (r.state) {
        case kWaiting:
            if (generating && MayLaunch()) Launch(r);
            break;
        case kFalling:
            if (expired())
                r.state = kToReset;
            else
                Follow(r);
            break;
        case kTouched:
            if (expired()) r.state = kToReset;
            // A surviving object goes on as before and can still expire. For the others the
            // branches below decide the state, even if the line above has just set it.
            if (touch.flagSurvive) {
                Follow(r);
            } else if (!touch.flagStayTrigger) {
                r.state = kToReset;
            } else {
                Rest(r);
                r.state = kStaying;
                r.stayTime = clock;
            }
            break;
        case kStaying:
            // A triggerLifeTime of 0 sets no limit, so the area remains until something else
            // changes the state.
            if (touch.triggerLifeTime != 0 && (clock - r.stayTime) * 1000 > touch.triggerLifeTime)
                r.state = kToReset;
            break;
        // Runs on the update after the state was set, and brings the area home as well as the
        // object.
        case kToReset:
            Rest(r);
            if (RwFrame* frame = r.area ? TriggerGetFrame(r.area) : nullptr)
                RwFrameTransform(frame, &restPose, rwCOMBINEREPLACE);
            r.state = kWaiting;
            break;
        default:
            break;
        }
        n = next;
    }
}

// Only marks the record; the touch rules are applied in the next Update. Returns 0 for an entity
// that is not in the pool.
uint32_t TEventFallingObjects::TouchObject(TEntity* entity)
{
    for (TPtrListNode* n = objects.head; n; n = n->next) {
        auto* r = static_cast<Record*>(n->value);
        if (r->entity == entity) {
            r->state = kTouched;
            return 1;
        }
    }
    return 0;
}

// For the owner this changes the records, and also the live fields of falling objects. For another
// entity only its live field changes, so its next launch goes back to the recorded direction. A
// falling object whose field is not found ends the walk with 0, with the earlier records already
// changed.
uint32_t TEventFallingObjects::ChangeGravityDirection(TEntity* entity, float x, float y, float z)
{
    if (entity != owner) {
        TPhyForceFieldController* f = GravityField(entity, entity ? GravityName(entity) : std::string());
        if (!f) return 0;
        f->vector[0] = x, f->vector[1] = y, f->vector[2] = z;
        return 1;
    }
    for (TPtrListNode* n = objects.head; n; n = n->next) {
        auto* r = static_cast<Record*>(n->value);
        if (r->state == kFalling) {
            TPhyForceFieldController* f = GravityField(r->entity, GravityName(r->entity));
            if (!f) return 0;
            f->vector[0] = x, f->vector[1] = y, f->vector[2] = z;
        }
        r->gravityDirection[0] = x, r->gravityDirection[1] = y, r->gravityDirection[2] = z;
    }
    return 1;
}

// Follows the same split between owner and single object as ChangeGravityDirection.
uint32_t TEventFallingObjects::ChangeGravityValue(TEntity* entity, float value)
{
    if (entity != owner) {
        TPhyForceFieldController* f = GravityField(entity, entity ? GravityName(entity) : std::string());
        if (!f) return 0;
        f->magnitude = value;
        return 1;
    }
    for (TPtrListNode* n = objects.head; n; n = n->next) {
        auto* r = static_cast<Record*>(n->value);
        if (r->state == kFalling) {
            TPhyForceFieldController* f = GravityField(r->entity, GravityName(r->entity));
            if (!f) return 0;
            f->magnitude = value;
        }
        r->gravityValue = value;
    }
    return 1;
}

// Reads the records, not the live fields. The owner gets the first record's value as
// representative; an empty pool or an unknown entity gives 0.
float TEventFallingObjects::GetGravityValue(TEntity* entity)
{
    for (TPtrListNode* n = objects.head; n; n = n->next) {
        auto* r = static_cast<Record*>(n->value);
        if (entity == owner || r->entity == entity) return r->gravityValue;
    }
    return 0;
}

// Changes the records and defaults but no live field, so an object already falling keeps its
// gravity until its next launch.
void TEventFallingObjects::SetGravity(float x, float y, float z, float value)
{
    ForEachValue<Record>(objects, [=](Record* r) {
        r->gravityDirection[0] = x, r->gravityDirection[1] = y, r->gravityDirection[2] = z;
        r->gravityValue = value;
    });
    defaultGravityDirection[0] = x, defaultGravityDirection[1] = y, defaultGravityDirection[2] = z;
    defaultGravityValue = value;
}

/*
 * Slides attached entities along a straight line by means of a force. Each slide joins a force
 * actuator, which takes its strength from a named value, with a constraint that ties the body to
 * the track. A driver listens to the physics environment, and on each of its steps while the event
 * is active the clock moves over the key frames; a frame that comes due changes the force and
 * direction of the slides. Clock and key frame position belong to the event, not to the single
 * slide.
 */
#include "physics/events/TEventTranslation.h"

#include <string>

#include "EventRecords.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObject.h"
#include "physics/track/TPhyTrack.h"

namespace {

TPhyObject* Physics(const TEventTranslation::Slide* s) { return EntityGetPhysics(s->entity); }

}  // namespace

void TEventTranslationDriver::OnStep(physkit::Environment* environment)
{
    if (!event || event->kind != kEventTranslation || !event->active) return;
    // The clock runs first, so a key frame that comes due in this step is applied in the same
    // step.
    event->Step(environment->GetStep());
    event->ApplyPending();
}

TEventTranslation::TEventTranslation(const char* n, TEntity* o)
    : TEventObject(n, kEventTranslation),
      owner(o),
      driver(new TEventTranslationDriver(this)),
      environment(gTPhyManager ? gTPhyManager->environment : nullptr)
{
    if (owner) EntitySetEvent(owner, this);
    if (environment) environment->AddListener(driver);
}

TEventTranslation::~TEventTranslation()
{
    Release();
    // The environment would otherwise go on calling a deleted driver.
    if (environment) environment->RemoveListener(driver);
    delete driver;
}

void TEventTranslation::Release()
{
    ForEachValue<Slide>(slides, [this](Slide* s) { DeleteSlide(environment, s); });
    slides.Clear();
    if (owner && EntityGetEvent(owner) == this) EntitySetEvent(owner, nullptr);
    owner = nullptr;
}

// The rig goes before the body it holds.
void TEventTranslation::ForgetEntity(TEntity* entity)
{
    if (owner == entity) owner = nullptr;
    DropRecordsOf<Slide>(slides, entity, [this](Slide* s) { DeleteSlide(environment, s); });
}

void TEventTranslation::DeleteSlide(physkit::Environment* environment, Slide* s)
{
    // The value leaves the manager before it is deleted, so that the manager keeps no pointer to
    // freed memory. The actuator goes before the value that it reads.
    if (environment) environment->GetValueManager().Remove(s->value);
    delete s->actuator;
    delete s->slider;
    delete s->value;
    if (s->initialPose) RwMatrixDestroy(s->initialPose);
    delete s;
}

uint32_t TEventTranslation::AttachEntity(TEntity* entity, float force, float x, float y, float z)
{
    TPhyObject* o = entity ? EntityGetPhysics(entity) : nullptr;
    physkit::Body* body = o ? o->MainBody() : nullptr;
    if (!body || !environment) return 0;

    auto* s = new Slide{entity, nullptr, nullptr, nullptr, force, {x, y, z}, RwMatrixCreate()};
    // The pose at the time of attaching is what Restart and RestartEntity go back to.
    if (s->initialPose) o->GetMatrix(s->initialPose);
    // The actuator is tied to its value by this name alone, so the value must be installed before
    // the actuator is created. Owner "Lift" and entity "Box" give
    // "EventTranslationObject_Lift_Box".
    const std::string valueName =
        "EventTranslationObject_" + std::string(owner ? EntityGetName(owner) : "") + "_" + EntityGetName(entity);
    s->value = new physkit::ActiveFloat(valueName.c_str(), 0);
    // A refused value is deleted and set to null. The actuator and the slider are then left out,
    // and the failure exit below frees the rest.
    if (!environment->GetValueManager().Install(s->value)) {
        delete s->value;
        s->value = nullptr;
    }

    physkit::ForceActuatorTemplate a;
    a.body = body;
    a.anchorA = {x, y, z};
    a.anchorB = {};
    a.valueName = valueName;
    if (s->value) s->actuator = environment->CreateForceActuator(a);

    physkit::ConstraintTemplate c;
    c.reference = body;
    c.referencePoint = {};
    c.axis = {x, y, z};
    // Two fixed translations and three fixed rotations leave one translation free, so the body can
    // only slide.
    c.fixedTranslations = 2;
    c.fixedRotations = 3;
    TPhyTrack* track = CurrentTrackPhysics();
    c.attached = track ? track->MainBody() : nullptr;
    if (s->actuator) s->slider = environment->CreateConstraint(c);

    // The slider is created only after the value and the actuator, so this one test covers all
    // three.
    if (!s->slider || !slides.Append(s)) {
        DeleteSlide(environment, s);
        return 0;
    }
    s->value->SetValue(0);
    EntitySetEvent(entity, this);
    body->SetGroup("up");
    // The entity rests, without force, collision or simulation, until the event is started.
    o->EnableCollision(0);
    o->SetSimulationActive(0);
    return 1;
}

uint32_t TEventTranslation::DetachEntity(TEntity* entity)
{
    for (TPtrListNode* n = slides.head; n; n = n->next) {
        auto* s = static_cast<Slide*>(n->value);
        if (s->entity != entity) continue;
        EntitySetEvent(entity, nullptr);
        if (TPhyObject* o = Physics(s)) {
            o->EnableCollision(0);
            o->SetSimulationActive(0);
        }
        DeleteSlide(environment, s);
        slides.Remove(n);
        return 1;
    }
    return 0;
}

void TEventTranslation::ResetTiming()
{
    pending = 0;
    // A cursor of -1 means that no key frame is running, either because there are none or because
    // the last is over.
    cursor = keyFrames.empty() ? -1 : 0;
    time = 0;
    lastSwitch = 0;
}

void TEventTranslation::Start()
{
    ResetTiming();
    ForEachValue<Slide>(slides, [](Slide* s) {
        TPhyObject* o = Physics(s);
        if (!o) return;
        o->SetSimulationActive(0);
        o->EnableCollision(0);
        RwMatrix pose;
        o->GetMatrix(&pose);
        o->SetMatrix(&pose);
        // The slide's own force applies first; the key frames change it only when Step moves on to
        // the next of them.
        s->value->SetValue(s->force);
        o->SetSimulationActive(1);
        o->EnableCollision(1);
    });
    active = 1;
}

void TEventTranslation::Freeze(Slide* s)
{
    // The force goes first, so that nothing drives the body while its speed is damped. The slide's
    // stored force stays for the next start.
    s->value->SetValue(0);
    if (TPhyObject* o = Physics(s)) {
        o->DampSpeed(1.0f);
        o->EnableCollision(0);
        o->SetSimulationActive(0);
    }
}

void TEventTranslation::Stop()
{
    ForEachValue<Slide>(slides, [](Slide* s) { Freeze(s); });
    active = 0;
}

void TEventTranslation::Restart()
{
    // Only the poses and the active flag change; the key frame clock goes on from where it stood.
    ForEachValue<Slide>(slides, [](Slide* s) {
        if (TPhyObject* o = Physics(s)) o->SetMatrix(s->initialPose);
    });
    active = 1;
}

uint32_t TEventTranslation::StartEntity(TEntity* entity)
{
    if (!entity) {
        Start();
        return 1;
    }
    // The clock is shared, so starting one entity takes the key frames back to the first for all
    // slides.
    ResetTiming();
    uint32_t attached = 0;
    ForEachValue<Slide>(slides, [&](Slide* s) {
        if (s->entity != entity) return;
        // The first key frame's force, or the entity's own without key frames.
        s->value->SetValue(keyFrames.empty() ? s->force : keyFrames.front().force);
        if (TPhyObject* o = Physics(s)) {
            o->SetSimulationActive(1);
            o->EnableCollision(1);
        }
        attached = 1;
    });
    active = 1;
    return attached;
}

uint32_t TEventTranslation::StopEntity(TEntity* entity)
{
    if (!entity) {
        Stop();
        return 1;
    }
    uint32_t attached = 0;
    ForEachValue<Slide>(slides, [&](Slide* s) {
        if (s->entity != entity) return;
        Freeze(s);
        attached = 1;
    });
    active = 0;
    return attached;
}

uint32_t TEventTranslation::RestartEntity(TEntity* entity)
{
    if (!entity) {
        Restart();
        return 1;
    }
    uint32_t attached = 0;
    ForEachValue<Slide>(slides, [&](Slide* s) {
        if (s->entity != entity) return;
        if (TPhyObject* o = Physics(s)) o->SetMatrix(s->initialPose);
        attached = 1;
    });
    active = 1;
    return attached;
}

uint32_t TEventTranslation::ChangeForceValue(TEntity* entity, float force)
{
    uint32_t result = 0;
    for (TPtrListNode* n = slides.head; n; n = n->next) {
        auto* s = static_cast<Slide*>(n->value);
        // Any other entity selects just its own slide, while passing the owner selects the slides
        // of other entities too. This also holds once the owner is null, since ApplyPending then
        // passes null and the two still match.
        if (s->entity != entity && entity != owner) continue;
        // An inactive event only stores the force, so a resting body is not set in motion by the
        // change.
        if (active) s->value->SetValue(force);
        s->force = force;
        result = 1;
        if (s->entity == entity) break;
    }
    return result;
}

uint32_t TEventTranslation::ChangeForceDirection(TEntity* entity, float x, float y, float z)
{
    uint32_t result = 0;
    for (TPtrListNode* n = slides.head; n; n = n->next) {
        auto* s = static_cast<Slide*>(n->value);
        if (s->entity != entity && entity != owner) continue;
        s->direction[0] = x, s->direction[1] = y, s->direction[2] = z;
        // The actuator's anchor and the slider's axis must change together, or the force would no
        // longer point along the line on which the body can move.
        s->actuator->MoveAnchor(0, {x, y, z});
        s->slider->SetAxis({x, y, z});
        result = 1;
        if (s->entity == entity) break;
    }
    return result;
}

float TEventTranslation::GetForceValue(TEntity* entity)
{
    for (TPtrListNode* n = slides.head; n; n = n->next)
        if (static_cast<Slide*>(n->value)->entity == entity) return static_cast<Slide*>(n->value)->force;
    return 0;
}

void TEventTranslation::AddKeyFrame(float force, float x, float y, float z, float duration, uint32_t stop)
{
    keyFrames.push_back({force, {x, y, z}, duration, stop});
}

void TEventTranslation::Step(float dt)
{
    time += dt;
    if (pending || cursor < 0) return;
    // With durations of 2 and 3, the second key frame is taken in the first step past 2, and the
    // sequence ends more than 3 after that switch. The last force stays on, because ending the
    // sequence applies nothing.
    if (time - lastSwitch > keyFrames[size_t(cursor)].duration) {
        pending = 1;
        lastSwitch = time;
        if (size_t(cursor) + 1 < keyFrames.size()) {
            ++cursor;
        } else {
            // The key frames are over.
            cursor = -1;
            pending = 0;
        }
    }
}

void TEventTranslation::ApplyPending()
{
    if (!pending || cursor < 0) return;
    const KeyFrame& k = keyFrames[size_t(cursor)];
    ChangeForceDirection(owner, k.direction[0], k.direction[1], k.direction[2]);
    ChangeForceValue(owner, k.force);
    // A key frame with this flag also damps the speed gained under the one before it.
    if (k.stop)
        ForEachValue<Slide>(slides, [](Slide* s) {
            if (TPhyObject* o = Physics(s)) o->DampSpeed(1.0f);
        });
    pending = 0;
}

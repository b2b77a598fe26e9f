/*
 * Builds a missile's physics body and moves it through its modes. LoadMissile reads the settings,
 * the constructor creates the controllers with simulation and hovering off, and Launch places the
 * body and sets it going, or leaves it at rest when kIsMine is set. Network control is a separate
 * mode: StartNetworkControl swaps the local controllers for a pose controller, ApplyNetworkState
 * feeds it, and StopNetworkControl swaps back. Entity pointers are borrowed, so ForgetEntity must
 * run before an entity goes away.
 */
#include "physics/missile/TPhyMissile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "CopyText.h"
#include "game/core/Trace.h"
#include "physics/calls/GameCore.h"
#include "physics/objects/TPhyFlotationController.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physkit/Environment.h"

using physkit::Quat;
using physkit::Vec3;

namespace {

// The homing drag and its limits.
constexpr float kHomingSpring = 14.5f;
constexpr float kHomingDamping = 1.0f;
constexpr float kHomingTorque = 14.5f;
constexpr float kHomingAngularDamping = 1.0f;
// A fixed limit per axis, whereas AddDrag scales the torque limit below by the core's y inertia:
// an inertia of 2 allows a torque of 800.
constexpr float kHomingForce = 18000;
constexpr float kHomingTorquePerInertia = 400;
// The pose controller of a missile the network drives.
constexpr float kNetForcePerKg = 981;
// Both network limits are scaled by the body, so heavy and light missiles can be corrected equally
// fast. A mass of 10 allows a force of 9810.
constexpr float kNetTorquePerInertia = 981;
constexpr float kNetMaxPrediction = 1.0f;
constexpr float kPropulsionCoefficient = 0.1f;
// One divided by 3.6, so 36 km/h becomes 10 m/s.
constexpr float kKmhToMs = 0.2777778f;

// False as soon as one of the n values is NaN or infinite.
bool Finite(const float* f, int n)
{
    return std::all_of(f, f + n, [](float x) { return std::isfinite(x); });
}

// Splits the seconds while they are still a double, so the fraction keeps its precision next to a
// large whole part: 7205.125 becomes 7205 and 0.125. Truncation goes toward zero, so -1.25 becomes
// -1 and -0.25.
physkit::Time Age(double seconds)
{
    const double whole = std::trunc(seconds);
    return {float(whole), float(seconds - whole)};
}

}  // namespace

// Passes the core's own position and velocity as the target, which leaves the orientation as the
// only difference to pull on.
void TPhyHomingDragController::Step(float dt, float)
{
    physkit::Core* core = GetCore();
    if (!enabled || !core) return;
    Pull(core->GetCachedBodyMatrix().pos, core->GetLinearVelocity(), targetOrientation_, dt, false);
}

// ---------------------------------------------------------------- construction

TPhyMissile::TPhyMissile(const char* collisionPath, const TPhyMissileParams& p, TPhyManager* m, TEntity* e,
                         TEntity* s)
    : TPhyObject(p.object, collisionPath, m, 0, e), shooter(s), missileParams(p)
{
    // Without a collision file there is no body to drive, so none of the controllers are built.
    // LoadMissile passes the result through DropUnread for this case.
    if (!collisionRead) return;
    flags = uint16_t((p.IsFloat ? kIsFloat : 0) | (p.IsLock ? kIsLock : 0) | (p.IsMine ? kIsMine : 0));
    AddDrag();
    SetSimulationActive(0);
    probe = new TPhyTrackProbe(CurrentTrackCollisionWorld());
    InitPhysics();
    if (CurrentTrackCollisionWorld()) hitRecord = new TPhyMissileHitRecord{};
}

// A failure in either part is only traced, and construction goes on. Later code therefore has to
// expect missing hover controllers.
void TPhyMissile::InitPhysics()
{
    if (!CreateDrive()) TraceError("ATTENTION !!! Pb lors de l'init physique de la propulsion - Ca sent pas bon");
    if (!CreateHoverControllers(missileParams.flotation, MainBody()))
        TraceError("ATTENTION !!! Pb lors de l'init physique de la flottaison - Ca sent pas bon");

    physkit::Core* core = MainCore();
    grip = new TPhyGripController(core, physkit::MotionTemplate{});
    grip->gripSpeed = missileParams.VitesseDeDerapage;
    grip->gripCoefficient = missileParams.CoeffDeGrip;
    grip->skidCoefficient = missileParams.CoeffDeDerapage;
    grip->skidReboostCoefficient = missileParams.CoeffDeDerapageReboost;
    grip->kind = 1;
    thrust = new TPhyThrustController(core, physkit::MotionTemplate{});
    thrust->force = missileParams.JumpGraviteDefaut;
    thrust->kind = 2;
    thrust->on = 0;
    propulsion = new TPhyPropulsionController(core, physkit::MotionTemplate{});
    propulsion->baseCoefficient = kPropulsionCoefficient;
    propulsion->sumMode = 1;
    propulsion->kind = 0;
    for (TPhyFlotationController* h : hover)
        if (h) {
            // Hovering stays off until Launch turns it on, which it does only for missiles with
            // kIsFloat.
            h->enabled = 0;
            h->SetHeight(missileParams.flotation.HauteurFlottaison);
        }
}

// Creates the named values first and then the two rear actuators that read them by name. Returns 0
// at the first failure and leaves what exists so far to the destructor. The two react values are
// built on accelerateValue and a strafe value, so those must exist before them.
uint32_t TPhyMissile::CreateDrive()
{
    const std::string name = params.name;
    accelerateValue = new physkit::ActiveFloat(("kv_AccelerateValue_" + name).c_str());
    strafeLeftValue = new physkit::ActiveFloat(("kv_StrafeLeftValue_" + name).c_str());
    strafeRightValue = new physkit::ActiveFloat(("kv_StrafeRightValue_" + name).c_str());
    reactLeftValue = new physkit::ActiveFloatDiff(("kv_ReactLeftValue_" + name).c_str(), accelerateValue, strafeLeftValue);
    reactRightValue =
        new physkit::ActiveFloatDiff(("kv_ReactRightValue_" + name).c_str(), accelerateValue, strafeRightValue);
    if (!environment) return 0;
    // A name another missile holds would drive that missile's reactors.
    physkit::ValueManager& values = environment->GetValueManager();
    bool installed = true;
    // Install is called before the && so that one failure does not skip the remaining values; the
    // result is still 0 if any of them failed.
    for (physkit::ActiveFloat* v : {accelerateValue, strafeLeftValue, strafeRightValue, reactLeftValue, reactRightValue})
        installed = values.Install(v) && installed;
    if (!installed) return 0;

    // 1 m in front of the rear face, on the left (+x) and right sides, pushing forward (-y).
    const float w = box ? box[1] - box[0] : 0, l = box ? box[3] - box[2] : 0;
    // For a box 0.6 wide and 3 long the actuators sit at x = 0.3 and x = -0.3, with anchors at y =
    // 0.5 and y = 1.5. Without a box, width and length count as 0.
    const struct {
        float x;
        const physkit::ActiveFloat* value;
    } reactors[2] = {{w / 2, reactLeftValue}, {-w / 2, reactRightValue}};
    for (const auto& r : reactors) {
        physkit::ForceActuatorTemplate t;
        t.body = MainBody();
        t.anchorA = {r.x, l / 2 - 1, 0};
        t.anchorB = {r.x, l / 2, 0};
        t.valueName = r.value->GetName();
        physkit::ForceActuator* reactor = t.body ? environment->CreateForceActuator(t) : nullptr;
        if (!reactor) return 0;
        actuators.Append(reactor);
    }
    return 1;
}

// Puts one hover controller under each corner of the box's underside, drawn in or out by
// EcartementRayons: a width of 1 and a factor of 0.8 give x = -0.4 and x = 0.4. A failed corner
// ends the loop, so that entry and the later ones stay unset, which is why users of hover test
// each pointer.
uint32_t TPhyMissile::CreateHoverControllers(const TPhyFlotationParams& block, physkit::Body* body)
{
    const float w = box ? box[1] - box[0] : 0, l = box ? box[3] - box[2] : 0, h = box ? box[5] - box[4] : 0;
    const float s = block.EcartementRayons;
    const float corners[4][3] = {{-w * s / 2, -l * s / 2, -h / 2},
                                 {w * s / 2, -l * s / 2, -h / 2},
                                 {-w * s / 2, l * s / 2, -h / 2},
                                 {w * s / 2, l * s / 2, -h / 2}};
    for (int i = 0; i < 4; ++i) {
        TPhyFlotationParams values = block;
        std::memcpy(values.rayOrigin, corners[i], sizeof values.rayOrigin);
        hover[i] = CreateFlotation(values, body);
        if (!hover[i]) return 0;
        hover[i]->owner = this;
        // All corners share their motion with the first one, so hover[0] has to be created before
        // the others.
        hover[i]->ShareMotionWith(*hover[0]);
    }
    return 1;
}

// Returns 0 when the drag already exists, so a second call neither leaks nor resets it. Without a
// core the torque limit is 0.
uint32_t TPhyMissile::AddDrag()
{
    if (homingDrag) return 0;
    physkit::Core* core = MainCore();
    physkit::MotionTemplate t;
    t.springFactor = kHomingSpring;
    t.dampingFactor = kHomingDamping;
    t.torqueFactor = kHomingTorque;
    t.angularDampingFactor = kHomingAngularDamping;
    t.maxForce = {kHomingForce, kHomingForce, kHomingForce};
    t.maxTorque = core ? core->GetRotationInertia().y * kHomingTorquePerInertia : 0;
    homingDrag = new TPhyHomingDragController(core, t);
    return 1;
}

uint32_t TPhyMissile::RemoveDrag()
{
    if (!homingDrag) return 0;
    delete homingDrag;
    homingDrag = nullptr;
    return 1;
}

// Takes the values out of the environment's manager, where their names would otherwise stay taken
// and point to freed objects. The values themselves are not deleted here.
void TPhyMissile::ReleaseNames()
{
    if (!environment) return;
    physkit::ValueManager& values = environment->GetValueManager();
    for (physkit::ActiveFloat* v : {reactLeftValue, reactRightValue, accelerateValue, strafeLeftValue, strafeRightValue})
        values.Remove(v);
}

// Order matters: the names leave the manager while the values still exist, then the actuators go
// before the values they read, and the react values go before the inputs they were built on. The
// lists own what they point to, so their entries are deleted before the lists are cleared.
TPhyMissile::~TPhyMissile()
{
    ReleaseNames();
    ForEachValue<physkit::ForceActuator>(actuators, [](physkit::ForceActuator* a) { delete a; });
    for (physkit::ActiveFloat* v : {reactLeftValue, reactRightValue, accelerateValue, strafeLeftValue, strafeRightValue})
        delete v;
    delete grip;
    delete thrust;
    thrust = nullptr;
    delete propulsion;
    delete hitRecord;
    for (TPhyFlotationController*& h : hover) {
        delete h;
        h = nullptr;
    }
    RemoveDrag();
    ForEachValue<TPhyMissileHitAtomic>(hitAtomics, [](TPhyMissileHitAtomic* a) { delete a; });
    hitAtomics.Clear();
    actuators.Clear();
}

// ---------------------------------------------------------------- launch

void TPhyMissile::SetHovering(uint32_t on)
{
    for (TPhyFlotationController* h : hover)
        if (h) h->enabled = on;
}

// Moves the body with simulation off, then starts it. A null pose changes nothing, yet still
// returns 1. Apart from direction, speed, hover height and the VitesseMax product, settings come
// from missileParams and not from the shot.
uint32_t TPhyMissile::Launch(const TPhyMissileParams& shot, const RwMatrix* pose)
{
    if (!pose) return 1;
    RwMatrix* copy = RwMatrixCreate();
    if (copy) *copy = *pose;
    state = kFlying;
    EnableCollision(0);
    SetSimulationActive(0);
    const bool floating = flags & kIsFloat;
    if (floating) {
        // Hovering is off while the height and the position change, so the controllers never act
        // on a half-updated placement.
        SetHovering(0);
        for (TPhyFlotationController* h : hover)
            if (h) h->SetHeight(shot.flotation.HauteurFlottaison);
    }
    launchTime = clock;
    // If the copy could not be allocated, the caller's matrix is used directly.
    SetMatrix(copy ? copy : pose);
    if (floating) SetHovering(1);
    if (copy) RwMatrixDestroy(copy);
    // Launched missiles never take part in the kit's collisions: their sweep finds their hits.
    EnableCollision(0);
    SetSimulationActive(1);

    physkit::Core* core = MainCore();
    if (flags & kIsMine) {
        // A missile with kIsMine stays where it was placed: any speed left over is cleared and the
        // thrust is off.
        if (core) core->SetLinearVelocity({});
        thrust->on = 0;
    } else {
        // Only the direction's heading counts, as it is normalised first. A launchSpeed of 360
        // km/h adds 100 m/s along it, on top of the velocity the core already has.
        const Vec3 direction = physkit::Normalized(Vec3{shot.launchDirection[0], shot.launchDirection[1],
                                                        shot.launchDirection[2]});
        if (core) core->AddPendingVelocityChange(direction * (shot.launchSpeed * kKmhToMs));
        if (accelerateValue) accelerateValue->SetValue(shot.VitesseMax * shot.VitesseMaxVerticale);
        thrust->direction[0] = missileParams.JumpGraviteDirectionDefautX;
        thrust->direction[1] = missileParams.JumpGraviteDirectionDefautY;
        thrust->direction[2] = missileParams.JumpGraviteDirectionDefautZ;
        thrust->on = 1;
    }
    // Both points restart at the launch position, so nothing from an earlier flight carries over.
    previousPosition[0] = rangeOrigin[0] = pose->pos.x;
    previousPosition[1] = rangeOrigin[1] = pose->pos.y;
    previousPosition[2] = rangeOrigin[2] = pose->pos.z;
    return 1;
}

// ---------------------------------------------------------------- network control

uint32_t TPhyMissile::StartNetworkControl(float t)
{
    physkit::Body* main = MainBody();
    if (!main) return 0;
    for (physkit::ActiveFloat* v : {accelerateValue, strafeLeftValue, strafeRightValue})
        if (v) v->SetValue(0);
    grip->enabled = 0;
    thrust->on = 0;
    propulsion->enabled = 0;
    SetHovering(0);

    Quat q;
    Vec3 p;
    main->GetPose(&q, &p);
    physkit::Core* core = main->GetCore();
    // The pose controller and the damping, elasticity and friction are set up on the first
    // takeover only; later ones reuse them.
    if (!netPose) {
        SetRotationDamping(1, 1, 1);
        SetElasticity(0.6f);
        SetFriction(0);
        SetTranslationDamping(1.0f);
        physkit::PoseTemplate pt;
        pt.springFactor = 0.2f;
        pt.dampingFactor = 0.9f;
        pt.torqueFactor = 0.4f;
        pt.angularDampingFactor = 0.9f;
        const float force = core->GetMass() * kNetForcePerKg;
        pt.maxForce = {force, force, force};
        pt.maxTorque = core->GetRotationInertia().y * kNetTorquePerInertia;
        pt.maxPrediction = kNetMaxPrediction;
        netPose = new TPhyNetPoseController(core, pt);
    }
    // The first target is the missile's own pose and velocity, so it carries on as it was until a
    // peer's state arrives.
    netPose->SetTargetPosition(p, core->GetLinearVelocity(), Age(t));
    netPose->SetTargetOrientation(q, Age(t));
    netPose->enabled = 1;
    return 1;
}

// Keeps netPose, disabled, for the next takeover. The thrust and the accelerate and strafe values
// stay at the zero that StartNetworkControl gave them.
uint32_t TPhyMissile::StopNetworkControl()
{
    propulsion->enabled = 1;
    grip->enabled = 1;
    SetHovering(1);
    if (netPose) netPose->enabled = 0;
    return 1;
}

// Returns 1 only when the state was taken over; otherwise the previous target stays. It works only
// between StartNetworkControl and StopNetworkControl.
uint32_t TPhyMissile::ApplyNetworkState(const TPhyNetState* s)
{
    if (!netPose || !netPose->enabled || !s) return 0;
    // A peer's state is outside input.
    const float* o = s->orientation;
    if (!Finite(s->position, 3) || !Finite(s->velocity, 3) || !Finite(o, 4) || !std::isfinite(s->time)) return 0;
    // A quaternion of four zeros describes no rotation, so it cannot serve as a target.
    if (o[0] == 0 && o[1] == 0 && o[2] == 0 && o[3] == 0) return 0;
    // The age tells the controller how old the position is: a state stamped 10.25 and applied at
    // 10.5 is 0.25 seconds old. Without a manager the current time counts as 0.
    const physkit::Time age = Age(double(manager ? manager->GetTime() : 0) - double(s->time));
    netPose->SetTargetPosition({s->position[0], s->position[1], s->position[2]},
                               {s->velocity[0], s->velocity[1], s->velocity[2]}, age);
    netPose->SetTargetOrientation(Quat{o[0], o[1], o[2], o[3]}, age);
    return 1;
}

// ---------------------------------------------------------------- extra hit targets

void TPhyMissile::AddHitAtomic(TEntity* e, RpAtomic* atomic)
{
    auto* a = new TPhyMissileHitAtomic{e, atomic, 0};
    if (!hitAtomics.Append(a)) delete a;
}

// Removes every entry for the pair, duplicates included. Remove hands back the node to go on with,
// as the current one is gone.
void TPhyMissile::RemoveHitAtomic(TEntity* e, RpAtomic* atomic)
{
    for (TPtrListNode* n = hitAtomics.head; n;) {
        auto* a = static_cast<TPhyMissileHitAtomic*>(n->value);
        if (a->entity == e && a->atomic == atomic) {
            delete a;
            n = hitAtomics.Remove(n);
        } else {
            n = n->next;
        }
    }
}

// Clears each borrowed pointer to this entity and drops its hit entries whatever their atomic, so
// nothing here refers to it afterwards.
void TPhyMissile::ForgetEntity(const TEntity* e)
{
    if (shooter == e) shooter = nullptr;
    if (target == e) target = nullptr;
    for (TPtrListNode* n = hitAtomics.head; n;) {
        auto* a = static_cast<TPhyMissileHitAtomic*>(n->value);
        if (a->entity == e) {
            delete a;
            n = hitAtomics.Remove(n);
        } else {
            n = n->next;
        }
    }
}

void TPhyMissile::ActivateHitAtomic(TEntity* e, RpAtomic* atomic, int8_t flag)
{
    // The flag is widened with its sign, so -1 is stored as 0xFFFFFFFF. Duplicates of the pair all
    // change together.
    ForEachValue<TPhyMissileHitAtomic>(hitAtomics, [=](TPhyMissileHitAtomic* a) {
        if (a->entity == e && a->atomic == atomic) a->active = uint32_t(int32_t(flag));
    });
}

// Reads the first corner only, not an average of the four, and gives 0 when that controller is
// missing.
float TPhyMissile::GetHoverHeight() { return hover[0] ? hover[0]->measuredDistance : 0; }

// ---------------------------------------------------------------- loading

TPhyMissile* LoadMissile(const char* modelFile, TPhyManager* manager, TEntity* entity)
{
    std::string base = modelFile ? modelFile : "";
    // Cuts the three-letter extension but keeps the dot, so ROCKET.DFF leads to
    // MISSILES\ROCKET.INI and MISSILES\ROCKET.COL. A name shorter than three characters becomes
    // empty.
    base.resize(base.size() >= 3 ? base.size() - 3 : 0);
    base = "MISSILES\\" + base;
    TPhyMissileParams p{};
    ReadMissileParams((base + "INI").c_str(), &p);
    CopyText(p.object.name, entity ? EntityGetName(entity) : nullptr);
    return DropUnread(new TPhyMissile((base + "COL").c_str(), p, manager, entity, nullptr));
}

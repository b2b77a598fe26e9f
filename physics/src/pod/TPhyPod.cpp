/*
 * Builds a pod out of several joined bodies and carries its settings to them. The constructor adds
 * a hull to the main body of the base object, and for the local player a ball, then links hull and
 * main body with a joint and springs. Ray controllers hold the pod up, while named values feed
 * force actuators through the kit's value manager. A failed junction, ray or actuator clears
 * complete, which makes the per-frame update return early. The setters further down write to the
 * bodies and mostly keep the new value in params, and the queries about the ground read the first
 * ray only.
 */
#include "physics/pod/TPhyPod.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "CopyText.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "physics/calls/GameCore.h"
#include "game/engine/RayQuery.h"
#include "game/engine/Trigonometry.h"
#include "physics/objects/TPhyCollisionListener.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/objects/TPhyTrackProbe.h"

using physkit::Quat;
using physkit::Vec3;

namespace {

// The ball under the local player's pod, as a share of the largest box maximum.
constexpr float kBallRadius = 0.9f;

// Indexed by the kVal constants, so the order must match theirs. The pod's name is appended to
// each prefix, which keeps the values of two differently named pods apart in the value manager.
constexpr const char* kValuePrefixes[kPodValueCount] = {
    "kv_AccelerateValue_",      "kv_StrafeLeftTurnValue_",  "kv_StrafeLeftDownValue_",   "kv_StrafeLeftDownValue2_",
    "kv_StrafeRightTurnValue_", "kv_StrafeRightDownValue_", "kv_StrafeRightDownValue2_", "kv_BrakeLeftValue_",
    "kv_BrakeRightValue_",      "kv_UpHeadValue_",          "kv_UpBackValue_",           "kv_DownHeadValue_",
    "kv_DownBackValue_",        "kv_ReactLeftInterValue_",  "kv_ReactLeftValue_",        "kv_ReactRightInterValue_",
    "kv_ReactRightValue_",      "kv_ReactFrontValue_",      "kv_ReactRearValue_",
};

// The values the kit keeps as the difference of two others.
struct Difference {
    int value, a, b;
};
// A row may read another row's result: kValReactLeft needs kValReactLeftInter. The constructor
// creates values in index order, so both inputs must have a lower index than the result.
constexpr Difference kDifferences[6] = {
    {kValReactLeftInter, kValAccelerate, kValStrafeLeftTurn},
    {kValReactLeft, kValReactLeftInter, kValBrakeLeft},
    {kValReactRightInter, kValAccelerate, kValStrafeRightTurn},
    {kValReactRight, kValReactRightInter, kValBrakeRight},
    {kValReactFront, kValDownHead, kValUpHead},
    {kValReactRear, kValUpBack, kValDownBack},
};

// Hull and ball are both made from this with the same parameters, so each gets the whole Masse,
// not a share of it.
physkit::RigidTemplate Template(const TPhyObjectParams& p, physkit::Material* material, const char* name)
{
    physkit::RigidTemplate t;
    t.mass = p.Masse;
    t.material = material;
    t.immobile = p.FlagDImmobilite != 0;
    t.translationDamping = p.AmortissementTranslation;
    t.rotationDamping = {p.AmortissementRotationX, p.AmortissementRotationY, p.AmortissementRotationZ};
    t.name = name;
    return t;
}

// The caller owns the result and must destroy it. With a null source a matrix is still returned,
// but nothing is copied into it.
RwMatrix* CopyOf(const RwMatrix* m)
{
    RwMatrix* c = RwMatrixCreate();
    if (c && m) *c = *m;
    return c;
}

}  // namespace

TPhyPod::TPhyPod(const char* collisionPath, const TPhyPodParams in[7], const RwMatrix* start, TPhyManager* m,
                 TEntity* e)
    : TPhyObject(in[0].object, collisionPath, m, 0, e)
{
    // The dynamics sets; the forced set starts as the pod's own.
    for (int k = 0; k < 7; ++k) sets[k] = in[k];
    sets[7] = in[0];
    currentSet = &sets[0];
    coefGroup = &sets[0].coefs;
    commandTable = normalCommands;
    drive = sets[0].drive;
    jumpState = kPodOnGround;
    // Without collision data only the parameter sets and the starting state are filled in; no
    // hull, controllers or poses are made.
    if (!collisionRead) return;
    const TPhyPodParams& s0 = sets[0];
    const uint16_t flags = entity ? EntityGetFlags(entity) : 0;

    // The hull: a second body from the first part, at the object's pose.
    mainMaterial = new physkit::Material(s0.object.Friction, s0.object.Elasticite);
    const physkit::RigidTemplate rigid = Template(s0.object, mainMaterial, params.name);
    const Quat q = matrix ? MatrixQuat(matrix) : Quat{};
    const Vec3 p = matrix ? MatrixPos(matrix) : Vec3{};
    // The hull reuses the surface of the object's first part. If there is none, hull stays null
    // and the junction check below marks the pod incomplete.
    auto* firstSurface =
        surfaceManagers.head ? static_cast<physkit::SurfaceManager*>(surfaceManagers.head->value) : nullptr;
    if (environment && firstSurface) hull = environment->CreatePolygonBody(firstSurface, rigid, q, p);
    // The box holds a minimum and a maximum per axis, in the order x, y, z, and counts as all
    // zeros when missing. W, L and H are the extents: x from -2 to 2 gives W = 4.
    const float b[6] = {box ? box[0] : 0, box ? box[1] : 0, box ? box[2] : 0,
                        box ? box[3] : 0, box ? box[4] : 0, box ? box[5] : 0};
    const float W = b[1] - b[0], L = b[3] - b[2], H = b[5] - b[4];

    if ((flags & kEntityFlagPlayer1) && environment && hull) {
        ballMaterial = new physkit::Material(s0.object.Friction, s0.object.Elasticite);
        std::string ballName = std::string(params.name) + "_Ball";
        physkit::RigidTemplate t = Template(s0.object, ballMaterial, ballName.c_str());
        // With box maxima of 2, 3 and 1 the radius is 0.9 * 3 = 2.7.
        ball = environment->CreateSphereBody(kBallRadius * std::max({b[1], b[3], b[5]}), t, q, p);
        if (ball) {
            ball->EnableCollision(true);
            ball->FixInto(hull);
        }
    }

    if (hull) {
        auto* info = new TPhyPartInfo;
        info->kind = 6;
        CopyText(info->name, rigid.name.c_str());
        info->key = NameKey(0, info->name);
        info->marker = 1;
        auto* holder = new TPhyPartHolder;
        holder->position[0] = p.x, holder->position[1] = p.y, holder->position[2] = p.z;
        holder->orientation[0] = q.x, holder->orientation[1] = q.y, holder->orientation[2] = q.z;
        holder->orientation[3] = q.w;
        holder->material = mainMaterial;
        // k / 2 pairs the six box entries with three axes: 0 and 1 are shifted by x, 2 and 3 by y,
        // 4 and 5 by z. The box is moved to the hull's position but not turned with it.
        for (int k = 0; k < 6; ++k) holder->box[k] = b[k] + holder->position[k / 2];
        holder->radius = physkit::Length(Vec3{W, L, H});
        holder->info = info;
        CopyText(holder->name, rigid.name.c_str());
        std::memcpy(holder->centreOffset, modelOffset, sizeof modelOffset);
        holder->surfaceManager = firstSurface;
        holder->body = hull;
        info->holder = holder;
        // A refused holder is deleted here, so the link in info has to be cleared first. The info
        // itself stays in use as the hull's client data.
        if (!manager->registry->AddPart(holder)) {
            info->holder = nullptr;
            delete holder;
        }
        hull->SetClientData(info);
        // The ball gets its own info but shares the hull's holder. The copy is made after the
        // registration, so it never carries a link to a deleted holder.
        if (ball) ball->SetClientData(new TPhyPartInfo(*info));
        bodies.Append(hull);
        if (ball) bodies.Append(ball);
    }

    // The junctions: a ball joint at the hull's origin, a spring at each bottom corner.
    const Vec3 corners[4] = {
        {-W / 2, -L / 2, -H / 2}, {W / 2, -L / 2, -H / 2}, {-W / 2, L / 2, -H / 2}, {W / 2, L / 2, -H / 2}};
    bool junctions = hull && MainBody();
    if (junctions) {
        physkit::ConstraintTemplate joint;
        joint.reference = hull;
        // All three translations are locked and no rotation is: the hull can tilt about the shared
        // origin, and the corner springs work against that tilt.
        joint.fixedTranslations = 3;
        joint.fixedRotations = 0;
        joint.attached = MainBody();
        hullJoint = environment->CreateConstraint(joint);
        // Needs the ball, so both the first player's flag and the computer flag must be set. A
        // failure here does not make the pod incomplete.
        if (ball && (flags & kEntityFlagComputer)) {
            joint.attached = ball;
            ballJoint = environment->CreateConstraint(joint);
        }
        junctions = hullJoint != nullptr;
        // Each spring ties the same corner of both bodies, given in their own coordinates. The
        // loop stops at the first one that cannot be made.
        for (int i = 0; junctions && i < 4; ++i) {
            physkit::SpringTemplate t;
            t.bodyA = hull;
            t.anchorA = corners[i];
            t.bodyB = MainBody();
            t.anchorB = corners[i];
            t.stiffness = s0.RessortRaideur;
            t.restLength = s0.RessortLongueur;
            t.damping = s0.RessortAmmortissement;
            springs[i] = environment->CreateSpring(t);
            junctions = springs[i] != nullptr;
        }
    }
    if (!junctions) {
        complete = false;
        TraceError("ATTENTION !!! Pb lors de l'init physique des jonctions - Ca sent pas bon");
    }

    // Flotation: one ray per bottom corner, spread by EcartementRayons.
    const float A = W * s0.flotation.EcartementRayons, B = L * s0.flotation.EcartementRayons;
    // With W = 4 and EcartementRayons = 0.5, A is 2 and the rays start at x = -1 and 1, inside the
    // corners at -2 and 2.
    const Vec3 rays[4] = {
        {-A / 2, -B / 2, -H / 2}, {A / 2, -B / 2, -H / 2}, {-A / 2, B / 2, -H / 2}, {A / 2, B / 2, -H / 2}};
    for (int i = 0; i < 4; ++i) {
        // A copy for each ray, so that the origins differ while the set keeps its own.
        TPhyFlotationParams values = s0.flotation;
        values.rayOrigin[0] = rays[i].x, values.rayOrigin[1] = rays[i].y, values.rayOrigin[2] = rays[i].z;
        flotation[i] = CreateFlotation(values, hull);
        if (!flotation[i]) {
            complete = false;
            TraceError("ATTENTION !!! Pb lors de l'init physique de la flottaison - Ca sent pas bon");
            break;
        }
        flotation[i]->owner = this;
        // The first ray is the reference the others share motion with, so it must be created
        // first.
        flotation[i]->ShareMotionWith(*flotation[0]);
    }

    // The named values and the eight actuators they drive.
    for (int v = 0; v < kPodValueCount; ++v) {
        std::string name = std::string(kValuePrefixes[v]) + params.name;
        const Difference* d = std::find_if(std::begin(kDifferences), std::end(kDifferences),
                                           [v](const Difference& x) { return x.value == v; });
        // The two inputs are already in values here because their indices are lower than v.
        values[v] = d == std::end(kDifferences)
                        ? new physkit::ActiveFloat(name.c_str())
                        : new physkit::ActiveFloatDiff(name.c_str(), values[d->a], values[d->b]);
        if (environment) environment->GetValueManager().Install(values[v]);
    }
    struct Actuator {
        int value;
        bool onHull;
        Vec3 a, b;
    };
    // The two anchors of a row are one unit apart and give the line of the force: along y for the
    // two on the hull, along z for the rest. The two rows of a strafe sit on opposite sides with
    // opposite directions, so equal values roll the pod without lifting it.
    const Actuator table[8] = {
        {kValReactLeft, true, {W / 2, L / 2 - 1, 0}, {W / 2, L / 2, 0}},
        {kValReactRight, true, {-W / 2, L / 2 - 1, 0}, {-W / 2, L / 2, 0}},
        {kValReactFront, false, {0, -W / 2, 1}, {0, -W / 2, 0}},
        {kValReactRear, false, {0, W / 2, 1}, {0, W / 2, 0}},
        {kValStrafeLeftDown, false, {L / 2, 0, -1}, {L / 2, 0, 0}},
        {kValStrafeLeftDown2, false, {-L / 2, 0, 1}, {-L / 2, 0, 0}},
        {kValStrafeRightDown, false, {-L / 2, 0, -1}, {-L / 2, 0, 0}},
        {kValStrafeRightDown2, false, {L / 2, 0, 1}, {L / 2, 0, 0}},
    };
    for (const Actuator& a : table) {
        physkit::ForceActuatorTemplate t;
        t.body = a.onHull ? hull : MainBody();
        t.anchorA = a.a;
        t.anchorB = a.b;
        // The actuator is tied to its value by name only, which is why the values are installed
        // before this loop.
        t.valueName = values[a.value]->GetName();
        physkit::ForceActuator* actuator = environment ? environment->CreateForceActuator(t) : nullptr;
        if (!actuator) {
            complete = false;
            TraceError("ATTENTION !!! Pb lors de l'init physique de la propulsion - Ca sent pas bon");
            break;
        }
        actuators.Append(actuator);
    }

    // The controllers.
    physkit::Core* mainCore = MainCore();
    propulsion = new TPhyPropulsionController(mainCore, physkit::MotionTemplate{});
    propulsion->baseCoefficient = s0.coefs.coefAccel;
    propulsion->fixedCoefficient = s0.coefs.coefDecel;
    grip = new TPhyGripController(mainCore, physkit::MotionTemplate{});
    grip->gripSpeed = s0.VitesseDeDerapage;
    grip->gripCoefficient = s0.CoeffDeGrip;
    grip->skidCoefficient = s0.CoeffDeDerapage;
    grip->skidReboostCoefficient = s0.CoeffDeDerapageReboost;
    grip->kind = 1;
    // The hull's own grip acts along its -z axis and starts switched off. EnableDrive does not
    // touch it.
    hullGrip = new TPhyGripController(hull ? hull->GetCore() : nullptr, physkit::MotionTemplate{});
    hullGrip->gripSpeed = s0.VitesseDeDerapage;
    hullGrip->gripCoefficient = hullGrip->skidCoefficient = hullGrip->skidReboostCoefficient = 1.0f;
    hullGrip->lateralAxis[0] = 0, hullGrip->lateralAxis[1] = 0, hullGrip->lateralAxis[2] = -1;
    hullGrip->kind = 1;
    hullGrip->enabled = 0;
    jumpThrust = new TPhyThrustController(mainCore, physkit::MotionTemplate{});
    jumpThrust->force = s0.JumpGraviteDefaut;
    jumpThrust->kind = 2;
    ResetJumpGravity();

    // Hull and ball report to the manager's one listener. A pod with both player flags is stored
    // under watchedKey only.
    if (TPhyCollisionListener* listener = manager ? manager->collisionListener : nullptr) {
        if (flags & kEntityFlagPlayer1)
            listener->watchedKey = NameKey(0, EntityGetName(entity));
        else if (flags & kEntityFlagPlayer2)
            listener->secondKey = NameKey(0, EntityGetName(entity));
        if (hull) hull->AddCollisionListener(listener);
        if (ball) ball->AddCollisionListener(listener);
    }

    // Both samples start at the object's pose, so a respawn before the first sampling still has
    // somewhere to go.
    respawnPoseA = CopyOf(matrix);
    respawnPoseB = CopyOf(matrix);
    takeOffPose = RwMatrixCreate();
    trackType = -1;
    // Kept as a cosine so that RightOnTube can compare it directly with the cosine of the track
    // angle: 60 degrees becomes 0.5.
    tubeCosTolerance = CosDeg(s0.AngleDeToleranceSurTube);
    tubeSpeedTolerance = s0.VitesseDeToleranceSurTube;

    // The bodies were built and joined at the object's pose; only now do they move to the start
    // pose, all together. A null start leaves them where they are.
    SetMatrix(start);
    CreatePilotDrags();
    probe = new TPhyTrackProbe(CurrentTrackCollisionWorld());

    damageVibration[0] = s0.LifeDamageVibrationIntensity;
    damageVibration[1] = s0.LifeDamageVibrationFrequency;
    damageVibration[2] = s0.LifeDamageVibrationDuration;
    ComputeDerived();
    poseScratch = RwMatrixCreate();
    airborne = 0;
    grounded = 1;
}

// Takes the values out of the manager without deleting them. The first pass removes the combined
// ones, the second the direct ones they read, so no registered value has lost its inputs.
void TPhyPod::ReleaseNames()
{
    physkit::ValueManager* valueManager = environment ? &environment->GetValueManager() : nullptr;
    for (int pass = 0; pass < 2; ++pass)
        for (int v = 0; v < kPodValueCount; ++v) {
            bool combined = v >= kValReactLeftInter;
            if (combined == (pass == 0) && valueManager && values[v]) valueManager->Remove(values[v]);
        }
}

// Values go last because the actuators are driven by them. The hull and ball are not deleted here;
// they were appended to bodies.
TPhyPod::~TPhyPod()
{
    ReleaseNames();
    ForEachValue<physkit::ForceActuator>(actuators, [](physkit::ForceActuator* a) { delete a; });
    delete propulsion;
    delete grip;
    delete hullGrip;
    delete jumpThrust;
    for (int i = 0; i < 4; ++i) {
        delete flotation[i];
        flotation[i] = nullptr;
        delete springs[i];
        springs[i] = nullptr;
    }
    delete hullJoint;
    delete ballJoint;
    delete mainMaterial;
    delete ballMaterial;
    DeletePilotDrags();
    for (RwMatrix* m : {respawnPoseA, respawnPoseB, takeOffPose, poseScratch})
        if (m) RwMatrixDestroy(m);
    actuators.Clear();
    // The combined values read the others: they go first.
    for (int v = kPodValueCount - 1; v >= 0; --v) delete values[v];
}

// With FacteurMax 0.4 and TempsMax 2 the slope is 0.6 / 2 = 0.3. None of the three divisors may be
// 0, and the results stay as they are until this is called again.
void TPhyPod::ComputeDerived()
{
    rampSlope = (1 - drive.FacteurMax) / drive.TempsMax;
    invSideBrakeTime = 1 / drive.AerofreinCoteTemps;
    invStopTurnSpeed = 1 / currentSet->StopTurnMaxSpeed;
}

// ---------------------------------------------------------------- object slots

namespace {

// Skips null bodies, so callers can list the ball although only the first player's pod has one.
template <class F>
void ForBodies(std::initializer_list<physkit::Body*> bodies, F f)
{
    for (physkit::Body* b : bodies)
        if (b) f(b);
}

}  // namespace

// Each body gets the full mass, as at construction. Waking them lets a resting body react to the
// change.
void TPhyPod::SetMass(float mass)
{
    ForBodies({MainBody(), hull, ball}, [mass](physkit::Body* b) {
        b->GetCore()->SetMass(mass);
        b->Wake();
    });
    params.Masse = mass;
}

// Covers the object's material and the hull's. The ball keeps the friction it was built with.
void TPhyPod::SetFriction(float friction)
{
    for (physkit::Material* m : {material, mainMaterial}) {
        m->SetFriction(friction);
        m->Changed();
    }
    params.Friction = friction;
}

void TPhyPod::SetElasticity(float elasticity)
{
    for (physkit::Material* m : {material, mainMaterial}) {
        m->SetElasticity(elasticity);
        m->Changed();
    }
    params.Elasticite = elasticity;
}

// The ball is left out here and in the two damping setters, unlike in SetMass.
void TPhyPod::SetImmobile(int32_t immobile)
{
    ForBodies({MainBody(), hull}, [immobile](physkit::Body* b) {
        b->GetCore()->SetImmobile(immobile != 0);
        b->Wake();
    });
    params.FlagDImmobilite = immobile;
}

void TPhyPod::SetTranslationDamping(float damping)
{
    ForBodies({MainBody(), hull}, [damping](physkit::Body* b) {
        b->GetCore()->SetTranslationDamping(damping);
        b->Wake();
    });
    params.AmortissementTranslation = damping;
}

void TPhyPod::SetRotationDamping(float x, float y, float z)
{
    ForBodies({MainBody(), hull}, [x, y, z](physkit::Body* b) {
        b->GetCore()->SetRotationDamping({x, y, z});
        b->Wake();
    });
    params.AmortissementRotationX = x;
    params.AmortissementRotationY = y;
    params.AmortissementRotationZ = z;
}

// Bodies tied by joints and springs have to move together; moving one alone would leave the joints
// stretched.
void TPhyPod::SetMatrix(const RwMatrix* m)
{
    if (!m) return;
    const Quat q = MatrixQuat(m);
    const Vec3 p = MatrixPos(m);
    ForBodies({MainBody(), hull, ball}, [&](physkit::Body* b) { b->MoveTo(q, p); });
}

// Gives the speeds worked out in the last RunUpdate that got that far, not a fresh reading.
void TPhyPod::GetLocalSpeedKmh(float out[3]) { std::memcpy(out, localSpeedKmh, sizeof localSpeedKmh); }

uint32_t TPhyPod::DampSpeed(float f)
{
    // f is the share of the speed to remove: 0.25 turns 100 into 75. Written as a negated range
    // test so that NaN is refused too.
    if (!(f >= 0 && f <= 1)) return 0;
    ForBodies({MainBody(), hull, ball}, [f](physkit::Body* b) { b->GetCore()->ScaleLinearVelocity(1 - f); });
    return 1;
}

void TPhyPod::EnableCollision(int32_t on)
{
    // Everything is switched off first, then only the hull and, for player or network pods, the
    // ball come back on. The main body therefore stays without collision whatever is passed.
    ForEachValue<physkit::Body>(bodies, [](physkit::Body* b) {
        if (b) b->EnableCollision(false);
    });
    if (hull) hull->EnableCollision(on != 0);
    const uint16_t flags = entity ? EntityGetFlags(entity) : 0;
    if (ball) ball->EnableCollision(on != 0 && (flags & (kEntityFlagPlayer1 | kEntityFlagPlayer2 | kEntityFlagNetwork)));
}

// ---------------------------------------------------------------- simple queries

float TPhyPod::GetFloatingHeight() { return flotation[0] ? flotation[0]->targetHeight : 0; }
float TPhyPod::GetCurrentFloatingHeight() { return flotation[0] ? flotation[0]->measuredDistance : 0; }
// -1 stands for no ray, the same value trackType starts with.
int32_t TPhyPod::GetTrackType() { return flotation[0] ? flotation[0]->lastPartKind : -1; }
physkit::Body* TPhyPod::GetFloatingHitBody() { return flotation[0] ? flotation[0]->lastHitBody : nullptr; }

uint32_t TPhyPod::GetHullMatrix(RwMatrix* m)
{
    if (!m || !hull) return 0;
    Quat q;
    Vec3 p;
    hull->GetPose(&q, &p);
    PoseToMatrix(q, p, m);
    return 1;
}

// The hull's own z axis turned into world space. With no hull, out is left unwritten.
uint32_t TPhyPod::GetHullZAxis(float out[3])
{
    if (!hull) return 0;
    Quat q;
    hull->GetPose(&q, nullptr);
    Vec3 z = physkit::Normalized(physkit::Rotate(q, {0, 0, 1}));
    out[0] = z.x, out[1] = z.y, out[2] = z.z;
    return 1;
}

uint32_t TPhyPod::SetFloatingHeight(float height)
{
    for (TPhyFlotationController* f : flotation)
        if (f) f->SetHeight(height);
    return 1;
}

// Only stiffness and damping change; the rest length stays as the constructor set it.
uint32_t TPhyPod::SetSprings(float stiffness, float, float damping)
{
    for (physkit::Spring* s : springs)
        if (s) {
            s->SetStiffness(stiffness);
            s->SetDamping(damping);
        }
    return 1;
}

void TPhyPod::GetGroundNormal(float out[3])
{
    if (flotation[0])
        flotation[0]->GetHitNormal(out);
    else
        out[0] = out[1] = out[2] = 0;
}

uint32_t TPhyPod::IsSlipping() { return grip->skidding; }

// All three bodies are stopped, since one left moving would pull the others along through the
// joints.
void TPhyPod::StopMotion()
{
    ForBodies({MainBody(), hull, ball}, [](physkit::Body* b) {
        b->GetCore()->SetLinearVelocity({});
        b->GetCore()->SetAngularVelocity({});
    });
}

void TPhyPod::EnableFlotation(uint32_t on)
{
    for (TPhyFlotationController* f : flotation)
        if (f) f->enabled = on;
}

// Switches the main body's propulsion, grip and rays together. The hull's grip and the jump thrust
// keep their own state.
void TPhyPod::EnableDrive(uint32_t on)
{
    propulsion->enabled = on;
    grip->enabled = on;
    EnableFlotation(on);
}

// Stops before the combined values, which follow from these. It relies on the direct ones having
// consecutive indices.
void TPhyPod::ZeroDirectValues()
{
    for (int v = kValAccelerate; v <= kValDownBack; ++v) SetValue(v, 0);
}

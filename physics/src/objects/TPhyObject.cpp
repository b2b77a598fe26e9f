/*
 * Builds a physics object from a parameter record and a collision file, and lets the game steer,
 * query and draw it. The constructor keeps surfaces, surface managers and bodies in three lists
 * that run in step, and registers a holder for each body it gets; the destructor takes this apart,
 * users before what they use. Mass, damping and pose go to the first body, while the collision and
 * simulation switches go to each one. Force fields live in a list searched by name, drag and
 * thrust in pointers of their own. Debug drawing turns the surfaces into triangles once, and those
 * into world-space lines at each call.
 */
#include "physics/objects/TPhyObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RpWorld.h"
#include "CopyText.h"
#include "game/core/NameKey.h"
#include "game/core/Trace.h"
#include "game/main/GameFailure.h"
#include "physics/calls/GameCore.h"
#include "physics/calls/Scripting.h"
#include "physics/events/TEventObject.h"
#include "physics/objects/CollisionFile.h"
#include "physics/objects/TPhyCollisionListener.h"
#include "physics/objects/TPhyFlotationController.h"
#include "physics/objects/TPhyManager.h"
#include "physics/objects/TPhyObjectListener.h"
#include "physics/objects/TPhyTrackProbe.h"
#include "physics/pod/TPhyPod.h"
#include "physkit/CompactSurface.h"
#include "HeldEntity.h"
#include "Touched.h"

using physkit::Quat;
using physkit::Vec3;

namespace {

// The drag controller every object gets, and its limits per kilogram and per
// unit of rotation inertia.
constexpr float kDragSpring = 140;
constexpr float kDragDamping = 0.5f;
constexpr float kDragTorque = 0.9f;
constexpr float kDragAngularDamping = 1.0f;
constexpr float kDragForcePerKg = 4200;
constexpr float kDragTorquePerInertia = 100;
constexpr float kKmh = 3.6f;

physkit::RigidTemplate Template(const TPhyObjectParams& p, physkit::Material* material)
{
    physkit::RigidTemplate t;
    t.mass = p.Masse;
    t.material = material;
    t.immobile = p.FlagDImmobilite != 0;
    t.translationDamping = p.AmortissementTranslation;
    t.rotationDamping = {p.AmortissementRotationX, p.AmortissementRotationY, p.AmortissementRotationZ};
    t.name = p.name;
    return t;
}

Vec3 V(const float* f) { return {f[0], f[1], f[2]}; }

void Put(float* out, Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The rotation of the unit quaternion q carried on from q0 towards q1 by u
// steps (u may pass 1).
Quat Along(Quat q0, Quat q1, float u)
{
    // step is the rotation that carries q0 to q1, so step * q0 gives q1. Only its angle is scaled
    // by u: with 90 degrees between the two and u at 1.5, the result lies 135 degrees from q0.
    Quat step = q1 * physkit::Conjugate(q0);
    // q and -q are the same rotation. A non-negative w picks the one that turns 180 degrees or
    // less, so the object never goes the long way round.
    if (step.w < 0) step = {-step.x, -step.y, -step.z, -step.w};
    // Rounding can leave w a little above 1, where acos would give NaN.
    float angle = 2 * std::acos(std::min(1.0f, step.w));
    Vec3 axis = physkit::Normalized(Vec3{step.x, step.y, step.z});
    // With q0 and q1 equal there is no axis to turn about. The test is written negated so that a
    // NaN angle also ends here.
    if (!(angle > 0) || physkit::Length(axis) == 0) return q0;
    return physkit::Normalized(physkit::AxisAngle(axis, angle * u) * q0);
}

}  // namespace

// ---------------------------------------------------------------- construction

TPhyObject::TPhyObject(const TPhyObjectParams& p, const char* collisionPath, TPhyManager* m, uint32_t, TEntity* e)
    : entity(e), manager(m), params(p)
{
    // The name may fill its whole array, so it is terminated before it is read as a string below.
    params.name[sizeof params.name - 1] = 0;
    matrix = RwMatrixCreate();
    material = new physkit::Material(params.Friction, params.Elasticite);
    physkit::RigidTemplate rigid = Template(params, material);

    Vec3 origin;
    if (RpWorld* world = EngineWorld()) origin = V(&RpWorldGetOrigin(world)->x);

    TPhyColFile file;
    // This text serves when no path was given or the reader leaves it alone; ReadCollisionFile
    // gets its address to report its own reason.
    std::string error = std::string(collisionPath ? collisionPath : "(no collision file)") + ": cannot be opened";
    if (!collisionPath || ReadCollisionFile(collisionPath, &file, &error) != kColRead) {
        TraceError("ATTENTION !!! le pathCol n'a pas été trouvé pour l'entité %s", params.name);
        // The game ends (-1), as it always did without its collision file,
        // but through its own shutdown: this object stays without bodies and
        // its creator drops it.
        EndGameOnError(-1, "%s (collision file of %s)", error.c_str(), params.name);
        return;
    }
    collisionRead = true;

    environment = manager ? manager->environment : nullptr;
    const size_t n = file.parts.size();
    for (uint16_t i = 0; i < n; ++i) {
        const TPhyColPartHeader& h = file.parts[i].header;
        // The object takes the surface over from the file, which goes away at the end of the
        // constructor, and frees it in the destructor.
        void* surface = file.ReleaseSurface(i);
        auto* surfaceManager = physkit::SurfaceManager::Create(surface, h.surfaceSize);

        const float partBox[6] = {h.boxMin[0], h.boxMax[0], h.boxMin[1], h.boxMax[1], h.boxMin[2], h.boxMax[2]};
        // The first part's box is copied and later ones widen it, with the minimum at even places
        // and the maximum at odd ones. Parts reaching from 0 to 2 and from 1 to 5 in x give 0 to
        // 5. The boxes are joined as the file holds them, without the parts' positions.
        if (!box) {
            box = new float[6];
            std::memcpy(box, partBox, sizeof partBox);
        } else {
            for (int k = 0; k < 6; k += 2) {
                box[k] = std::min(box[k], partBox[k]);
                box[k + 1] = std::max(box[k + 1], partBox[k + 1]);
            }
        }

        // The pose, through the object's matrix so that the rotation is orthonormal.
        RwMatrix rows{};
        std::memcpy(&rows.right, h.right, 12);
        std::memcpy(&rows.up, h.up, 12);
        std::memcpy(&rows.at, h.at, 12);
        Vec3 position = V(h.position) + origin;
        // The local rows stand in when no matrix could be created. Otherwise the object's matrix
        // is reused for each part and ends up with the pose of the last one.
        PoseToMatrix(MatrixQuat(&rows), position, matrix ? matrix : &rows);
        Quat q = MatrixQuat(matrix ? matrix : &rows);
        position = MatrixPos(matrix ? matrix : &rows);

        // A lone part takes the object's name, so a lookup by body name can lead to its entity.
        // Parts of a larger object get the "_Object" ending, which TPhyPhantomListener::OnEntered
        // looks for.
        std::string bodyName = n == 1 ? std::string(params.name) : std::string(h.name) + "_Object";
        bodyName.resize(std::min<size_t>(bodyName.size(), 255));
        rigid.name = bodyName;
        const bool up = bodyName.find("_up") != std::string::npos;
        // Names with "_up" and names with "_down" end in the same group, but only "_up" also
        // changes the part's kind below.
        rigid.group = up || bodyName.find("_down") != std::string::npos ? "up" : "";
        physkit::Body* body = environment && surfaceManager
                                  ? environment->CreatePolygonBody(surfaceManager, rigid, q, position)
                                  : nullptr;

        if (body) {
            auto* info = new TPhyPartInfo;
            info->code = h.code;
            info->kind = up ? 7 : h.kind;
            // With an entity, the parts of one object all carry the entity's name here and hence
            // the same key. The holder keeps the body's own name, because RemovePart searches by
            // that.
            CopyText(info->name, entity ? EntityGetName(entity) : bodyName.c_str());
            info->key = NameKey(0, info->name);
            info->marker = 1;

            auto* holder = new TPhyPartHolder;
            Put(holder->position, position);
            holder->orientation[0] = q.x, holder->orientation[1] = q.y, holder->orientation[2] = q.z;
            holder->orientation[3] = q.w;
            holder->material = material;
            // k / 2 picks the axis, as the box is stored in pairs: k = 3 is the maximum in y and
            // gets position[1]. The holder's box is thus moved by the part's position, unlike the
            // object's.
            for (int k = 0; k < 6; ++k) holder->box[k] = partBox[k] + holder->position[k / 2];
            // This is the full diagonal, not half of it: a box of 3 by 4 by 0 gives 5.
            // EnsureObjectsNear adds it to the radius it searches.
            holder->radius = physkit::Length(V(h.boxMax) - V(h.boxMin));
            holder->info = info;
            CopyText(holder->name, bodyName.c_str());
            holder->surfaceManager = surfaceManager;
            holder->body = body;
            info->holder = holder;
            // Once accepted, the holder belongs to the registry. A refused one is still ours, so
            // it is deleted, and info must not keep pointing at it.
            if (!manager->registry->AddPart(holder)) {
                info->holder = nullptr;
                delete holder;
            }
            body->SetClientData(info);
            body->AddCollisionListener(manager->collisionListener);
        }
        surfaces.Append(surface);
        surfaceManagers.Append(surfaceManager);
        // A body the kit refused keeps its place, so that bodies and parts stay in step.
        bodies.Append(body);
    }

    // The default offset is the middle of the joined box: from 1 to 5 in x gives 3.
    if (box)
        for (int k = 0; k < 3; ++k) modelOffset[k] = (box[2 * k] + box[2 * k + 1]) / 2;

    physkit::MotionTemplate t;
    t.springFactor = kDragSpring;
    t.dampingFactor = kDragDamping;
    t.torqueFactor = kDragTorque;
    t.angularDampingFactor = kDragAngularDamping;
    // The force limit grows with the mass, so heavy and light objects can be dragged equally hard:
    // a mass of 10 gives 42000.
    float limit = params.Masse * kDragForcePerKg;
    t.maxForce = {limit, limit, limit};
    physkit::Core* core = MainCore();
    t.maxTorque = core ? core->GetRotationInertia().y * kDragTorquePerInertia : 0;
    // Made after the loop, since it works on the core of the first body.
    drag = new TPhyDragController(core, t);
}

TPhyObject::~TPhyObject()
{
    // The controllers go before the bodies, because drag, thrust and the force fields were made
    // with the first body's core.
    delete drag;
    delete netPose;
    delete thrust;
    ForEachValue<TPhyController>(controllers, [](TPhyController* c) { delete c; });
    controllers.Clear();
    delete[] box;
    ForEachValue<physkit::Body>(bodies, [this](physkit::Body* b) {
        if (!b) return;
        if (manager) {
            b->RemoveCollisionListener(manager->collisionListener);
            // RemovePart finds the holder by name and deletes it, so the body must still be there
            // to give its name. The part info is not the registry's and is deleted below.
            manager->registry->RemovePart(b->GetName());
        }
        auto* info = static_cast<TPhyPartInfo*>(b->GetClientData());
        b->SetClientData(nullptr);
        delete info;
        delete b;
    });
    bodies.Clear();
    delete material;
    // The managers go after the bodies made from them, and the surfaces after the managers created
    // over them.
    ForEachValue<physkit::SurfaceManager>(surfaceManagers, [](physkit::SurfaceManager* s) { delete s; });
    ForEachValue<void>(surfaces, [](void* s) { FreeColSurface(s); });
    ForEachValue<TPhyDebugVertex>(debugTriangles, [](TPhyDebugVertex* v) { delete[] v; });
    delete[] debugPartCounts;
    if (matrix) RwMatrixDestroy(matrix);
    delete phantomListener;
    delete probe;
}

// The first part stands for the whole object. The result is null when there are no parts, and also
// when the first body was refused, even if later ones exist.
physkit::Body* TPhyObject::MainBody() const
{
    return bodies.head ? static_cast<physkit::Body*>(bodies.head->value) : nullptr;
}

physkit::Core* TPhyObject::MainCore() const
{
    physkit::Body* b = MainBody();
    return b ? b->GetCore() : nullptr;
}

// ---------------------------------------------------------------- settings

void TPhyObject::SetMass(float mass)
{
    // Only the first body changes. The value is kept in params even when there is no body, as the
    // other setters do.
    if (physkit::Body* b = MainBody()) {
        b->GetCore()->SetMass(mass);
        b->Wake();
    }
    params.Masse = mass;
}

// The object has one material, shared by its bodies and their holders, so a change here is not
// limited to the first body. Changed must follow the new value.
void TPhyObject::SetFriction(float friction)
{
    material->SetFriction(friction);
    material->Changed();
    params.Friction = friction;
}

void TPhyObject::SetElasticity(float elasticity)
{
    material->SetElasticity(elasticity);
    material->Changed();
    params.Elasticite = elasticity;
}

void TPhyObject::SetImmobile(int32_t immobile)
{
    if (physkit::Body* b = MainBody()) {
        b->GetCore()->SetImmobile(immobile != 0);
        b->Wake();
    }
    params.FlagDImmobilite = immobile;
}

void TPhyObject::SetTranslationDamping(float damping)
{
    if (physkit::Body* b = MainBody()) {
        b->GetCore()->SetTranslationDamping(damping);
        b->Wake();
    }
    params.AmortissementTranslation = damping;
}

void TPhyObject::SetRotationDamping(float x, float y, float z)
{
    if (physkit::Body* b = MainBody()) {
        b->GetCore()->SetRotationDamping({x, y, z});
        b->Wake();
    }
    params.AmortissementRotationX = x;
    params.AmortissementRotationY = y;
    params.AmortissementRotationZ = z;
}

// Goes through the setters, so that the bodies and params change together.
void TPhyObject::SetParams(const TPhyObjectParams& p)
{
    SetRotationDamping(p.AmortissementRotationX, p.AmortissementRotationY, p.AmortissementRotationZ);
    SetElasticity(p.Elasticite);
    SetFriction(p.Friction);
    SetMass(p.Masse);
    // The object's own record may be passed in to apply it again. The name is then left alone, as
    // it would be copied onto itself.
    if (&p != &params) CopyText(params.name, p.name);
    SetImmobile(p.FlagDImmobilite);
    SetTranslationDamping(p.AmortissementTranslation);
}

void TPhyObject::SetMatrix(const RwMatrix* m)
{
    if (physkit::Body* b = MainBody(); b && m) b->MoveTo(MatrixQuat(m), MatrixPos(m));
}

// A velocity of length 10 gives 36; without a body the speed is 0.
float TPhyObject::GetSpeedKmh()
{
    physkit::Core* c = MainCore();
    return c ? physkit::Length(c->GetLinearVelocity()) * kKmh : 0;
}

void TPhyObject::GetLocalSpeedKmh(float out[3])
{
    physkit::Core* c = MainCore();
    // The world velocity is turned into the core's own axes, so the parts of the result follow the
    // object as it turns.
    Put(out, c ? physkit::InverseTransformVector(c->GetCachedMatrix(), c->GetLinearVelocity()) * kKmh : Vec3{});
}

// f is the share of speed to take away: 0.25 leaves three quarters, and 1 stops the object. Values
// outside 0 to 1, and NaN, return 0 and change nothing. A valid f returns 1 even without a body.
uint32_t TPhyObject::DampSpeed(float f)
{
    if (!(f >= 0 && f <= 1)) return 0;
    if (physkit::Core* c = MainCore()) c->ScaleLinearVelocity(1 - f);
    return 1;
}

void TPhyObject::EnableCollision(int32_t on)
{
    // Refused bodies keep a null entry in the list, hence the test inside the loop.
    ForEachValue<physkit::Body>(bodies, [on](physkit::Body* b) {
        if (b) b->EnableCollision(on != 0);
    });
}

void TPhyObject::SetSimulationActive(int32_t active)
{
    ForEachValue<physkit::Body>(bodies, [active](physkit::Body* b) {
        if (!b) return;
        if (active)
            b->EnsureInSimulation();
        else
            b->RemoveFromSimulation();
    });
}

uint32_t TPhyObject::StartNetworkControl(float) { return 0; }
uint32_t TPhyObject::StopNetworkControl() { return 0; }
uint32_t TPhyObject::ApplyNetworkState(const TPhyNetState*) { return 0; }

// ---------------------------------------------------------------- queries

uint32_t TPhyObject::GetMatrix(RwMatrix* m)
{
    // 0 only means that m is null. Without a body the default pose is written and 1 comes back.
    if (!m) return 0;
    physkit::Body* b = MainBody();
    Quat q;
    Vec3 p;
    if (b) b->GetPose(&q, &p);
    PoseToMatrix(q, p, m);
    return 1;
}

void TPhyObject::SetPosition(const float xyz[3])
{
    physkit::Body* b = MainBody();
    if (!b || !xyz) return;
    Quat q;
    // MoveTo takes a whole pose, so the present orientation is read first and handed back
    // unchanged.
    b->GetPose(&q, nullptr);
    b->MoveTo(q, V(xyz));
}

void TPhyObject::GetPosition(float out[3])
{
    Vec3 p;
    if (physkit::Body* b = MainBody()) b->GetPose(nullptr, &p);
    Put(out, p);
}

void TPhyObject::GetOrientation(float out[4])
{
    Quat q;
    if (physkit::Body* b = MainBody()) b->GetPose(&q, nullptr);
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
}

// Replaces the box centre that the constructor worked out.
void TPhyObject::SetModelOffset(float x, float y, float z)
{
    modelOffset[0] = x;
    modelOffset[1] = y;
    modelOffset[2] = z;
}

void TPhyObject::GetModelOffset(float out[3]) { std::memcpy(out, modelOffset, sizeof modelOffset); }

// One body with collision on is enough for 1.
uint32_t TPhyObject::IsCollisionEnabled()
{
    uint32_t on = 0;
    ForEachValue<physkit::Body>(bodies, [&on](physkit::Body* b) {
        if (b && b->IsCollisionEnabled()) on = 1;
    });
    return on;
}

uint32_t TPhyObject::GetNetState(TPhyNetState* s)
{
    if (!s) return 0;
    physkit::Core* c = MainCore();
    float now = manager ? manager->GetTime() : 0;
    // Without a body the state is still valid to send: zero position and velocity, no rotation,
    // and the present time.
    if (!c) {
        *s = TPhyNetState{{}, {}, {0, 0, 0, 1}, now};
        return 1;
    }
    const physkit::SimulatedState& last = c->GetLastState();
    // The subtraction is done in double and narrowed afterwards, since two large times lie close
    // together and their difference is small.
    float dt = float(double(now) - last.time);
    // rate turns the elapsed time into steps from q0 to q1. With a rate of 50 and 0.01 elapsed, u
    // is 0.5 and q lies halfway; past one step the turn simply goes on.
    Quat q = Along(last.q0, last.q1, dt * last.rate);
    // The state of the body's origin, which the mass centre is carried from.
    const physkit::Matrix& centre = c->GetCachedMatrix();
    // The way from the body's origin to its mass centre, in the core's axes. It does not change as
    // the body turns, so it can be applied with the predicted orientation.
    Vec3 offset = physkit::InverseTransformVector(centre, centre.pos - c->GetCachedBodyMatrix().pos);
    // The mass centre moves on in a straight line at the last velocity. The offset is then turned
    // by q and taken off, which leads back to the origin.
    Put(s->position, last.position + last.velocity * dt - physkit::Rotate(q, offset));
    Put(s->velocity, last.velocity);
    s->orientation[0] = q.x, s->orientation[1] = q.y, s->orientation[2] = q.z, s->orientation[3] = q.w;
    s->time = now;
    return 1;
}

uint32_t TPhyObject::IsNetPoseEnabled() { return netPose ? netPose->enabled : 0; }

// ---------------------------------------------------------------- controllers

namespace {

// Controllers keep their names cut to fit: a longer name finds the one it was given to.
bool NamedAs(const TPhyController* c, const char* name)
{
    char cut[sizeof c->name];
    CopyText(cut, name);
    return std::strcmp(c->name, cut) == 0;
}

}  // namespace

TPhyController* TPhyObject::FindController(const char* name)
{
    if (!name) return nullptr;
    for (TPtrListNode* n = controllers.head; n; n = n->next) {
        auto* c = static_cast<TPhyController*>(n->value);
        if (NamedAs(c, name)) return c;
    }
    return nullptr;
}

namespace {

// The kind is checked before the cast, so a name that belongs to another kind of controller counts
// as not found.
TPhyForceFieldController* FindField(TPhyObject* o, const char* name)
{
    TPhyController* c = o->FindController(name);
    return c && c->kind == kControllerForceField ? static_cast<TPhyForceFieldController*>(c) : nullptr;
}

}  // namespace

// Refuses a null name, an object without a first body, and a name held by a controller of whatever
// kind. Names are compared after cutting, so two long names with the same beginning collide.
uint32_t TPhyObject::AddForceField(const char* name, float magnitude, float speedScale, uint32_t mode, float x, float y,
                                   float z)
{
    if (!name || FindController(name) || !MainCore()) return 0;
    auto* f = new TPhyForceFieldController(MainCore(), physkit::MotionTemplate{});
    f->SetName(name);
    f->magnitude = magnitude;
    f->speedScale = speedScale;
    f->mode = mode;
    f->vector[0] = x, f->vector[1] = y, f->vector[2] = z;
    f->kind = kControllerForceField;
    // The list owns the controller only if the append worked.
    if (!controllers.Append(f)) {
        delete f;
        return 0;
    }
    return 1;
}

uint32_t TPhyObject::RemoveForceField(const char* name)
{
    // A null name ends the loop at once. Finding nothing is no failure here, and 1 comes back in
    // each case.
    for (TPtrListNode* n = controllers.head; name && n; n = n->next) {
        auto* c = static_cast<TPhyController*>(n->value);
        if (c->kind == kControllerForceField && NamedAs(c, name)) {
            delete c;
            controllers.Remove(n);
            // The node is gone after Remove, so the loop must end before it reads n->next.
            // AddForceField keeps names unique, so there is no second match to look for.
            break;
        }
    }
    return 1;
}

// Like the four setters below, returns 0 when no force field has the name.
uint32_t TPhyObject::SetForceFieldActive(const char* name, uint32_t active)
{
    TPhyForceFieldController* f = FindField(this, name);
    if (f) f->active = active;
    return f ? 1 : 0;
}

uint32_t TPhyObject::SetForceFieldMagnitude(const char* name, float magnitude)
{
    TPhyForceFieldController* f = FindField(this, name);
    if (f) f->magnitude = magnitude;
    return f ? 1 : 0;
}

uint32_t TPhyObject::SetForceFieldSpeedScale(const char* name, float speedScale)
{
    TPhyForceFieldController* f = FindField(this, name);
    if (f) f->speedScale = speedScale;
    return f ? 1 : 0;
}

uint32_t TPhyObject::SetForceFieldMode(const char* name, uint32_t mode)
{
    TPhyForceFieldController* f = FindField(this, name);
    if (f) f->mode = mode;
    return f ? 1 : 0;
}

uint32_t TPhyObject::SetForceFieldVector(const char* name, float x, float y, float z)
{
    TPhyForceFieldController* f = FindField(this, name);
    if (f) f->vector[0] = x, f->vector[1] = y, f->vector[2] = z;
    return f ? 1 : 0;
}

TPhyFlotationController* TPhyObject::CreateFlotation(const TPhyFlotationParams& values, physkit::Body* body)
{
    if (!body) return nullptr;
    // The controller is handed to the caller and is not added to controllers here.
    return new TPhyFlotationController(this, values, body);
}

void TPhyObject::AddThrust(const float direction[3], float force)
{
    // An object has one thrust at most, so a new one replaces the old. It starts switched off and
    // waits for SetThrustOn.
    delete thrust;
    thrust = new TPhyThrustController(MainCore(), physkit::MotionTemplate{});
    std::memcpy(thrust->direction, direction, sizeof thrust->direction);
    thrust->force = force;
    thrust->on = 0;
}

uint32_t TPhyObject::IsThrustOn() { return thrust ? thrust->on : 0; }

void TPhyObject::SetThrustOn(uint32_t on)
{
    if (thrust) thrust->on = on;
}

// The direction is in the body's own axes. It is brought to length 1, so amount alone sets the
// size of the push: {0, 0, 2} with amount 3 gives {0, 0, 3} before it is turned into world axes.
void TPhyObject::ApplyPush(const float direction[3], float amount)
{
    physkit::Body* b = MainBody();
    if (!b) return;
    Vec3 d = V(direction);
    // A direction shorter than about 0.00001 is used as it is, because dividing by its length
    // would blow up rounding noise or divide by zero.
    if (physkit::Dot(d, d) >= 1e-10f) d = physkit::Normalized(d);
    b->EnsureInSimulation();
    physkit::Core* c = b->GetCore();
    c->AddPendingVelocityChange(physkit::TransformVector(c->GetCachedBodyMatrix(), d * amount));
}

void TPhyObject::ConfigureDrag(uint32_t, const float record[7])
{
    physkit::MotionTemplate& s = drag->Settings();
    // The record is read from its end: 6 is force per unit of mass, 5 torque per unit of inertia,
    // 4 spring, 3 damping and 2 torque factor. Places 0 and 1 are not used, and the angular
    // damping keeps the constructor's value.
    float force = params.Masse * record[6];
    s.maxForce = {force, force, force};
    physkit::Core* c = MainCore();
    s.maxTorque = c ? c->GetRotationInertia().y * record[5] : 0;
    s.springFactor = record[4];
    s.dampingFactor = record[3];
    s.torqueFactor = record[2];
    drag->enabled = 1;
}

void TPhyObject::DisableDrag() { drag->enabled = 0; }

void TPhyObject::MoveDragTarget(const float position[3])
{
    drag->SetTargetPosition(V(position));
    Quat q;
    if (physkit::Body* b = MainBody()) b->GetPose(&q, nullptr);
    // The body's present orientation becomes the target too, so moving the target does not ask the
    // body to turn back to an older one.
    drag->SetTargetOrientation(q);
}

// ---------------------------------------------------------------- pods and phantoms

uint32_t TPhyObject::RepulseNearbyPods(float radius, float force, uint32_t mode)
{
    // The visitor is a plain function with a data pointer and cannot capture, so the arguments and
    // the result travel in this struct.
    struct Visit {
        TPhyObject* self;
        float radius, force;
        uint32_t mode;
        uint32_t pushed = 0;
    } visit{this, radius, force, mode};
    ForEachPodEntity(
        [](TEntity* pod, void* data) {
            auto& v = *static_cast<Visit*>(data);
            TPhyObject* o = EntityGetPhysics(pod);
            // Leaves out the object itself and whatever is not a pod. The cast to TPhyPod below
            // relies on the IsPod test.
            if (pod == v.self->entity || !o || !o->IsPod()) return;
            float a[3], b[3];
            v.self->GetPosition(a);
            o->GetPosition(b);
            // Points from this object to the pod. The test below is strict, so a pod exactly at
            // the radius is not pushed.
            float offset[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            if (!(physkit::Length(V(offset)) < v.radius)) return;
            static_cast<TPhyPod*>(o)->Repulse(offset, v.force, float(v.mode));
            v.pushed = 1;
        },
        &visit);
    return visit.pushed;
}

TPhyPhantomListener::TPhyPhantomListener(TPhyObject* o, const char* n) : object(o) { CopyText(name, n); }

void TPhyPhantomListener::OnEntered(physkit::Body*, physkit::Body* intruder)
{
    const char* bodyName = intruder->GetName();
    // Settled before the script runs: the name belongs to the intruder, which may be gone once
    // NotifyTouched returns.
    const bool trackPart = std::strstr(bodyName, "_Object") != nullptr;
    TEntity* pod = FindEntity(bodyName);
    TPhyObject* physics = pod ? EntityGetPhysics(pod) : nullptr;
    if (physics && physics->IsPod()) {
        SetPhantomEntered(name);
        // The owner's script may delete the pod, or the owner with its
        // object and this listener: both are held while it runs.
        if (TEntity* owner = object->entity) {
            const HeldEntity holdOwner(owner), holdPod(pod);
            NotifyTouched(owner, pod);
        }
    }
    if (trackPart) TrackNotifyScript(3, nullptr);
}

void TPhyObject::ConvertToPhantom()
{
    const TEventObject* event = entity ? EntityGetEvent(entity) : nullptr;
    // The event's name is preferred and the object's own is the fallback; OnEntered reports
    // entries under it.
    auto* listener = new TPhyPhantomListener(this, event ? event->name : params.name);
    ForEachValue<physkit::Body>(bodies, [listener](physkit::Body* b) {
        if (b) b->ConvertToPhantom(physkit::PhantomTemplate{}, listener);
    });
    // The old listener goes only after the bodies have been given the new one.
    delete phantomListener;
    phantomListener = listener;
}

// ---------------------------------------------------------------- debug drawing

uint32_t TPhyObject::AppendPartTriangles(const void* surface, uint32_t (*colour)(uint32_t, uint32_t))
{
    namespace cs = physkit::surface;
    const auto* s = static_cast<const uint8_t*>(surface);
    std::vector<uint32_t> ledges = cs::CollectLedges(surface);
    uint32_t triangles = 0;
    // A first pass counts the triangles so that one array can hold them all. A negative count adds
    // nothing, just as the loop below skips it.
    for (uint32_t at : ledges) triangles += uint32_t(std::max<int16_t>(cs::ReadLedge(s + at).triangleCount, 0));
    // One element more than needed keeps the array from being empty. A surface without triangles
    // still gets its entry, and the list stays in step with surfaces.
    auto* v = new TPhyDebugVertex[size_t{triangles} * 3 + 1];
    uint32_t k = 0;
    for (uint32_t i = 0; i < ledges.size(); ++i) {
        const uint8_t* ledge = s + ledges[i];
        cs::LedgeHeader l = cs::ReadLedge(ledge);
        const uint8_t* points = ledge + l.pointOffset;
        // One colour for each ledge, so the convex pieces can be told apart.
        uint32_t c = colour(i, uint32_t(ledges.size()));
        for (int t = 0; t < l.triangleCount; ++t) {
            const uint8_t* tri = ledge + cs::kLedgeHeaderSize + cs::kTriangleSize * t;
            for (int e = 0; e < 3; ++e) {
                // After the triangle's first 4 bytes come three edges of 4 bytes each. An edge
                // names its start point, which is looked up in the ledge's own points.
                const uint8_t* p = points + cs::kPointSize * cs::EdgeStartPoint(cs::Load<uint32_t>(tri + 4 + 4 * e));
                v[k++] = {cs::Load<float>(p), cs::Load<float>(p + 4), cs::Load<float>(p + 8), c};
            }
        }
    }
    if (!debugTriangles.Append(v)) {
        delete[] v;
        return 0;
    }
    debugVertexCount += k;
    return k;
}

int16_t TPhyObject::BuildPartTriangles(const void* surface)
{
    return int16_t(AppendPartTriangles(surface, [](uint32_t ledge, uint32_t ledges) {
        // Spreads the ledges over the 24 colour bits under full alpha. Ledge 0 is black, and ledge
        // 1 of 2 gives 0.5 * 16777215, cut to 0x7FFFFF.
        return 0xFF000000u | uint32_t(float(ledge) / float(ledges) * 16777215.0f);
    }));
}

bool TPhyObject::PrepareDebugTriangles()
{
    // The count array doubles as the mark that the triangles were built, so this happens once in
    // the object's life.
    if (!debugPartCounts) {
        debugPartCounts = new uint32_t[surfaces.count + 1]();
        uint32_t i = 0;
        ForEachValue<void>(surfaces, [this, &i](void* s) {
            uint32_t before = debugVertexCount;
            BuildPartTriangles(s);
            // Taken from the running total, as BuildPartTriangles returns only 16 bits: 69999
            // vertices would come back as 4463.
            debugPartCounts[i++] = debugVertexCount - before;
        });
    }
    return debugVertexCount > 0;
}

// Walks the list to the given place and returns null past its end, which AppendPartLines accepts.
const TPhyDebugVertex* TPhyObject::PartTriangles(uint32_t part) const
{
    TPtrListNode* n = debugTriangles.head;
    for (uint32_t i = 0; n && i < part; ++i) n = n->next;
    return n ? static_cast<const TPhyDebugVertex*>(n->value) : nullptr;
}

// Each triangle becomes three lines, so 3 vertices in give 6 out. A colour of 0 means that the
// vertices keep their own.
void TPhyObject::AppendPartLines(std::vector<RwImm3DVertex>& lines, const TPhyDebugVertex* vertices, uint32_t count,
                                 physkit::Body* body, uint32_t colour, bool exchangeRedBlue)
{
    if (!vertices || !body) return;
    physkit::Matrix m;
    body->GetMatrix(&m);
    for (uint32_t t = 0; t + 2 < count; t += 3)
        for (int e = 0; e < 3; ++e)
            for (int end = 0; end < 2; ++end) {
                // The pairs are 0-1, 1-2 and 2-0; the remainder closes the triangle.
                const TPhyDebugVertex& d = vertices[t + (e + end) % 3];
                Vec3 w = physkit::TransformPoint(m, {d.x, d.y, d.z});
                RwImm3DVertex v{};
                v.objVertex = {w.x, w.y, w.z};
                uint32_t c = colour ? colour : d.colour;
                // Alpha and green stay while the outer two bytes change places: 0xFF112233 becomes
                // 0xFF332211.
                if (exchangeRedBlue) c = (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
                v.color = c;
                lines.push_back(v);
            }
}

void TPhyObject::DrawLineList(std::vector<RwImm3DVertex>& lines, size_t batch)
{
    // Immediate mode draws only inside a camera's update.
    if (!RWSRCGLOBAL(curCamera)) return;
    batch -= batch % 2;  // a batch never splits a line
    // A batch of 0 or 1 has become 0 by now. Testing it keeps the loop from standing still at the
    // same place.
    for (size_t at = 0; batch && at < lines.size(); at += batch) {
        auto n = RwUInt32(std::min(batch, lines.size() - at));
        // A failed transform opens nothing that needs RwIm3DEnd, so only this batch is lost and
        // the next one is tried.
        if (!RwImm3DTransform(&lines[at], n, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) continue;
        RwImm3DRenderPrimitive(rwPRIMTYPELINELIST);
        RwImm3DEnd();
    }
}

void TPhyObject::DrawCollision(const char*)
{
    if (!PrepareDebugTriangles()) return;
    std::vector<RwImm3DVertex> lines;
    TPtrListNode* body = bodies.head;
    // Place i means the same part in the surfaces, the triangles, the counts and the bodies. A
    // null body is skipped in AppendPartLines.
    for (uint32_t i = 0; i < surfaces.count && body; ++i, body = body->next)
        AppendPartLines(lines, PartTriangles(i), debugPartCounts[i], static_cast<physkit::Body*>(body->value), 0,
                        false);
    DrawLineList(lines, rwIM3DMAXVERTICES);
}

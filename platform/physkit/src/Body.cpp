// Bodies, their cores and materials.
#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace physkit {

// ---------------------------------------------------------------- materials

Material::~Material()
{
    // Bodies hold a bare pointer to their material, so it is cleared here before it dangles.
    // Bullet keeps the friction and restitution last set, since UpdateMaterial does nothing
    // without a material.
    for (Body* b : bodies_) Impl(b)->material = nullptr;
}

void Material::Changed()
{
    for (Body* b : bodies_) Impl(b)->UpdateMaterial();
}

// ---------------------------------------------------------------- BodyImpl

BodyImpl::~BodyImpl()
{
    env->RemoveBody(this);
    // Takes the body off its material's list; otherwise a later Changed, or the material's
    // destructor, would reach a freed body.
    if (material) std::erase(material->bodies_, static_cast<Body*>(this));
}

void BodyImpl::UpdateMaterial()
{
    if (!material) return;
    rb->setFriction(material->GetFriction());
    rb->setRestitution(material->GetElasticity());
}

// Rebuilds the Bullet body after one of its mode flags has changed. The body leaves the world and
// enters again because Bullet sorts bodies into moving and static, and picks their collision
// filter, as they are added; flags changed in place would leave the old sorting. The callers here
// set their flag first and skip the call when nothing changed.
void BodyImpl::ApplyMode()
{
    env->Changed();
    env->world.removeRigidBody(rb.get());
    int flags = rb->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                            btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    if (phantom) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Contacts on a still surface's triangles go through the environment's
    // hook, which makes the triangles act as the solid ledges they bound.
    if (ModeShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (Dynamic()) {
        // unitInertia is inertia per kilogram: 0.4 about an axis at 5 kg gives 2.
        rb->setMassProps(mass, ToBt(unitInertia * mass));
    } else {
        // Zero mass gives a zero inverse mass, which Bullet treats as immovable. The velocities
        // are cleared so that a body set moving again later starts from rest.
        rb->setMassProps(0, btVector3(0, 0, 0));
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    rb->setCollisionShape(ModeShape());
    // Comes after setMassProps, which itself turns the static flag on or off by the mass, so that
    // the flags worked out here have the last word.
    rb->setCollisionFlags(Dynamic() ? flags : flags | btCollisionObject::CF_STATIC_OBJECT);
    rb->updateInertiaTensor();
    env->world.addRigidBody(rb.get());
    // Bullet puts a body that comes in still to sleep, so that its box is
    // neither recomputed nor moved in the broadphase each step, but not one
    // that was kept awake while it moved; a still body's box follows its moves.
    rb->forceActivationState(Dynamic() ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (Dynamic()) rb->setGravity(env->world.getGravity());
    Cache(env->currentSeconds);
}

// Takes the pose and velocities from Bullet as the base from which GetPose extrapolates. Bullet's
// origin is the mass centre, and cachedBody shifts it to the body's own origin: an unturned core
// at (5, 3, 0) with its mass centre at (0, 1, 0) gives (5, 2, 0).
void BodyImpl::Cache(double time)
{
    const btTransform& t = rb->getWorldTransform();
    cached = FromBt(t);
    cachedBody = cached;
    cachedBody.pos -= TransformVector(cached, massCentre);
    // Marks GetPose's stored result as stale; without this, a MoveTo within the same instant would
    // still report the old pose.
    poseTime = -1;
    last.time = time;
    last.position = cached.pos;
    last.velocity = FromBt(rb->getLinearVelocity());
    last.q0 = FromBt(t.getRotation());
    Vec3 w = FromBt(rb->getAngularVelocity());
    float speed = Length(w);
    // The orientation one step ahead at the present spin: 3 rad/s over a step of 1/60 s is a turn
    // of 0.05 rad, applied on the left because the spin is in world axes. Without spin q1 equals
    // q0, which avoids a division by zero and which GetPose tests for.
    last.q1 = speed > 0 ? Normalized(AxisAngle(w * (1 / speed), speed * env->step) * last.q0) : last.q0;
    last.rate = 1 / env->step;
}

void BodyImpl::ApplyImpulse(Vec3 impulse, Vec3 worldPoint)
{
    if (!Dynamic()) return;
    // Bullet wants the lever arm from the mass centre, not the world point itself.
    rb->applyImpulse(ToBt(impulse), ToBt(worldPoint) - rb->getCenterOfMassPosition());
}

void BodyImpl::ApplyAngularImpulse(Vec3 impulse)
{
    if (!Dynamic()) return;
    rb->applyTorqueImpulse(ToBt(impulse));
}

// The speed along the unit direction that the point gains per unit of impulse: 1/m plus the share
// from turning. With 2 kg, a 1 m lever square to the direction and an inverse inertia of 0.5, that
// is 0.5 + 0.5 = 1. A still body gives 0, so check before dividing by it.
float BodyImpl::InverseMassAlong(Vec3 worldPoint, Vec3 direction) const
{
    if (!Dynamic()) return 0;
    btVector3 r = ToBt(worldPoint) - rb->getCenterOfMassPosition();
    btVector3 n = ToBt(direction);
    btVector3 rn = r.cross(n);
    return rb->getInvMass() + rn.dot(rb->getInvInertiaTensorWorld() * rn);
}

// Brings the broadphase entry into line with the collision flag. An existing proxy is refreshed,
// which discards its pairs so that they are formed anew; with collision off the proxy goes, while
// the body itself stays in the world.
void BodyImpl::UpdateProxy()
{
    btBroadphaseProxy* proxy = rb->getBroadphaseHandle();
    if (proxy && collision) {
        env->world.refreshBroadphaseProxy(rb.get());
    } else if (proxy) {
        env->broadphase.destroyProxy(proxy, &env->dispatcher);
        rb->setBroadphaseHandle(nullptr);
    } else if (collision) {
        // As the world enters a body: a still one pairs with moving ones only.
        const bool moving = !rb->isStaticOrKinematicObject();
        btVector3 lo, hi;
        rb->getCollisionShape()->getAabb(rb->getWorldTransform(), lo, hi);
        rb->setBroadphaseHandle(env->broadphase.createProxy(
            lo, hi, rb->getCollisionShape()->getShapeType(), rb.get(),
            moving ? int(btBroadphaseProxy::DefaultFilter) : int(btBroadphaseProxy::StaticFilter),
            moving ? int(btBroadphaseProxy::AllFilter) : int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter),
            &env->dispatcher));
    }
}

void BodyImpl::ReleaseFix()
{
    if (!fix) return;
    // The world holds a bare pointer to the joint, so it must let go before the joint is
    // destroyed.
    env->world.removeConstraint(fix.get());
    fix.reset();
    fixHost = nullptr;
}

// ---------------------------------------------------------------- Body

Body::~Body() = default;

Environment* Body::GetEnvironment() const { return Impl(this)->env; }
Core* Body::GetCore() { return Impl(this); }
const char* Body::GetName() const { return Impl(this)->name.c_str(); }
void* Body::GetClientData() const { return Impl(this)->clientData; }
void Body::SetClientData(void* data) { Impl(this)->clientData = data; }
// Points into the body's own string, so the next SetGroup may make it stale.
const char* Body::GetGroup() const { return Impl(this)->group.c_str(); }
SurfaceManager* Body::GetSurfaceManager() const { return Impl(this)->manager; }

void Body::SetGroup(const char* group)
{
    BodyImpl* b = Impl(this);
    b->group = group ? group : "";
    b->UpdateProxy();
}

void Body::EnableCollision(bool on)
{
    BodyImpl* b = Impl(this);
    if (b->collision == on) return;
    b->collision = on;
    b->UpdateProxy();
}

bool Body::IsCollisionEnabled() const { return Impl(this)->collision; }

void Body::EnsureInSimulation()
{
    BodyImpl* b = Impl(this);
    if (!b->frozen) return;
    b->frozen = false;
    b->ApplyMode();
}

void Body::RemoveFromSimulation()
{
    BodyImpl* b = Impl(this);
    if (b->frozen) return;
    b->frozen = true;
    b->ApplyMode();
}

bool Body::IsInSimulation() const { return !Impl(this)->frozen; }

void Body::Wake()
{
    BodyImpl* b = Impl(this);
    if (b->Dynamic()) b->rb->activate(true);
}

// The position is that of the body's origin, while Bullet's transform sits at the mass centre,
// hence the turned offset. Velocities are kept, and Cache restarts the extrapolation from the new
// place.
void Body::MoveTo(Quat orientation, Vec3 position)
{
    BodyImpl* b = Impl(this);
    orientation = Normalized(orientation);
    btTransform t(ToBt(orientation), ToBt(position + Rotate(orientation, b->massCentre)));
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    // A body whose proxy UpdateProxy destroyed has no box to update.
    if (b->rb->getBroadphaseHandle()) b->env->world.updateSingleAabb(b->rb.get());
    b->Cache(b->env->currentSeconds);
}

// Carries the last cached state on to the current time: at 5 m/s, 0.01 s after the state was
// taken, the body is 0.05 m further. The result is stored in the body, so repeated calls at one
// time cost little. Either pointer may be null.
void Body::GetPose(Quat* orientation, Vec3* position) const
{
    const BodyImpl* b = Impl(this);
    const double now = b->env->currentSeconds;
    if (b->poseTime != now) {
        const SimulatedState& s = b->last;
        float dt = float(now - s.time);
        Quat q = s.q0;
        if (dt != 0 && (s.q1.x != s.q0.x || s.q1.y != s.q0.y || s.q1.z != s.q0.z || s.q1.w != s.q0.w)) {
            // Along the step's rotation, carried on past its end when need be.
            Quat step = s.q1 * Conjugate(s.q0);
            // A quaternion and its negative are the same turn; the one with w >= 0 goes the short
            // way. For w = -0.9 the angle would be about 5.38 rad instead of 0.90.
            if (step.w < 0) step = {-step.x, -step.y, -step.z, -step.w};
            // Rounding can push w just above 1, where acos gives NaN.
            float angle = 2 * std::acos(std::min(1.0f, step.w));
            Vec3 axis = Normalized(Vec3{step.x, step.y, step.z});
            q = Normalized(AxisAngle(axis, angle * dt * s.rate) * s.q0);
        }
        b->poseTime = now;
        b->poseOrientation = q;
        b->posePosition = s.position + s.velocity * dt - Rotate(q, b->massCentre);
    }
    if (orientation) *orientation = b->poseOrientation;
    if (position) *position = b->posePosition;
}

void Body::GetMatrix(Matrix* m) const
{
    Quat q;
    Vec3 p;
    GetPose(&q, &p);
    *m = MatrixFromPose(q, p);
}

// Joins this body to the host in their present relative pose. The host's frame is the joint's, and
// frameB is that frame seen from this body: unturned, with the host at x = 5 and this body at x =
// 2, its origin is (3, 0, 0). A refused host leaves an earlier joint in place; an accepted one
// replaces it.
bool Body::FixInto(Body* host)
{
    BodyImpl* b = Impl(this);
    BodyImpl* h = host ? Impl(host) : nullptr;
    if (!h || h == b || h->env != b->env) return false;
    b->ReleaseFix();
    btTransform frameB = b->CoreTransform().inverse() * h->CoreTransform();
    b->fix = std::make_unique<btFixedConstraint>(*h->rb, *b->rb, btTransform::getIdentity(), frameB);
    b->fixHost = h;
    b->env->world.addConstraint(b->fix.get(), true);
    return true;
}

void Body::AddCollisionListener(CollisionListener* listener)
{
    auto& l = Impl(this)->listeners;
    if (listener && std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

void Body::RemoveCollisionListener(CollisionListener* listener) { std::erase(Impl(this)->listeners, listener); }

void Body::ConvertToPhantom(const PhantomTemplate& phantom, PhantomListener* listener)
{
    BodyImpl* b = Impl(this);
    b->phantomTemplate = phantom;
    b->phantomListener = listener;
    // A body that is already a phantom just takes the new template and listener; going on would
    // list it twice in the environment.
    if (b->phantom) return;
    b->phantom = true;
    b->env->phantoms.push_back(b);
    b->ApplyMode();
}

bool Body::IsPhantom() const { return Impl(this)->phantom; }
const std::vector<Core*>& Body::GetIntrudingCores() const { return Impl(this)->intrudingCores; }
const std::vector<Body*>& Body::GetIntrudingBodies() const { return Impl(this)->intrudingBodies; }

bool Body::CastRay(Vec3 from, Vec3 direction, float length, RayHitListener* listener)
{
    return Impl(this)->RayTest(from, Normalized(direction), length, listener);
}

// ---------------------------------------------------------------- Core

Body* Core::GetBody() { return Impl(this); }
const Matrix& Core::GetCachedMatrix() const { return Impl(this)->cached; }

Matrix Core::GetCachedBodyMatrix() const { return Impl(this)->cachedBody; }

Vec3 Core::GetLinearVelocity() const { return FromBt(Impl(this)->rb->getLinearVelocity()); }
Vec3 Core::GetAngularVelocity() const { return FromBt(Impl(this)->rb->getAngularVelocity()); }

void Core::SetLinearVelocity(Vec3 v)
{
    BodyImpl* b = Impl(this);
    if (b->Dynamic()) b->rb->setLinearVelocity(ToBt(v));
}

void Core::SetAngularVelocity(Vec3 w)
{
    BodyImpl* b = Impl(this);
    if (b->Dynamic()) b->rb->setAngularVelocity(ToBt(w));
}

// Needs no check for a still body, whose velocity ApplyMode has set to zero.
void Core::ScaleLinearVelocity(float factor)
{
    BodyImpl* b = Impl(this);
    b->rb->setLinearVelocity(b->rb->getLinearVelocity() * factor);
}

// Only adds to the stored sums and raises the flag; the body's velocity does not change here.
void Core::AddPendingVelocityChange(Vec3 linear, Vec3 angular)
{
    BodyImpl* b = Impl(this);
    b->pendingLinear += linear;
    b->pendingAngular += angular;
    b->pending = true;
}

Vec3 Core::GetPointVelocity(Vec3 worldPoint) const
{
    const btRigidBody& rb = *Impl(this)->rb;
    return FromBt(rb.getVelocityInLocalPoint(ToBt(worldPoint) - rb.getCenterOfMassPosition()));
}

float Core::GetMass() const { return Impl(this)->mass; }
// Zero while the body is still, although GetMass goes on returning the mass it was given.
float Core::GetInverseMass() const { return Impl(this)->rb->getInvMass(); }

void Core::SetMass(float mass)
{
    BodyImpl* b = Impl(this);
    // Written as a negated comparison so that NaN is refused along with zero and negative masses.
    if (!(mass > 0) || !std::isfinite(mass)) return;
    // Kept even for a still body; ApplyMode hands it to Bullet once the body moves again.
    b->mass = mass;
    if (b->Dynamic()) {
        b->rb->setMassProps(mass, ToBt(b->unitInertia * mass));
        b->rb->updateInertiaTensor();
    }
}

Vec3 Core::GetRotationInertia() const
{
    const BodyImpl* b = Impl(this);
    return b->unitInertia * b->mass;
}

float Core::GetTranslationDamping() const { return Impl(this)->translationDamping; }
void Core::SetTranslationDamping(float damping) { Impl(this)->translationDamping = damping; }
Vec3 Core::GetRotationDamping() const { return Impl(this)->rotationDamping; }
void Core::SetRotationDamping(Vec3 damping) { Impl(this)->rotationDamping = damping; }

bool Core::IsImmobile() const { return Impl(this)->immobile; }

void Core::SetImmobile(bool immobile)
{
    BodyImpl* b = Impl(this);
    if (b->immobile == immobile) return;
    b->immobile = immobile;
    b->ApplyMode();
}

const SimulatedState& Core::GetLastState() const { return Impl(this)->last; }

}  // namespace physkit

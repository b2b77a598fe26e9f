// The environment: the Bullet world, its fixed internal steps and the lists of
// everything stepped in it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "Internal.h"

namespace physkit {

// ---------------------------------------------------------------- filters

uint32_t GroupFilter::CheckPair(Body* a, Body* b)
{
    if (a == b) return 0;
    const char* ga = a->GetGroup();
    const char* gb = b->GetGroup();
    if (ga[0] && gb[0] && std::strncmp(ga, gb, 8) == 0) return 0;
    return 1;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const
{
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    BodyImpl* a = BodyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    BodyImpl* b = BodyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b || a == b) return false;
    if (a->fixHost == b || b->fixHost == a) return false;
    return !env->filter || env->filter->CheckPair(a, b) != 0;
}

// ---------------------------------------------------------------- world

btBroadphaseProxy* KitBroadphase::createProxy(const btVector3& lo, const btVector3& hi, int shapeType, void* user, int group,
                                              int mask, btDispatcher* dispatcher)
{
    const BodyImpl* body = BodyOf(static_cast<const btCollisionObject*>(user));
    if (body && !body->collision) return nullptr;
    return btDbvtBroadphase::createProxy(lo, hi, shapeType, user, group, mask, dispatcher);
}

void KitWorld::updateAabbs()
{
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (o->getBroadphaseHandle() && (m_forceUpdateAllAabbs || o->isActive())) updateSingleAabb(o);
    }
}

void KitWorld::createPredictiveContacts(btScalar timeStep)
{
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) {
            btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
            return;
        }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
}

// ---------------------------------------------------------------- streaming

int ObjectStreaming::EnsureObjectsNear(Body*, Vec3, float) { return 0; }
void ObjectStreaming::ReleaseObject(Body*) {}
void* ObjectStreaming::OnObjectDeleted(Body*) { return nullptr; }
const int32_t* ObjectStreaming::GetSettings() { return settings_; }

// ---------------------------------------------------------------- values

bool ValueManager::Install(ActiveFloat* value)
{
    if (!value || Find(value->GetName())) return false;
    values_.push_back(value);
    return true;
}

bool ValueManager::Remove(ActiveFloat* value)
{
    auto it = std::find(values_.begin(), values_.end(), value);
    if (it == values_.end()) return false;
    values_.erase(it);
    return true;
}

ActiveFloat* ValueManager::Find(const char* name) const
{
    if (!name) return nullptr;
    for (ActiveFloat* v : values_)
        if (std::strcmp(v->GetName(), name) == 0) return v;
    return nullptr;
}

// ---------------------------------------------------------------- environment

Environment* CreateEnvironment(const EnvironmentTemplate& t)
{
    if (!(t.step > 0) || !std::isfinite(t.step)) {
        delete t.filter;
        return nullptr;
    }
    return new EnvironmentImpl(t);
}

namespace {

// A body meeting a solid ledge's face from behind lies inside the ledge: the
// contact, like every such contact with the ledge, pushes it out through the
// ledge's face it lies least deep behind, as deep as its deepest point lies
// behind that face. (Contacts of one touch replace each other in the manifold
// before they get here, so each must push the same way.) False for any other
// contact.
bool ResolveInsideSolid(btManifoldPoint& point, const btCollisionObjectWrapper* other, const btCollisionObjectWrapper* mesh,
                        int meshTriangle)
{
    const BodyImpl* body = BodyOf(mesh->getCollisionObject());
    if (!body || !body->surface || !other->getCollisionShape()->isConvex()) return false;
    const SurfaceShape& surface = *body->surface;
    if (meshTriangle < 0 || size_t(meshTriangle) >= surface.collisionTriangles.size() ||
        surface.triangles[size_t(surface.collisionTriangles[size_t(meshTriangle)])].back >= 0)
        return false;
    const auto* face = static_cast<const btTriangleShape*>(mesh->getCollisionShape());
    const btTransform& meshAt = mesh->getWorldTransform();
    btVector3 faceNormal;
    face->calcNormal(faceNormal);
    if (!(point.m_normalWorldOnB.dot(meshAt.getBasis() * faceNormal) < 0)) return false;

    const btTransform& at = other->getWorldTransform();
    const auto& convex = *static_cast<const btConvexShape*>(other->getCollisionShape());
    Vec3 out;
    const float depth = surface.PushOut(meshTriangle, convex, meshAt.inverseTimes(at), &out);
    const btVector3 normal = meshAt.getBasis() * ToBt(out);
    // The point on the body keeps its place across the face, so that the points
    // of one touch keep their spread, and goes as deep as the deepest point.
    const btVector3 deepest = at * convex.localGetSupportingVertex(-(normal * at.getBasis()));
    point.m_normalWorldOnB = normal;
    point.m_distance1 = -depth;
    point.m_positionWorldOnA += normal * (deepest - point.m_positionWorldOnA).dot(normal);
    point.m_positionWorldOnB = point.m_positionWorldOnA + normal * depth;
    point.m_localPointA = at.invXform(point.m_positionWorldOnA);
    point.m_localPointB = meshAt.invXform(point.m_positionWorldOnB);
    return true;
}

// Bullet's hook for each new contact of a body that asks for it (a still
// surface's triangle mesh, always the second body of its manifold), which
// makes the mesh of solid ledges behave as the solid: a body inside is pushed
// out, and one sliding over a seam between triangles of a smooth surface,
// which meets the seam's edge too, gets that contact's normal turned to the
// face's so that the seam neither throws it up nor holds it back. A sphere is
// not pushed out (Bullet's sphere test already pushes it out on the side of its
// centre), but its seams are smoothed like any body's: a ball rolling or
// sliding along a wall of blocks meets each block's edge ahead of it.
bool AdjustMeshContact(btManifoldPoint& point, const btCollisionObjectWrapper* other, int, int,
                       const btCollisionObjectWrapper* mesh, int meshPart, int meshTriangle)
{
    if (mesh->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return false;
    const bool sphere = other->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
    if (sphere || !ResolveInsideSolid(point, other, mesh, meshTriangle))
        btAdjustInternalEdgeContacts(point, mesh, other, meshPart, meshTriangle);
    return false;
}

}  // namespace

EnvironmentImpl::EnvironmentImpl(const EnvironmentTemplate& t) : filter(t.filter), step(t.step)
{
    gContactAddedCallback = AdjustMeshContact;
    // Several contact points per touch at once, so that bodies come to rest flat.
    configuration.setConvexConvexMultipointIterations();
    // Hulls meet still meshes and other hulls through the kit's contacts:
    // Bullet's, less the searches on shapes they lie well apart from.
    hullContacts.Register(configuration, dispatcher);
    pairFilter.env = this;
    world.getPairCache()->setOverlapFilterCallback(&pairFilter);
    world.setGravity(btVector3(0, 0, 0));
    // A still body's box changes only when it is moved or added, which update
    // it themselves: each step boxes only the moving ones.
    world.setForceUpdateAllAabbs(false);
}

EnvironmentImpl::~EnvironmentImpl()
{
    for (EnvironmentListener* l : std::vector(listeners))
        if (l) l->OnEnvironmentDestroyed(this);
    listeners.clear();
    for (Controller* c : std::vector(controllers))
        if (c) {
            Core* core = c->core_;
            c->Detach();
            c->OnCoreRemoved(core);
        }
    while (!constraints.empty()) delete constraints.back();
    while (!motors.empty()) delete motors.back();
    while (!springs.empty()) delete springs.back();
    while (!actuators.empty()) delete actuators.back();
    while (!bodies.empty()) delete bodies.back();
    delete filter;
}

Environment::~Environment() = default;

void Environment::SetGravity(Vec3 gravity) { Impl(this)->world.setGravity(ToBt(gravity)); }
Vec3 Environment::GetGravity() const { return FromBt(Impl(this)->world.getGravity()); }
Time Environment::GetCurrentTime() const { return Impl(this)->current; }
float Environment::GetStep() const { return Impl(this)->step; }
uint64_t Environment::GetStepCount() const { return Impl(this)->stepCount; }
ValueManager& Environment::GetValueManager() { return Impl(this)->values; }

void Environment::AddListener(EnvironmentListener* listener)
{
    auto& l = Impl(this)->listeners;
    if (listener && std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

void Environment::RemoveListener(EnvironmentListener* listener) { Impl(this)->Drop(Impl(this)->listeners, listener); }

void Environment::SimulateUntil(Time time)
{
    EnvironmentImpl* e = Impl(this);
    const double target = ToSeconds(time);
    if (!(target >= e->currentSeconds) || !std::isfinite(target)) return;
    // A step that ends within a microsecond of the target is taken.
    while (double(e->stepCount + 1) * e->step <= target + 1e-6) e->DoStep();
    e->current = time;
    e->currentSeconds = target;
}

void EnvironmentImpl::AddController(Controller* c)
{
    controllers.push_back(c);
    controllersSorted = false;
    Changed();
}

bool EnvironmentImpl::Moves(const Controller* c) { return c && c->core_ && Impl(c->core_)->Dynamic(); }

void EnvironmentImpl::UpdateWalks()
{
    if (walksLayout == layout) return;
    walksLayout = layout;
    movingBodies.clear();
    for (BodyImpl* b : bodies)
        if (b && b->Dynamic()) movingBodies.push_back(b);
    movingControllers.clear();
    for (size_t i = 0; i < controllers.size(); ++i)
        if (Moves(controllers[i])) movingControllers.push_back(i);
    movingActuators.clear();
    for (ForceActuatorImpl* a : actuators)
        if (a && a->body && a->body->Dynamic()) movingActuators.push_back(a);
    movingSprings.clear();
    for (SpringImpl* s : springs)
        if (s && s->t.bodyA && s->t.bodyB && (Impl(s->t.bodyA)->Dynamic() || Impl(s->t.bodyB)->Dynamic()))
            movingSprings.push_back(s);
}

void EnvironmentImpl::StepControllers(float dt, float invDt)
{
    if (!controllersSorted) {
        Compact(controllers);
        std::stable_sort(controllers.begin(), controllers.end(),
                         [](const Controller* a, const Controller* b) { return a->GetPriority() < b->GetPriority(); });
        controllersSorted = true;
        Changed();
    }
    UpdateWalks();
    // A controller may take a body out of the simulation or put one in, or
    // add or delete controllers: from then on the rest of the list is walked
    // as it stands.
    const uint64_t walked = layout;
    const size_t n = controllers.size();
    size_t next = 0;
    for (size_t i : movingControllers) {
        if (layout != walked) break;
        controllers[i]->Step(dt, invDt);
        next = i + 1;
    }
    if (layout == walked) return;
    for (size_t i = next; i < n; ++i)
        if (Moves(controllers[i])) controllers[i]->Step(dt, invDt);
}

void EnvironmentImpl::RemoveController(Controller* c) { Drop(controllers, c); }

void EnvironmentImpl::DoStep()
{
    // Within a step the current time is the time of the state the callbacks see:
    // its start before the bodies move, its end after.
    stepping = true;
    currentSeconds = StepSeconds();
    const float dt = step;
    const float invDt = 1 / step;

    for (size_t i = 0, n = listeners.size(); i < n; ++i)
        if (listeners[i]) listeners[i]->OnStep(this);

    UpdateWalks();
    for (BodyImpl* b : movingBodies) {
        b->carriedLinear = FromBt(b->rb->getLinearVelocity());
        b->carriedAngular = FromBt(b->rb->getAngularVelocity());
        if (!b->pending) continue;
        b->rb->setLinearVelocity(b->rb->getLinearVelocity() + ToBt(b->pendingLinear));
        b->rb->setAngularVelocity(b->rb->getAngularVelocity() + ToBt(b->pendingAngular));
        b->pendingLinear = b->pendingAngular = {};
        b->pending = false;
    }

    for (ForceActuatorImpl* a : movingActuators) a->Apply(dt);
    for (SpringImpl* s : movingSprings) s->Apply(dt);
    for (size_t i = 0, n = motors.size(); i < n; ++i)
        if (motors[i]) motors[i]->Apply(dt);

    StepControllers(dt, invDt);

    // Damping: a fraction of the speed per second, the rotation per body axis.
    UpdateWalks();
    for (BodyImpl* b : movingBodies) {
        btRigidBody& rb = *b->rb;
        if (b->translationDamping != 0) rb.setLinearVelocity(rb.getLinearVelocity() * std::max(0.0f, 1 - b->translationDamping * dt));
        Vec3 d = b->rotationDamping;
        if (d.x != 0 || d.y != 0 || d.z != 0) {
            const btMatrix3x3& r = rb.getWorldTransform().getBasis();
            btVector3 w = rb.getAngularVelocity() * r;  // in the body's axes
            w = btVector3(w.x() * std::max(0.0f, 1 - d.x * dt), w.y() * std::max(0.0f, 1 - d.y * dt),
                          w.z() * std::max(0.0f, 1 - d.z * dt));
            rb.setAngularVelocity(r * w);
        }
        b->preLinear = FromBt(rb.getLinearVelocity());
        b->preAngular = FromBt(rb.getAngularVelocity());
    }

    world.stepSimulation(dt, 0, dt);
    ++stepCount;
    const double now = currentSeconds = StepSeconds();
    for (BodyImpl* b : movingBodies) b->Cache(now);

    ProcessContacts(now);
    ProcessPhantoms(now);

    stepping = false;
    if (!dropped) return;
    dropped = false;
    Compact(listeners);
    Compact(bodies);
    Compact(controllers);
    Compact(actuators);
    Compact(springs);
    Compact(motors);
    Compact(phantoms);
    Compact(constraints);
}

bool EnvironmentImpl::Gone(const Body* body) const
{
    return std::find(gone.begin(), gone.end(), body) != gone.end();
}

namespace {

// A new contact between bodies already touching counts as a collision when it
// closes faster than this (m/s).
constexpr float kImpactSpeed = 0.5f;

// Marks a contact point whose meeting has been judged, in the slot Bullet keeps
// for each point across steps (Bullet calls nothing on it: no destroy hook is
// set).
char kMet;

Vec3 PreVelocity(const BodyImpl* b, Vec3 point)
{
    if (!b->Dynamic()) return {};
    return b->preLinear + Cross(b->preAngular, point - b->cached.pos);
}

Vec3 CarriedVelocity(const BodyImpl* b, Vec3 point)
{
    if (!b->Dynamic()) return {};
    return b->carriedLinear + Cross(b->carriedAngular, point - b->cached.pos);
}

uint64_t PairKey(const BodyImpl* a, const BodyImpl* b)
{
    uint32_t x = std::min(a->serial, b->serial), y = std::max(a->serial, b->serial);
    return uint64_t{x} << 32 | y;
}

}  // namespace

void EnvironmentImpl::ProcessContacts(double time)
{
    std::vector<CollisionReport> reports;
    struct Entered {
        BodyImpl* phantom;
        BodyImpl* intruder;
    };
    std::vector<Entered> entered;
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        BodyImpl* a = BodyOf(m->getBody0());
        BodyImpl* b = BodyOf(m->getBody1());
        if (!a || !b) continue;

        if (a->phantom || b->phantom) {
            float distance = m->getContactPoint(0).getDistance();
            for (int k = 1; k < m->getNumContacts(); ++k) distance = std::min(distance, m->getContactPoint(k).getDistance());
            for (auto [p, o] : {std::pair{a, b}, std::pair{b, a}}) {
                if (!p->phantom || (o->immobile && !p->phantomTemplate.watchImmobile)) continue;
                if (distance > -p->phantomTemplate.enterDepth) continue;
                auto it = std::find_if(p->intruders.begin(), p->intruders.end(),
                                       [o = o](const BodyImpl::Intruder& x) { return x.body == o; });
                if (it != p->intruders.end()) {
                    it->lastSeen = time;
                    continue;
                }
                p->intruders.push_back({o, time});
                if (p->phantomTemplate.keepIntrudingCores) p->intrudingCores.push_back(o);
                if (p->phantomTemplate.keepIntrudingBodies) p->intrudingBodies.push_back(o);
                entered.push_back({p, o});
            }
            continue;
        }
        if (a->listeners.empty() && b->listeners.empty()) continue;

        // A is the moving body when only one of the two moves.
        bool swap = !a->Dynamic() && b->Dynamic();
        int deepest = 0;
        for (int k = 1; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
        auto report = [&](const btManifoldPoint& pt) {
            CollisionReport r;
            r.bodies[0] = swap ? b : a;
            r.bodies[1] = swap ? a : b;
            r.normal = FromBt(pt.m_normalWorldOnB) * (swap ? -1.0f : 1.0f);
            r.point = FromBt(pt.getPositionWorldOnB());
            r.relativeVelocity = PreVelocity(Impl(r.bodies[0]), r.point) - PreVelocity(Impl(r.bodies[1]), r.point);
            reports.push_back(r);
        };

        // A pair may hold several manifolds (one per ledge of a moving compound):
        // the first of a step settles whether the pair touched before it, and
        // the pair gets one report a step at most.
        auto [entry, fresh] = touching.try_emplace(PairKey(a, b), PairState{});
        PairState& state = entry->second;
        if (state.seen != stepCount) {
            state.wasTouching = !fresh && state.seen + 1 == stepCount;
            state.reported = false;
        }
        if (!state.wasTouching) {
            if (m->getContactPoint(deepest).getDistance() > 0) {
                if (state.seen != stepCount) touching.erase(entry);
                continue;
            }
            if (!state.reported) report(m->getContactPoint(deepest));
            state.reported = true;
            for (int k = 0; k < m->getNumContacts(); ++k)
                if (m->getContactPoint(k).getDistance() <= 0) m->getContactPoint(k).m_userPersistentData = &kMet;
        } else {
            const bool still = !a->Dynamic() || !b->Dynamic();
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                const Vec3 point = FromBt(pt.getPositionWorldOnB());
                const Vec3 normal = FromBt(pt.m_normalWorldOnB);
                float approach;
                if (still) {
                    // On a still surface each point strikes once, the step the
                    // body meets it, if it carried into that step a closing
                    // speed: the step's own pushes are no strike (a body pressed
                    // along a wall meets new points at every seam), and Bullet
                    // keeps points a little apart, which the body may meet a few
                    // steps later or pass by.
                    if (pt.m_userPersistentData) continue;
                    approach = -Dot(normal, CarriedVelocity(a, point) - CarriedVelocity(b, point));
                    if (pt.getDistance() > std::max(0.0f, approach * step)) continue;
                    pt.m_userPersistentData = &kMet;
                } else {
                    // Between two moving bodies a new point closing fast strikes
                    // whether it touches yet or not: the pods' answer to their
                    // knocks counts on those strikes (without them the computer
                    // pilots' race loses most of its laps and a pod).
                    if (pt.getLifeTime() > 1) continue;
                    approach = -Dot(normal, PreVelocity(a, point) - PreVelocity(b, point));
                }
                if (approach > kImpactSpeed && !state.reported) {
                    report(pt);
                    state.reported = true;
                }
            }
        }
        state.seen = stepCount;
    }
    std::erase_if(touching, [this](const auto& kv) { return kv.second.seen != stepCount; });

    // Listeners may delete bodies: later reports on those are dropped.
    reporting = true;
    for (const Entered& x : entered)
        if (!Gone(x.phantom) && !Gone(x.intruder) && x.phantom->phantomListener)
            x.phantom->phantomListener->OnEntered(x.phantom, x.intruder);
    for (const CollisionReport& r : reports) {
        std::vector<CollisionListener*> told;
        for (Body* body : r.bodies) {
            if (Gone(r.bodies[0]) || Gone(r.bodies[1])) break;
            for (CollisionListener* l : std::vector(Impl(body)->listeners)) {
                if (std::find(told.begin(), told.end(), l) != told.end()) continue;
                told.push_back(l);
                l->PostCollision(r);
                if (Gone(r.bodies[0]) || Gone(r.bodies[1])) break;
            }
        }
    }
    reporting = false;
    gone.clear();
}

void EnvironmentImpl::ProcessPhantoms(double time)
{
    reporting = true;
    for (size_t i = 0; i < phantoms.size(); ++i) {
        BodyImpl* p = phantoms[i];
        if (!p || Gone(p)) continue;
        for (size_t k = 0; k < p->intruders.size();) {
            BodyImpl::Intruder x = p->intruders[k];
            if (time - x.lastSeen <= p->phantomTemplate.exitDelay + 1e-9) {
                ++k;
                continue;
            }
            p->intruders.erase(p->intruders.begin() + k);
            std::erase(p->intrudingCores, static_cast<Core*>(x.body));
            std::erase(p->intrudingBodies, static_cast<Body*>(x.body));
            if (p->phantomListener) p->phantomListener->OnLeft(p, x.body);
            if (Gone(p)) break;
        }
    }
    reporting = false;
    gone.clear();
}

BodyImpl* EnvironmentImpl::NewBody(const RigidTemplate& rigid, std::shared_ptr<SurfaceShape> surface,
                                   std::unique_ptr<btSphereShape> sphere, Vec3 massCentre, Vec3 unitInertia, Quat orientation,
                                   Vec3 position)
{
    if (!rigid.material || !std::isfinite(rigid.mass) || rigid.mass < 0 || (!rigid.immobile && rigid.mass == 0)) return nullptr;
    auto* b = new BodyImpl;
    b->env = this;
    b->serial = nextSerial++;
    b->name = rigid.name;
    b->group = rigid.group;
    b->mass = rigid.mass;
    b->immobile = rigid.immobile;
    b->translationDamping = rigid.translationDamping;
    b->rotationDamping = rigid.rotationDamping;
    b->massCentre = massCentre;
    b->unitInertia = unitInertia;
    b->material = rigid.material;
    rigid.material->bodies_.push_back(b);
    b->surface = std::move(surface);
    b->sphere = std::move(sphere);
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b->ModeShape());
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setUserPointer(b);
    b->UpdateMaterial();
    orientation = Normalized(orientation);
    btTransform t(ToBt(orientation), ToBt(position + Rotate(orientation, massCentre)));
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    bodies.push_back(b);
    b->ApplyMode();
    return b;
}

Body* Environment::CreatePolygonBody(SurfaceManager* surface, const RigidTemplate& rigid, Quat orientation, Vec3 position)
{
    if (!surface) return nullptr;
    const SurfaceShape& shape = *surface->shape_;
    BodyImpl* b = Impl(this)->NewBody(rigid, surface->shape_, nullptr, shape.massCentre, shape.unitInertia, orientation, position);
    if (b) b->manager = surface;
    return b;
}

Body* Environment::CreateSphereBody(float radius, const RigidTemplate& rigid, Quat orientation, Vec3 position)
{
    if (!(radius > 0) || !std::isfinite(radius)) return nullptr;
    float i = 0.4f * radius * radius;
    return Impl(this)->NewBody(rigid, nullptr, std::make_unique<btSphereShape>(radius), {}, {i, i, i}, orientation, position);
}

void EnvironmentImpl::RemoveBody(BodyImpl* b)
{
    if (reporting) gone.push_back(b);
    for (CollisionListener* l : std::vector(b->listeners)) l->BodyDeleted(b);
    if (b->phantom && b->phantomListener) b->phantomListener->OnPhantomDeleted(b);
    if (filter) filter->BodyRemoved(b);
    for (Controller* c : std::vector(controllers))
        if (c && c->core_ == b) {
            c->Detach();
            c->OnCoreRemoved(b);
        }
    for (ForceActuatorImpl* a : actuators)
        if (a && a->body == b) a->body = nullptr;
    for (SpringImpl* s : springs)
        if (s && (Impl(s->t.bodyA) == b || Impl(s->t.bodyB) == b)) s->t.bodyA = s->t.bodyB = nullptr;
    for (RotMotorImpl* m : motors)
        if (m && Impl(m->t.body) == b) m->t.body = nullptr;
    for (ConstraintImpl* c : constraints)
        if (c && (Impl(c->t.reference) == b || Impl(c->t.attached) == b)) c->Release();
    b->ReleaseFix();
    for (BodyImpl* other : bodies)
        if (other && other->fixHost == b) other->ReleaseFix();
    for (BodyImpl* p : phantoms) {
        if (!p) continue;
        std::erase_if(p->intruders, [b](const BodyImpl::Intruder& x) { return x.body == b; });
        std::erase(p->intrudingCores, static_cast<Core*>(b));
        std::erase(p->intrudingBodies, static_cast<Body*>(b));
    }
    if (b->phantom) Drop(phantoms, b);
    world.removeRigidBody(b->rb.get());
    Drop(bodies, b);
}

// ---------------------------------------------------------------- controllers

Controller::Controller(Core* core) : core_(core), environment_(core ? Impl(core)->env : nullptr)
{
    if (environment_) Impl(environment_)->AddController(this);
}

Controller::~Controller() { Detach(); }

void Controller::Detach()
{
    if (environment_) Impl(environment_)->RemoveController(this);
    environment_ = nullptr;
}

void Controller::OnCoreRemoved(Core*) { core_ = nullptr; }

}  // namespace physkit

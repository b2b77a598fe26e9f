#pragma once
// The root of every game object of a race or of an interface page: pods,
// bonuses, missiles, track objects, interface objects, triggers and the track's
// background. The constructor finds the model's folder, loads the model through
// the engine wrapper's model cache with its levels of detail, puts it into a
// world, finds the entity's script and builds its physical object; nothing of
// it is fatal, what cannot be loaded stays null. The entity then keeps a
// history of its last three positions, follows its physical object, answers
// the containment tests the triggers and bonuses are made of, and handles the
// life, damage and death events.
#include <cstdint>

#include "game/anim/TAnimPlayer.h"
#include "game/calls/Pilot.h"
#include "game/calls/Race.h"
#include "rpworld.h"

class TEntityManager;
class TEntityMissile;
class TEntityPod;
class TEntityTrigger;
class TPhyObject;
class TRwObject;
class TScriptObject;
class TEventObject;

// Entity flags.
constexpr uint16_t kEntityPlayer1 = 1u << 0;
constexpr uint16_t kEntityComputer = 1u << 1;
constexpr uint16_t kEntityPlaced = 1u << 2;
constexpr uint16_t kEntityPhysical = 1u << 3;
constexpr uint16_t kEntityAnimated = 1u << 4;
constexpr uint16_t kEntityPlayer2 = 1u << 5;
constexpr uint16_t kEntityRemote = 1u << 6;

constexpr int kEntityLodSlots = 10;

// Events of the base entity.
enum TEntityEvent : int32_t {
    kEventSetMaxLife = 3,
    kEventLifeChange = 5,
    kEventDamageFactor = 8,
    kEventDeath = 11,
    kEventDamage = 24,
    kEventAnimationEnd = 25,
    kEventScriptNotify2 = 26,
    kEventKill = 31,
    kEventSetLife = 35,
    kEventScriptNotify7 = 37,
};

// What an event carries beside its numbers: the pose of a crash (event 12) and
// the attacker of event 30. Game code passes them here; scripts and peers speak
// numbers only, so from them these events carry nothing.
struct TEventObjects {
    const RwMatrix* pose = nullptr;
    TEntity* entity = nullptr;
};

class TEntity {
public:
    TEntity(uint8_t type, const char* name, const char* modelFile, const char* scriptName, uint16_t flags);
    virtual ~TEntity();
    TEntity(const TEntity&) = delete;
    TEntity& operator=(const TEntity&) = delete;

    // The entity's event handler: 1 when the event was handled. The entity is
    // its manager's CURRENT entity while it runs.
    virtual int32_t notify(int32_t event, int32_t value, int32_t extra, const TEventObjects* objects);
    int32_t notify(int32_t event, int32_t value, int32_t extra) { return notify(event, value, extra, nullptr); }
    // Places the clump where the physical object is.
    virtual void SyncFromPhysics();
    // This entity as a pod, trigger or missile object, else null: one call
    // where a dynamic_cast would search the class tree, for the calls that ask
    // it of every pod several times a frame (AsPod).
    virtual TEntityPod* PodObject() { return nullptr; }
    virtual TEntityTrigger* TriggerObject() { return nullptr; }
    virtual TEntityMissile* MissileObject() { return nullptr; }

    void SetVisible(int32_t flag);
    // Shifts the position history and takes the frame's position.
    void UpdatePosition();
    void UpdateScript();
    void UpdateAnimation();
    // Loads the animation of that name from the entity type's folder: the
    // animation player takes the clump and the entity becomes animated. 1 when
    // it was read.
    int LoadAnim(const char* animation);
    // Plays a loaded animation; the end notification (event 25) is armed only
    // when it started, so that a missing animation blocks nothing that waits
    // for its end.
    void StartAnim(const char* animation, int32_t plays, float speed);

    // 1 when the other entity ends its step k (0 the last frame's, 1 the one
    // before) in this entity's sphere, and with the box test in its box; 0
    // when not (or it left); -1 when it passed through during the step.
    int32_t TestIsEntityIn(TEntity* other, int k, int boxTest);
    bool IsEntityIn(TEntity* other, int k, int boxTest);
    // Both nearest path nodes lie in the same or (unless this is a bonus)
    // linked track segments, or one of them has no segment.
    bool IsInNearbySegment(TEntity* other);
    bool MatchesToken(const char* token, const char* namePart) const;
    RwBBox* ComputeBBox(RwBBox* box);
    // The screen rectangle {left, bottom, width, height} as fractions of the
    // screen, or null.
    float* ComputeScreenBox(RwCamera* camera, float* rectangle);
    // The bonus pick-up test.
    void CheckPodIn();

    // The trigger's own frame, else the clump's; null without either.
    RwFrame* GetFrame() const;
    // Puts the entity's frame under a frame of another entity, keeping its
    // place in the world: 1, or 0 when it has no frame or the link would put
    // a frame under itself.
    int LinkTo(TEntity* parent, RwFrame* parentFrame);
    // Takes the frame off the one it was linked under, keeping its place.
    void Unlink();
    // Half of the larger of the x and y spans of the physical object's extent.
    float HalfSize() const;

    int32_t dead = 0;
    int32_t visible = 0;
    int32_t savedVisible = 0;
    int32_t segmentTest = 0;
    int32_t sharedModel = 0;
    char* name = nullptr;
    char* scriptName = nullptr;
    char* modelFile = nullptr;
    RpClump* clump = nullptr;
    TScriptObject* script = nullptr;
    uint8_t type = 0;
    TRwObject* model = nullptr;
    TPhyObject* phys = nullptr;
    uint16_t flags = 0;
    int32_t isStatic = 0;
    float pathNodeDistance = 0;
    float angle = 0;
    int8_t pathState = 0;
    RwBBox* boundingBox = nullptr;
    RwSphere* boundingSphere = nullptr;
    RwVector3 position[3] = {};
    TEntity* hitEntity = nullptr;
    TAnimPlayer anim;
    int32_t animDone = 0;
    TEventObject* trackEvent = nullptr;
    TIaPathNode* pathNode = nullptr;
    uint8_t lodCount = 0;
    RpClump* lods[kEntityLodSlots] = {};
    int32_t damage = 0;
    int32_t damageMult = 1;
    TEntityManager* manager = nullptr;
    float maxLife = 0;
    float life = 0;
    float damageFactor = 0;
    TEntity* lastAttacker = nullptr;
    int32_t remote = 0;
    // What the physics read and write: the entity on the other side of the
    // contact being notified, the per-frame touching byte, and whether a jump
    // event carries the entity.
    TEntity* other = nullptr;
    uint8_t touching = 0;
    int32_t scriptedJump = 0;
    // What a contact with the entity costs a pod: impactFactor x speed (km/h)
    // + impactConstant, read by the collision listener.
    int32_t impactFactor = 0;
    int32_t impactConstant = 0;
    // Set while the track event in `trackEvent` has taken the entity in.
    int32_t inEvent = 0;
    // While set, missiles test their path against the entity's physical object.
    int32_t testsMissileHits = 0;
    // The computer pilot's fields of a pod (its look-ahead, next checkpoint,
    // respawn node, lateral plan and destination path); unused by other kinds.
    TIaPodState pilot;
    // The entity whose frame LinkEntities put this one's under, or null.
    TEntity* linkedTo = nullptr;
    // Held by a walk of its manager while visited (pins), and deleted
    // meanwhile (retired): it is out of every list and freed by the last
    // unpin.
    int32_t pins = 0;
    int32_t retired = 0;
    // A missile's place in its manager's missile list (numbered as the list
    // grows at its tail), by which the manager keeps its shown missiles; 0
    // for other entities.
    uint64_t listOrder = 0;

private:
    void LoadModel(const char* folder, const char* fullPath);
    void FindScript(const char* folder);
    void BuildPhysics(const char* modelPath);
    void BuildPodPhysics(const char* modelPath);
    void BuildMissilePhysics();
    void Die();
    // TestIsEntityIn; without `crossing` a step that ends outside gives 0
    // whether or not it passed through (IsEntityIn asks only for 1).
    int32_t Containment(TEntity* other, int k, int boxTest, bool crossing);
    // The world the clump lives in: the interface world for interface objects.
    RpWorld* EntityWorld() const;
};

// The model folder of an entity type ("PODS\vul\" for the pod model vul.dff);
// empty for types that load no model.
void EntityModelFolder(uint8_t type, const char* modelFile, char* folder, size_t size);

// True when the entity is the race manager's player1 or localPlayer2.
bool IsPlayerPod(const TEntity* entity);

#pragma once
// Copies of a template object dropped onto the track. A fixed pool of copies,
// each optionally escorted by a copy of an area trigger, is launched at a rate
// from random points of the owner trigger's box (or from listed points), falls
// under its own gravity field, reacts when the collision listener reports a
// touch, and goes back to the template's place to wait again.
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/TPtrList.h"
#include "physics/events/TEventObject.h"
#include "rwcore.h"

class TEntity;

struct TFallingLaunchProperties {
    uint32_t flagGenerationPointArray = 0;  // non-zero: launch at the points
    float generationDensity = 0;            // kept for the scripts
    const float* points = nullptr;          // pointCount x (x, y, z), world; copied by the event
    uint16_t pointCount = 0;
    uint8_t generationStyle = 0;  // 0 a random point, 1 in turn, 2 in turn and at most pointCount a window
    float launchRate = 0;         // launches per second
    float lifeTime = 0;           // ms; 0 never
    float checkSpeed = 0;         // km/h
};

struct TFallingTouchProperties {
    uint32_t flagSurvive = 0;      // a touched object falls on
    uint32_t flagStayTrigger = 0;  // a touched object goes, its area copy stays
    uint32_t flagDestroyable = 0;  // kept for the scripts
    float triggerLifeTime = 0;     // ms the area copy stays; 0 forever
};

// What CreateEventFallingObjects gives an event; the rest starts at 0.
TFallingLaunchProperties DefaultFallingLaunchProperties();
TFallingTouchProperties DefaultFallingTouchProperties();
constexpr float kFallingDefaultGravity[4] = {0, -1, 0, 1000000.0f};

class TEventFallingObjects : public TEventObject {
public:
    enum State : uint8_t { kWaiting = 0, kFalling = 1, kTouched = 2, kStaying = 3, kToReset = 4 };

    struct Record {
        TEntity* entity;
        TEntity* area;  // or null
        uint8_t state;
        float gravityDirection[3];
        float gravityValue;
        float launchTime;  // s of the event clock
        float stayTime;
    };

    // Builds `count` copies of the template; a copy the entity manager refuses
    // gets no record (and an area copy it refuses none).
    TEventFallingObjects(const char* name, TEntity* owner, TEntity* templateEntity, TEntity* area,
                         const TFallingLaunchProperties& launch, const TFallingTouchProperties& touch,
                         const float gravityDirection[3], float gravityValue, uint16_t count);
    // Deletes every object copy; the area copies stay.
    ~TEventFallingObjects() override;

    void Start() override;
    void Stop() override;
    void ReInit() override;
    void ForgetEntity(TEntity* entity) override;

    void Pause();
    void Update();
    // The touched object's record moves to state 2; 0 when no record holds it.
    uint32_t TouchObject(TEntity* entity);
    // The owner means every object.
    uint32_t ChangeGravityDirection(TEntity* entity, float x, float y, float z);
    uint32_t ChangeGravityValue(TEntity* entity, float value);
    float GetGravityValue(TEntity* entity);
    void SetGravity(float x, float y, float z, float value);

    // The name of the gravity field of the object.
    std::string GravityName(const TEntity* object) const;

    TEntity* owner;
    TEntity* templateEntity;
    TEntity* area;
    TPtrList objects;  // Record
    TFallingLaunchProperties launch;
    TFallingTouchProperties touch;
    float defaultGravityDirection[3] = {};
    float defaultGravityValue = 0;
    uint16_t launchedTotal = 0;
    uint16_t launchedInWindow = 0;
    uint32_t generating = 0;
    float windowStart = 0;
    uint32_t paused = 0;
    uint16_t nextPoint = 0;
    float clock = 0;

protected:
    void Release() override;

private:
    bool MayLaunch() const;
    void Launch(Record& r);
    // Back at the template's place, frozen, without gravity.
    void Rest(Record& r);
    void Follow(Record& r);

    RwMatrix restPose{};
    std::vector<float> points;
};

#pragma once
// Two events that move entities on a script's per-frame call. A jumper carries
// each inserted entity along a spline for a fixed time through the entity's
// drag controller, then lets it go. A pichnette ("flick") turns each inserted
// entity into a phantom and, every period, puts it back at a reference pose and
// gives it a randomised push while a constant thrust drives it.
#include <cstdint>

#include "game/core/TPtrList.h"
#include "physics/events/TEventObject.h"
#include "rwcore.h"

class TEntity;
struct RpSpline;

class TEventJumper : public TEventObject {
public:
    struct Carried {
        TEntity* entity;
        uint32_t startTime;  // ms of GetTimeMs
        uint32_t unused[2];
    };

    // The spline is "OBJETS3D\<track>\<file>" with a track loaded, else
    // "OBJETS3D\<file>"; null when it cannot be read.
    TEventJumper(const char* name, TEntity* owner, const char* file, float duration, uint32_t dampOnRelease,
                 float torqueFactor, float dampingFactor, float springFactor, float angularStrength,
                 float linearStrength);
    // Clears the carried entities' event fields; their drags stay as they are.
    ~TEventJumper() override;

    void Start() override {}
    void Stop() override {}
    void ReInit() override
    {
        if (active) Stop();
    }
    void ForgetEntity(TEntity* entity) override;

    // 0 when the entity has no physical object.
    uint32_t InsertEntity(TEntity* entity);
    // Moves each carried entity's drag target along the spline; releases those
    // whose time is up, one after the other. Without a spline the targets stay
    // where they are.
    void Update();
    // 0 when the entity is not carried. The record goes before the entity's
    // script is told, so that the script may update or delete the jumper.
    uint32_t Release(TEntity* entity);
    uint16_t GetNumAnimatedPod() const { return uint16_t(carried.count); }

    TEntity* owner;
    TPtrList carried;  // Carried
    RpSpline* spline = nullptr;
    float duration;  // ms
    uint32_t dampOnRelease;
    float dragFactors[3];  // torque, damping, spring
    float angularStrength;
    float linearStrength;

protected:
    void Release() override;

private:
    void ReleaseNode(TPtrListNode* node);
};

class TEventPichnette : public TEventObject {
public:
    struct Flick {
        TEntity* entity;
        float direction[3];  // body axes
        float force;
        TEntity* reference;  // or null
        char atomicName[256];
        float period;        // ms
        uint32_t startTime;  // ms of GetTimeMs
        uint32_t unused[2];
        float angleVariation;  // degrees
        float forceVariation;  // ratio
        uint32_t running;
    };

    TEventPichnette(const char* name, TEntity* owner, float x, float y, float z, float thrustValue);
    ~TEventPichnette() override;

    // Fires every record; the active flag stays as it is.
    void Start() override;
    void Stop() override;
    void ReInit() override {}
    void ForgetEntity(TEntity* entity) override;

    // 0 for an entity without a physical object; else the entity becomes a
    // phantom in the "up" group and its record runs from now.
    uint32_t InsertEntity(TEntity* entity, float x, float y, float z, float force, TEntity* reference,
                          const char* atomicName, float period, float angleVariation, float forceVariation);
    // The entity stays a phantom with its thrust.
    void RemoveEntity(TEntity* entity);
    void StartEntity(TEntity* entity);
    void StopEntity(TEntity* entity);
    void ReInitEntity(TEntity*) {}
    // Fires the running records whose period has passed; freezes the stopped ones.
    void Update();
    Flick* FindRecordByName(const char* entityName);

    // The push a flick gives: the strength and the direction, drawn from the
    // engine's random numbers.
    static void Draw(const Flick& record, float* strength, float direction[3]);

    TEntity* owner;
    TPtrList records;  // Flick
    float thrustDirection[3];
    float thrustValue;
    RwMatrix* scratch;

protected:
    void Release() override;

private:
    Flick* Find(const TEntity* entity);
    void Fire(Flick& record);
};

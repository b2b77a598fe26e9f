#pragma once
// The race objects a network race reads and drives: pods, bonuses, missiles,
// the track and the menus. Network play reaches the game only through this
// table, so a test or a station program without a race can install its own.
// Everything here runs on the main thread.
#include <cstdint>

#include "netplay/NetGameEvent.h"

namespace netplay {

class TNetRaceGame {
public:
    // An entity of the race (pod, bonus or missile); null means none.
    using Entity = void*;

    virtual ~TNetRaceGame() = default;

    // Whether a race's entity manager exists.
    virtual bool HasRace() = 0;
    // The game state byte (1 in the menus), the last frame's duration (s).
    virtual uint8_t GameState() = 0;
    virtual float FrameTime() = 0;

    virtual Entity FindPod(const char* name) = 0;
    virtual Entity FindBonus(uint64_t key) = 0;
    // A missile of this station by its key.
    virtual Entity FindMissile(uint64_t key) = 0;
    // The key of the local copy of another station's missile; 0 when unknown.
    virtual uint64_t LocalMissileKey(uint64_t remoteKey) = 0;
    // The keys of this station's missiles that still fly, oldest first.
    virtual int SyncedMissiles(uint64_t* keys, int capacity) = 0;
    virtual const char* Name(Entity entity) = 0;
    virtual bool IsDead(Entity entity) = 0;
    // Whether the pod has driven the race's laps in this station's view.
    virtual bool PodFinished(Entity pod) = 0;
    // Whether the pod's race has stopped on this station: it finished, or
    // this station stopped its race.
    virtual bool PodRaceStopped(Entity pod) = 0;
    // The pod's rank in this station's view (1 first): the one it kept once
    // its race stopped, as it crossed the line.
    virtual int32_t PodPlace(Entity pod) = 0;
    // The local player's race stands still for him (the pause popup is up):
    // the other stations race on, and his pod stands where it is.
    virtual bool LocalRaceHeld() = 0;
    // Whether the missile's physics has already exploded.
    virtual bool MissileExploded(Entity missile) = 0;

    // The words of the entity's physical state; false without one.
    virtual bool GetNetState(Entity entity, uint32_t words[kNetStateWords]) = 0;
    // Gives a received state, the interval (s) since the entity's previous one
    // and its age (s since it reached this station) to the entity's physics.
    // The state's own time word is on its sender's physics clock, which no
    // other station shares.
    virtual void ApplyNetState(Entity entity, const uint32_t words[kNetStateWords], float interval,
                               float age) = 0;

    // What the other stations' events do.
    // The copy of a pod its station says died is dead as its owner is: it
    // stands where its last state has carried it, out of the simulation (no
    // pod pushes it, no state moves it) until it is brought back.
    virtual void TakeOutPod(Entity pod) = 0;
    // A pod its station brought back: back in the simulation, alive, racing.
    virtual void BringBackPod(Entity pod) = 0;
    virtual void KillPod(Entity pod) = 0;  // notify 0, then track event 1 with its name
    // A pod out of the race for good leaves it and the road: the entity is
    // deleted.
    virtual void RemovePod(Entity pod) = 0;
    virtual void ChangeModule(Entity pod, int32_t module) = 0;
    virtual int32_t ModuleState(Entity pod) = 0;
    virtual void SetModuleState(Entity pod, int32_t state) = 0;
    virtual void ActivateModule(Entity pod) = 0;
    virtual void UpdatePod(Entity pod) = 0;
    virtual void UseBonus(Entity pod) = 0;
    virtual void SetDamageWord(Entity pod, uint32_t word) = 0;
    // Selects the pod alone and runs the bonus's Take with the bonus current.
    virtual void TakeBonus(Entity pod, Entity bonus) = 0;
    // Names the next missile created.
    virtual void SetNextMissileKey(uint64_t key) = 0;
    // Forgets the local copies of the other stations' missiles and the name
    // the next copy was to take: they belong to the race that is over.
    virtual void ForgetMissileKeys() = 0;
    // The hit of another station's missile on a target: target, hit value,
    // notifications 30 and 14.
    virtual void HitTarget(Entity missile, Entity target, int32_t hitValue) = 0;
    // MustExplode, then the explosion unless the physics already exploded.
    virtual void ExplodeMissile(Entity missile) = 0;
    // A mine of `delay` seconds owned by the pod.
    virtual void LayMine(Entity owner, float delay) = 0;

    // The local pod's race time in ms (at least 1); 1 without a pod.
    virtual uint32_t LocalPodRaceTime() = 0;
    // The game mode's 16-bit state word.
    virtual int32_t GameModeState() = 0;
    // The engine's next pseudo-random number, 0..2^31 - 1.
    virtual uint32_t Random() = 0;
    // Track events: 1 an entity died (its name), 4 all stations stopped.
    virtual void NotifyTrack(int32_t event, const char* name) = 0;
    // Ends the track's race (results and endGame follow from the track).
    virtual void EndRace() = 0;
    // The host dropped the game during a race: "ServerDropped" and the menu.
    virtual void ShowServerDropped() = 0;
    // Ends a running chat entry; empties the chat lines.
    virtual void StopTextGrab() = 0;
    virtual void ResetChat() = 0;
};

// The game the race drives: the real race objects unless one was installed.
TNetRaceGame* NetRaceGame();
// Installs a game (null restores the real one); returns the previous one.
TNetRaceGame* SetNetRaceGame(TNetRaceGame* game);

}  // namespace netplay

#pragma once
// Plays hierarchical animations on one clump: the animations loaded by name,
// one playing at a time at a speed and for a number of plays, the pose kept
// when the last play ends, and the clump's morphing atomics (geometries with
// two or more morph targets) driven in step.
#include "RpHAnim.h"
#include "game/core/TKeyList.h"
#include "rpworld.h"

class TAnimPlayer {
public:
    TAnimPlayer() = default;
    explicit TAnimPlayer(RpClump *animated) : clump(animated) {}
    ~TAnimPlayer();
    TAnimPlayer(const TAnimPlayer &) = delete;
    TAnimPlayer &operator=(const TAnimPlayer &) = delete;

    // Loads "<fileBase>.anm" under `name` (at once 1 when the name is already
    // loaded) and binds the clump's skins to its hierarchy. With `keepMorph`
    // the morphing atomics keep their own segments (each starts segment 0);
    // without, their targets are laid over the animation's duration. 0 when
    // the clump has no hierarchy or the file holds no readable animation.
    RwInt32 Load(const char *name, const char *fileBase, RwInt32 keepMorph);
    // Starts the named animation from its start (nothing for a name never
    // loaded). A play count of -1 plays without end.
    void Play(const char *name, RwReal playSpeed, RwInt32 plays);
    // The same at the speed that makes one play last `wanted` seconds; a
    // wanted duration of 0 or less ends the play at the next update.
    void PlayTimed(const char *name, RwReal wanted, RwInt32 plays);
    void Stop() { current = nullptr; }
    void Pause() { paused = 1; }
    void Resume() { paused = 0; }
    void SetFinishMode(RwInt32 mode) { finishMode = mode; }
    // Moves the animation on by `elapsed` seconds of game time; 1 when the
    // last play has just ended.
    RwInt32 Update(RwReal elapsed);

    RpClump *clump = nullptr;
    RwInt32 paused = 0;
    RwInt32 finishMode = 0; // 0 keeps the end pose after the last play, else the start pose
    RwReal speed = 0.0f;    // animation seconds per second
    RwInt32 playCount = 0;  // plays left, -1 without end
    RwReal duration = 0.0f;
    RwInt32 hasMorph = 0;
    RwReal time = 0.0f;
    RpHAnimHierarchy *hierarchy = nullptr;
    TKeyList animations; // NameKey of the name -> RpHAnimAnimation
    RpHAnimAnimation *current = nullptr;

private:
    void LayMorphTargets(RwReal over);
    void SelectMorphSegments(bool last);
    bool AdvanceMorphs(RwReal step);
};

#pragma once
// The track's physical object. The physics step runs its two hooks around
// every simulation; its parts, lap parts and debug drawing come with the track
// object itself.

class TPhyTrack {
public:
    // Before the kit simulates: resets the parts' touch flags.
    void PreStep();
    // After the kit simulates.
    void PostStep();
};

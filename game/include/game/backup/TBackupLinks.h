#pragma once
// The career's view of the layers above the game core. The sound manager and
// the player controls live there; they answer through this interface once they
// exist, and a career without one behaves as the game does without a sound
// manager or player controls.

struct TSoundOptions {
    int soundVolume;  // 0 to 100
    int musicVolume;  // 0 to 100
    int voicesOff;    // 1: host comments silent
};

class TBackupLinks {
public:
    virtual ~TBackupLinks() = default;
    // False when there is no sound manager.
    virtual bool GetSoundOptions(TSoundOptions* out) = 0;
    // Sets the sound manager's volumes and voice switch; false when there is none.
    virtual bool SetSoundOptions(const TSoundOptions& options) = 0;
    // Hands the current player game's device and keys back to the player
    // controls; false when there are none.
    virtual bool RestorePlayerInput() = 0;
};

// What the career asks of the sound manager and the player controls.
#include "game/backup/TBackupLinks.h"
#include "game/calls/Presentation.h"
#include "presentation/input/TInputPC.h"
#include "presentation/sound/TSoundManager.h"

namespace {

// The career's options live in the sound manager and its key configuration in
// the player controls; either may be missing.
class PresentationLinks final : public TBackupLinks {
public:
    bool GetSoundOptions(TSoundOptions* out) override
    {
        if (!gTSoundManager || !out) return false;
        *out = TSoundOptions{gTSoundManager->GetSoundVolume(), gTSoundManager->GetMusicVolume(),
                             gTSoundManager->voiceOff};
        return true;
    }
    bool SetSoundOptions(const TSoundOptions& options) override
    {
        if (!gTSoundManager) return false;
        gTSoundManager->SetSoundVolume(options.soundVolume);
        gTSoundManager->SetMusicVolume(options.musicVolume);
        gTSoundManager->voiceOff = options.voicesOff ? 1 : 0;
        return true;
    }
    bool RestorePlayerInput() override { return gTInput && gTInput->RestoreConfigFromBackup(); }
};

}  // namespace

TBackupLinks* PresentationBackupLinks()
{
    static PresentationLinks links;
    return &links;
}


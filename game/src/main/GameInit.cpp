/*
 * Builds the game's global managers at start-up and tears them down at exit. InitGame mounts the
 * pack archives first, then creates the managers in turn, returning 0 as soon as a mandatory one
 * fails; sound and backup may be absent and are then left null. ShutdownGame checks for null or
 * uses delete, so it also copes with managers that were not created, and it clears the pointers it
 * releases so that later steps can't release them twice.
 */
#include "game/main/GameInit.h"

#include <new>
#include <string>

#include "RwEngine.h"
#include "game/backup/TBackupPC.h"
#include "game/engine/FrameHelpers.h"
#include "game/engine/ModelWalks.h"
#include "game/engine/Trigonometry.h"
#include "game/calls/NetPlay.h"
#include "game/calls/Physics.h"
#include "game/calls/Presentation.h"
#include "game/calls/Race.h"
#include "game/calls/Scripting.h"
#include "game/core/PlayerMessage.h"
#include "game/core/Trace.h"
#include "game/engine/TEngine.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "platwin/FileAccess.h"

namespace {

constexpr const char* kArchiveFolder = "BIGFILES\\";
constexpr int kBase = 0, kPriority = 1;

// Adds the archive; false, after telling the player, when it is there but
// cannot be read, or is the main one and missing. The others are optional.
bool AddArchive(const std::string& path, int list, bool required)
{
    if (gTPackFileSystem->AddArchive(path.c_str(), list)) return true;
    // An optional archive that does not exist counts as success; one that exists but could not be
    // added falls through to the message.
    if (!required && _access(path.c_str(), 0) != 0) return true;
    ShowPlayerMessagef("%s cannot be read: the game's data is missing or damaged.", path.c_str());
    return false;
}

}  // namespace

int LoadPackArchives()
{
    gTPackFileSystem = new (std::nothrow) TPackFileSystem;
    if (!gTPackFileSystem) return 0;
    const std::string folder = kArchiveFolder;
    // The chain stops at the first archive that fails, so the player sees one message at most.
    // DATA3DFX.BFZ is tried only when gVoodoo is set.
    const bool read = (!gVoodoo || AddArchive(folder + "DATA3DFX.BFZ", kPriority, false)) &&
                      AddArchive(folder + "DATA1.BFZ", kBase, false) && AddArchive(gMainArchivePath, kBase, true) &&
                      AddArchive(folder + "LOC.BFZ", kPriority, false);
    PackInstallFileFunctions(RwEngineGetFileFunctions());
    return read ? 1 : 0;
}

int InitGame()
{
    if (!LoadPackArchives()) return 0;
    gFileInterface = RwEngineGetFileFunctions();
    gTScriptHost = ScriptHostCreate();
    if (!gTScriptHost) return 0;
    gTPhyManager = PhyManagerCreate();
    if (!gTPhyManager) return 0;
    // The result is ignored because the call also fails when the folder already exists, which is
    // the normal case after the first run.
    _mkdir("Save");
    // An input object that already exists is kept rather than replaced.
    if (!gTInput) {
        gTInput = InputCreate();
        if (!gTInput) return 0;
    }
    gTSoundManager = SoundManagerCreate();
    // A sound manager that fails to initialise is destroyed and nulled, and the game goes on
    // silent, as GameTick checks the pointer before using it.
    if (gTSoundManager && !SoundManagerInit(gTSoundManager)) {
        SoundManagerDestroy(gTSoundManager);
        gTSoundManager = nullptr;
    }
    gTBackup = new (std::nothrow) TBackupPC(PresentationBackupLinks());
    // The value -1 means no backup can be used, so the object is dropped and start-up continues
    // without it.
    if (gTBackup && gTBackup->IsAvailable() == -1) {
        delete gTBackup;
        gTBackup = nullptr;
    }
    gTSFXManager = SFXManagerCreate();
    if (!gTSFXManager) return 0;
    gTText = TextCreate();
    if (!gTText) return 0;
    BuildCosineTable();
    return 1;
}

void ShutdownGame()
{
    // A network game may still run, whatever the scripts did: it ends first,
    // since the kit's threads call into the race, the scripts and statics.
    NetworkShutdown();
    // With a track loaded, what belongs to the race goes first, and the order matters: the
    // interface, effects and entities are released before the track, and the physics manager only
    // after them.
    if (gTrack) {
        if (gTInterfaceGame) InterfaceGameDestroy(gTInterfaceGame);
        gTInterfaceGame = nullptr;
        if (gTSFXManager) SFXManagerDeleteAll(gTSFXManager);
        DropEventRegistry();
        if (gTEntityManager) {
            EntityManagerClear(gTEntityManager);
            EntityManagerDestroy(gTEntityManager);
            gTEntityManager = nullptr;
        }
        TrackDestroy(gTrack);
        gTrack = nullptr;
        IaPilotRelease();
        if (gTPhyManager) PhyManagerDestroy(gTPhyManager);
        gTPhyManager = nullptr;
    }
    delete gTBackup;
    gTBackup = nullptr;
    if (gTGameMode) GameModeDestroy(gTGameMode);
    gTGameMode = nullptr;
    if (gTInterfaceMenu) InterfaceMenuDestroy(gTInterfaceMenu);
    gTInterfaceMenu = nullptr;
    if (gTScriptHost) ScriptHostDestroy(gTScriptHost);
    gTScriptHost = nullptr;
    // Does its work only when no track was loaded; otherwise the race branch has already destroyed
    // the manager and nulled the pointer. The same holds for gTInterfaceGame further down.
    if (gTPhyManager) PhyManagerDestroy(gTPhyManager);
    gTPhyManager = nullptr;
    if (gTInput) InputDestroy(gTInput);
    gTInput = nullptr;
    if (gTSoundManager) SoundManagerDestroy(gTSoundManager);
    gTSoundManager = nullptr;
    if (gTSFXManager) SFXManagerDestroy(gTSFXManager);
    gTSFXManager = nullptr;
    if (gTText) TextDestroy(gTText);
    gTText = nullptr;
    if (gTInterfaceGame) InterfaceGameDestroy(gTInterfaceGame);
    gTInterfaceGame = nullptr;
    // The engine goes last, after the managers above have been destroyed.
    delete gTEngine;
    gTEngine = nullptr;
    TraceInfo("Fin d'exectution du jeu normal");
}

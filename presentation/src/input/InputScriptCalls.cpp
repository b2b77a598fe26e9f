// The player controls as the game-flow script functions reach them.
#include "presentation/input/TInputPC.h"
#include "script/calls/Presentation.h"

// Passes the script functions' requests for configurations, text grabs and chat lines to a
// TInputPC, which must not be null. A configuration is named by its position in the list.
// Assigning one records it as the player's second configuration without touching the bindings,
// which follow when InputAddPlayersControls is called.
void InputResetControl(TInputPC* input, int control) { input->ResetControl(control); }

int InputAssignConfigToPlayer(TInputPC* input, int configIndex, int player)
{
    TKeyConfig* config = input->configs.At(configIndex);
    if (!config) return 0;
    // A device that is already a player's first one is recorded as -1, so that PollDevices does
    // not update it a second time in the same frame.
    auto secondDevice = [input](const TKeyConfig* c) {
        return c->device == input->player1Device || c->device == input->player2Device ? -1 : c->device;
    };
    if (player == 0) {
        if (config == input->player2Config || config == input->player2Second) return 0;
        // Only player 1's choice goes into the backup. It is saved before the next test, so
        // choosing the first configuration again is saved as well.
        input->SaveConfigInBackup(config);
        if (config == input->player1Config) return 1;
        input->player1Second = config;
        input->player1SecondDevice = secondDevice(config);
        return 1;
    }
    // A configuration held by player 1 is refused here, as player 2's are refused above, so the
    // two never share one.
    if (config == input->player1Config || config == input->player2Config || config == input->player1Second) return 0;
    input->player2Second = config;
    input->player2SecondDevice = secondDevice(config);
    return 1;
}

const char* InputGetPlayerConfig(TInputPC* input, int player, int* index)
{
    const TKeyConfig* second = player == 0 ? input->player1Second : input->player2Second;
    // Without a second configuration the index is -1 and the name null, which keeps this case
    // apart from list position 0.
    if (index) *index = second ? input->configs.IndexOf(second) : -1;
    return second ? second->name : nullptr;
}

int InputGetPlayerDefaultConfigIndex(const TInputPC* input, int player)
{
    return player == 0 ? input->player1DefaultIndex : input->player2DefaultIndex;
}

int InputGetConfigCount(const TInputPC* input) { return input->configs.count; }
const char* InputGetConfigName(TInputPC* input, int configIndex)
{
    const TKeyConfig* config = input->GetConfigAt(configIndex);
    return config ? config->name : nullptr;
}
int InputAddPlayersControls(TInputPC* input) { return input->AddPlayersControls(); }
int InputSetConfigControl(TInputPC* input, int configIndex, int slot, int timeOutMs)
{
    return input->SetConfigControl(configIndex, slot, timeOutMs);
}
const char* InputGetConfigControl(TInputPC* input, int configIndex, int slot)
{
    return input->GetConfigControl(configIndex, slot);
}
int InputIsAcquiring(const TInputPC* input) { return input->acquiring; }
int InputStartTextGrab(TInputPC* input, int maximumLength, int tabFlag)
{
    const int device = input->mainKeyboard;
    return input->StartTextGrab(device, maximumLength, tabFlag);
}
int InputStopTextGrab(TInputPC* input, int resultCode, int notify) { return input->StopTextGrab(resultCode, notify); }
const char* InputGetGrabbedText(const TInputPC* input) { return input->grabText; }
int InputGetGrabResult(const TInputPC* input) { return input->grabResult; }
void InputResetChat(TInputPC* input) { input->ResetChat(); }
int InputGetLastChatLine(const TInputPC* input) { return input->GetLastChatLine(); }
const char* InputGetChatLine(const TInputPC* input, int position, int32_t* local)
{
    const TChatLine* line = input->GetChatLineAt(position);
    if (!line) return nullptr;
    if (local) *local = line->local;
    return line->text;
}

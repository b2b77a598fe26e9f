// One frame's input poll as the player controls do it (a keyboard and two
// joysticks updated, then the keys and axes the controls read) against
// SDL_PumpEvents alone, which every frame pays anyway.
#include "dinput/DInputTesting.h"
#include "input/InputEx.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Sets up a keyboard and two virtual joysticks once and times a frame's worth of reading them. The
// sticks are made before the input object counts its devices, so that they turn up in the count.
// Both benchmarks go through rig() and so run with the same window and devices, which keeps their
// figures comparable. A device number still at -1 was not created, and the poll benchmark then
// skips.
struct Rig {
    HWND window = nullptr;
    std::unique_ptr<dinputtest::VirtualJoystick> sticks[2];
    std::unique_ptr<CInputEx> input;
    int keyboard = -1;
    int joysticks[2] = {-1, -1};

    Rig()
    {
        // The last argument, 0, keeps a video driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = WinCreateWindow("bench", 64, 64, 0);
        sticks[0] = std::make_unique<dinputtest::VirtualJoystick>(6, 12, 1, false, "Bench Stick 1");
        sticks[1] = std::make_unique<dinputtest::VirtualJoystick>(6, 12, 1, false, "Bench Stick 2");
        input = std::make_unique<CInputEx>();
        input->CheckVersion(kInputLibraryVersion);
        input->Init(GetModuleHandleA(nullptr), window);
        input->BuildKeyNameTables(0);
        const int count = input->CountDevices();
        for (int id = 0; id < count; ++id) {
            const char* name = nullptr;
            input->GetDeviceInfo(id, nullptr, nullptr, nullptr, &name, nullptr);
            // Only the first keyboard found is created; later ones fail the second test.
            if (input->GetDeviceType(id) == kInputKindKeyboard && keyboard < 0) {
                keyboard = input->CreateDevice(id, 1, 1, 1, 1);
            } else if (std::strncmp(name, "Bench Stick ", 12) == 0) {
                // The prefix is 12 characters long, so name[12] is the stick's digit: "Bench Stick
                // 2" gives index 1.
                const int n = name[12] - '1';
                joysticks[n] = input->CreateDevice(id, 1, 1, 0, 1);
                input->SetAxisRange(id, -128, 128);
                input->SetAutoCenter(id, 1);
                input->SetDeadZone(id, 64);
            }
        }
    }
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_PollKeyboardAndTwoJoysticks(benchmark::State& state)
{
    Rig& r = rig();
    if (r.keyboard < 0 || r.joysticks[0] < 0 || r.joysticks[1] < 0) {
        state.SkipWithError("devices not created");
        return;
    }
    int raw = 0;
    for (auto _ : state) {
        r.sticks[0]->SetAxis(0, raw);
        // The axis gets a new value every frame and stays within 0 to 32766: after 32241 comes
        // 33218 - 32767 = 451.
        raw = (raw + 977) % 32767;
        bool ok = r.input->UpdateDevice(r.keyboard);
        // With &= the remaining devices are updated even when an earlier one fails, so each
        // iteration does the same work.
        ok &= r.input->UpdateDevice(r.joysticks[0]);
        ok &= r.input->UpdateDevice(r.joysticks[1]);
        LONG sum = 0;
        for (int id : r.joysticks) sum += r.input->GetAxisX(id) + r.input->GetAxisY(id);
        for (int code : {DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT, DIK_LCONTROL, DIK_SPACE})
            sum += r.input->IsKeyDown(r.keyboard, code);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PollKeyboardAndTwoJoysticks);

void BM_PumpEventsAlone(benchmark::State& state)
{
    // Called for its effect alone: the window and devices exist even if this benchmark runs by
    // itself.
    rig();
    for (auto _ : state) SDL_PumpEvents();
}
BENCHMARK(BM_PumpEventsAlone);

} // namespace

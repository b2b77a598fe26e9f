// A menu page of 40 interface objects, each with a script of its own: the
// menu interface's page step (the old page ends, the list is read, the
// entities and their scripts are made and started) and one menu frame drawn,
// beside loading the same object list into a bare entity manager. On the
// Direct3D 8 driver's recording back end the figures are the game's and the
// engine's own work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "RaceData.h"
#include "RwD3D8.h"
#include "d3d8/D3D8Backend.h"
#include "game/calls/Presentation.h"
#include "game/engine/TEngine.h"
#include "game/entity/TEntityManager.h"
#include "game/main/GameTick.h"
#include "game/main/Startup.h"
#include "game/pack/PackFileFunctions.h"
#include "game/pack/TPackFileSystem.h"
#include "mgrwriter/MgrWriter.h"
#include "presentation/interface/TInterfaceMenu.h"
#include "script/host/TScriptHost.h"

namespace {

constexpr int kEntities = 40;

// Sets up a whole menu on disk and in memory: a temporary folder with one model, the object list
// and a script per object, then the engine services and globals, and last the menu itself. ready_
// is set at the very end, so a failed engine start leaves it false and the benchmarks skip.
class MenuPage : protected RaceData {
public:
    MenuPage()
    {
        char dir[] = "/tmp/kv_menu_bench_XXXXXX";
        dir_ = ::mkdtemp(dir);
        std::filesystem::current_path(dir_);
        std::filesystem::create_directories("INTERFACES");
        std::filesystem::create_directories("SCRIPTS");
        D3D8SelectBackend(D3D8Backend::Recording);
        RwEngineSetDeviceGetFunction(RwD3D8GetDevice);
        window_ = WinCreateWindow("menu", 640, 480, 0);
        gMainWindow = window_;
        if (!CreateEngine() || !gTEngine->AttachPluginsAndOpen(window_) || !gTEngine->Start()) return;
        gTPackFileSystem = new TPackFileSystem;
        gFileInterface = RwEngineGetFileFunctions();
        PackInstallFileFunctions(gFileInterface);
        gTText = TextCreate();
        gTSFXManager = SFXManagerCreate();
        gTEngine->CreateInterfaceWorld();

        Model("INTERFACES\\knob.dff");
        std::vector<TMgrRecord> records;
        for (int i = 0; i < kEntities; ++i) {
            const std::string name = "item" + std::to_string(i);
            // Objects are laid out eight to a row, 0.1 apart, with the integer division giving the
            // row: i = 13 lands at (0.5, 0.1).
            TMgrRecord r = mgr::Record(kMgrObject, 0, name.c_str(), {0.1f * (i % 8), 0.1f * (i / 8), 0});
            // All 40 records name the same model, without the extension that the file written
            // above has.
            std::strcpy(r.model, "knob");
            records.push_back(r);
            // The table carries the object's own name, so item3.lua defines item3 with Init,
            // Update and End. The bodies are empty, which leaves the cost of loading and calling
            // scripts rather than of work done in them.
            File("INTERFACES\\" + name + ".lua", name + " = {}\nfunction " + name + ".Init(self) end\n"
                                                 "function " + name + ".Update(self) end\n"
                                                 "function " + name + ".End(self) end\n");
        }
        // The base name of this file is the "bench" that both benchmarks ask for.
        mgr::WriteFile("INTERFACES/bench.MGR", records);
        File("SCRIPTS\\Global.lua", "");
        gTScriptHost = new TScriptHost;
        gGameState = 1;
        menu_ = new TInterfaceMenu;
        gTInterfaceMenu = menu_;
        menu_->InitInterfaceMenu();
        ready_ = true;
    }
    ~MenuPage()
    {
        // The menu is deleted first, while the script host, the text, the effects manager and the
        // engine are still there. Each global is cleared right after its object goes, so later
        // steps of the teardown find no dangling pointer in it.
        delete menu_;
        gTInterfaceMenu = nullptr;
        delete gTScriptHost;
        gTScriptHost = nullptr;
        TextDestroy(gTText);
        gTText = nullptr;
        SFXManagerDestroy(gTSFXManager);
        gTSFXManager = nullptr;
        delete gTEngine;
        gTEngine = nullptr;
        delete gTPackFileSystem;
        gTPackFileSystem = nullptr;
        if (window_) DestroyWindow(window_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ready_ = false;
    TInterfaceMenu* menu_ = nullptr;

private:
    std::string dir_;
    HWND window_ = nullptr;
};

MenuPage& Page()
{
    static MenuPage page;
    return page;
}

void BM_MenuPageLoadAndDraw(benchmark::State& state)
{
    MenuPage& page = Page();
    if (!page.ready_) {
        state.SkipWithError("the engine did not start");
        return;
    }
    for (auto _ : state) {
        // The page is named before LoadObj, which takes no argument. Both calls are timed, as is
        // the removal of the page loaded by the previous iteration.
        page.menu_->SetObjName("bench");
        page.menu_->LoadObj();
        gTEngine->RenderInterfaceFrame();
    }
    // Read once after the loop, from the page that the last load left; with no page it reports 0.
    state.counters["entities"] = static_cast<double>(page.menu_->page ? page.menu_->page->all.count : 0);
}
BENCHMARK(BM_MenuPageLoadAndDraw)->Unit(benchmark::kMicrosecond);

void BM_BareEntityManagerLoad(benchmark::State& state)
{
    MenuPage& page = Page();
    if (!page.ready_) {
        state.SkipWithError("the engine did not start");
        return;
    }
    for (auto _ : state) {
        // A new manager per iteration means that its construction, the load, the clearing and its
        // destruction are all in the figure, and that no entity carries over to the next load.
        TEntityManager manager;
        manager.LoadObj("bench");
        benchmark::DoNotOptimize(manager.all.count);
        manager.Clear();
    }
}
BENCHMARK(BM_BareEntityManagerLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

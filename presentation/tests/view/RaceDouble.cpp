/*
 * Answers the game's race, network and interface queries from plain globals that a test fills
 * beforehand. The lookups search those maps and report a missing entry as false, null or 0.
 * Loading and unloading interface objects does nothing, while render states do reach the engine.
 * The fixture calls Clear before and after each test, so no values carry over.
 */
#include "RaceDouble.h"

#include <cstdint>

#include "rwcore.h"

namespace racedouble {
// The entity pointers are only keys here; the maps own no entity.
std::map<const TEntity*, TPodRaceView> pods;
std::map<const TEntity*, TPodEffectView> effectViews;
std::map<std::string, TEntity*> objects;
TNetRaceView net;
std::map<int32_t, std::pair<std::string, int32_t>> players;
TCamera* raceCamera = nullptr;
void Clear()
{
    pods.clear();
    effectViews.clear();
    objects.clear();
    net = TNetRaceView{};
    players.clear();
    raceCamera = nullptr;
}
}  // namespace racedouble

// For an unlisted pod the caller's view stays untouched.
bool PodGetRaceView(const TEntity* pod, TPodRaceView* view)
{
    auto found = racedouble::pods.find(pod);
    if (found == racedouble::pods.end()) return false;
    *view = found->second;
    return true;
}

// Hull fields are reset in the caller's copy, so the stored view keeps its hull for later calls.
bool PodGetEffectView(const TEntity* pod, TPodEffectView* view, bool withHull)
{
    auto found = racedouble::effectViews.find(pod);
    if (found == racedouble::effectViews.end()) return false;
    *view = found->second;
    // As the game's: the hull only when asked for.
    if (!withHull) view->hasHull = 0, view->hullZ = TPodEffectView{}.hullZ;
    return true;
}

void InterfaceMenuLoadInterfaceObj(TInterfaceMenu*, const char*) {}
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu*) {}
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu*, const char* name)
{
    auto found = racedouble::objects.find(name);
    return found == racedouble::objects.end() ? nullptr : found->second;
}

void NetGetRaceView(TNetRaceView* view) { *view = racedouble::net; }
// The text belongs to the map entry and is valid until that entry changes or Clear runs.
const char* NetGetPlayerName(int32_t number)
{
    auto found = racedouble::players.find(number);
    return found == racedouble::players.end() ? nullptr : found->second.first.c_str();
}
// An unknown player and one on team 0 give the same answer.
int32_t NetGetPlayerTeam(int32_t number)
{
    auto found = racedouble::players.find(number);
    return found == racedouble::players.end() ? 0 : found->second.second;
}
TSFX* CreateRatEffect() { return nullptr; }

TCamera* EngineGetRaceCamera() { return racedouble::raceCamera; }
TCamera* EngineGetInterfaceCamera() { return nullptr; }
// Straight to the engine, as the game's engine object does.
void EngineSetRenderState(int32_t state, uint32_t value)
{
    RwRenderStateSet(static_cast<RwRenderState>(state), reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}

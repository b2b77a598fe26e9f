// The pod behaviour: its property file, its two networks, what it perceives and
// what it selects.
#include "physics/behaviour/TComportement.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "game/core/Trace.h"

namespace {

// The fixed switches: the tactical network's, then the module network's.
constexpr int32_t kTacticalSwitches[] = {27, 28, 29, 31, 33, 34, 35, 37, 21, 22, 23};
// The order of the two lists fixes the slots of `switches`: CreateSwitches fills them in this
// order and SwitchSlot counts the same way, so both must change together.
constexpr int32_t kModuleSwitches[] = {13, 15, 17, 9, 10, 12, 18, 19, 20, 54, 56};
// The value properties the behaviour feeds, bound by id.
constexpr int32_t kBoundIds[] = {3, 5, 6, 7, 8, 9, 10, 12, 13, 15, 17, 18, 19, 20, 51, 52, 53, 54, 55, 56, 57, 59};
// The module switches that mirror the tactical value properties, in order.
constexpr int32_t kMirrored[] = {13, 15, 17, 18, 19, 20, 9, 10, 12, 54, 56};

// Where an id stands in a list, worked out when compiling (an id not listed
// does not compile): the perception sets two dozen inputs of every pod each
// frame, each straight into its slot.
template <size_t N>
constexpr size_t SlotOf(const int32_t (&ids)[N], int32_t id)
{
    for (size_t k = 0; k < N; ++k)
        if (ids[k] == id) return k;
    throw "id not listed";
}

// A switch's slot: the tactical switches first, then the module's (their ids are apart).
constexpr size_t SwitchSlot(int32_t id)
{
    for (size_t k = 0; k < std::size(kTacticalSwitches); ++k)
        if (kTacticalSwitches[k] == id) return k;
    // The eleven tactical switches take slots 0 to 10, so id 13, first of the module list, stands
    // in slot 11.
    return std::size(kTacticalSwitches) + SlotOf(kModuleSwitches, id);
}

// Toward zero, saturated to the 32-bit range; not-a-number gives 0.
int32_t Truncate(double x)
{
    if (!(x == x)) return 0;
    // The ends are tested before the cast because converting a double outside the 32-bit range is
    // undefined.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

}  // namespace

// The order matters: a network looks up the properties its conditions name while it loads.
// ReadProperties therefore comes first, making the value properties and switches of the tactical
// network and the switches of the module network.
TComportement::TComportement(void*, const char* propertyFile, const char* tacticalFile, const char* moduleFile)
{
    ReadProperties(propertyFile);
    moduleCode = 0;
    lastTacticalSelection = 0;
    tactical.Load(tacticalFile);
    BindProperties();
    moduleNetwork.Load(moduleFile);
}

TComportement::~TComportement()
{
    // The networks are members and outlive this body, so their links are still there when a
    // switch's destructor removes itself from them.
    for (TBehaviourProperty*& s : switches) {
        delete s;
        s = nullptr;
    }
    // The value properties leave their links before anything they use is freed. The shapes are
    // only pointed to by the properties, so they are deleted here on their own.
    for (TBehaviourValueProperty* p : properties) p->Detach(true);
    for (TBehaviourShape* s : shapes) delete s;
    for (TBehaviourValueProperty* p : properties) delete p;
}

bool TComportement::ReadProperties(const char* file)
{
    std::vector<TBehaviourTokens> groups;
    const bool read = file && LoadBehaviourGroups(file, &groups);
    ReadPropertyGroups(groups);
    // The switches are made also without a file, so that every step finds them.
    CreateSwitches();
    return read;
}

void TComportement::ReadPropertyGroups(const std::vector<TBehaviourTokens>& groups)
{
    // Groups are read in file order, so an interval must come before the property that names it;
    // otherwise the property is left without a shape.
    for (const TBehaviourTokens& group : groups) {
        TBehaviourTokenReader r{group};
        if (r.TakeIf("interval")) {
            const std::string* name = r.Take();
            if (!name) continue;
            std::string type, kind;
            TBehaviourTokens values;
            // The items of an interval may come in any order, and each turn takes at least one
            // token, so the loop ends.
            while (!r.AtEnd()) {
                if (r.TakeIf(":type")) {
                    if (const std::string* t = r.Take()) type = *t;
                } else if (r.TakeIf(":shape")) {
                    if (const std::string* t = r.Take()) kind = *t;
                } else if (r.TakeIf(":values")) {
                    r.TakeSection(&values);
                } else {
                    r.Take();  // not an item: skipped
                }
            }
            // Reads the k-th value without a check of its own; the size tests below run before it
            // is called.
            auto v = [&](size_t k) { return std::atoi(values[k].c_str()); };
            if (type != "int") continue;
            if (kind == "simple" && values.size() >= 2)
                shapes.push_back(new TBehaviourIntervalShape(name->c_str(), v(0), v(1)));
            else if (kind == "trapeze" && values.size() >= 4)
                shapes.push_back(new TBehaviourTrapezeShape(name->c_str(), v(0), v(1), v(2), v(3)));
        } else if (r.TakeIf("property")) {
            const std::string* id = r.Take();
            if (!id) continue;
            // Here the order is fixed: ":type" must come before ":satisfied". With the two swapped
            // the type is not found and the property is skipped.
            const std::string* type = r.TakeIf(":type") ? r.Take() : nullptr;
            const std::string* shapeName = r.TakeIf(":satisfied") ? r.Take() : nullptr;
            if (!type || *type != "int") continue;
            const TBehaviourShape* shape = nullptr;
            if (shapeName)
                for (const TBehaviourShape* s : shapes)
                    if (s->Name() == *shapeName) shape = s;
            // The property is made as a child of the tactical network, which is how conditions
            // find it by id. This object keeps it in `properties` and deletes it.
            properties.push_back(new TBehaviourValueProperty(&tactical, std::atoi(id->c_str()), shape));
        }
    }
}

// Each switch is made under the network whose conditions read it, and starts off with value and
// degree 0.
void TComportement::CreateSwitches()
{
    size_t k = 0;
    for (int32_t id : kTacticalSwitches) (switches[k++] = new TBehaviourProperty(&tactical, id))->Notify(kBehaviourSwitchOff);
    for (int32_t id : kModuleSwitches)
        (switches[k++] = new TBehaviourProperty(&moduleNetwork, id))->Notify(kBehaviourSwitchOff);
}

// Keeps a pointer for each listed id so that Perceive needs no search. An id the file lacks is
// traced and its slot left null, which SetBound skips and MirrorProperties reads as not satisfied.
void TComportement::BindProperties()
{
    static_assert(std::tuple_size_v<decltype(bound_)> == std::size(kBoundIds));
    for (size_t k = 0; k < std::size(kBoundIds); ++k) {
        bound_[k] = FindProperty(kBoundIds[k]);
        if (!bound_[k]) TraceInfo("Comportement : pas de propriete %d", kBoundIds[k]);
    }
}

// The first property with that id wins if the file gives it twice.
TBehaviourValueProperty* TComportement::FindProperty(int32_t id) const
{
    for (TBehaviourValueProperty* p : properties)
        if (p->id == id) return p;
    return nullptr;
}

TBehaviourProperty* TComportement::FindSwitch(int32_t id) const
{
    for (TBehaviourProperty* s : switches)
        if (s && s->id == id) return s;
    return nullptr;
}

template <int32_t id>
void TComportement::SetBound(int32_t value)
{
    constexpr size_t slot = SlotOf(kBoundIds, id);
    if (TBehaviourValueProperty* p = bound_[slot]) p->SetValue(value);
}

template <int32_t id>
void TComportement::Switch(bool on)
{
    // The slot is worked out when compiling, so an id in neither switch list is a build error, not
    // a lost update.
    constexpr size_t slot = SwitchSlot(id);
    SwitchAt(slot, on);
}

void TComportement::SwitchAt(size_t slot, bool on)
{
    if (TBehaviourProperty* s = switches[slot]) s->Notify(on ? kBehaviourSwitchOn : kBehaviourSwitchOff);
}

// Only sets the inputs and which tactical actions are enabled; nothing is chosen until Step. The
// value properties refresh their degree as they are set. The thresholds p0 to p5 come from the
// tactical file's parameter group.
void TComportement::Perceive(int32_t lifePercent, int32_t energyPercent, int32_t bonusDistance2,
                             int32_t bonusDistance1, int32_t gapAhead, int32_t gapBehind, float raceProgress,
                             int32_t rank, int32_t podCount, float deviation, int32_t inZoneA, int32_t inZoneB,
                             int32_t bonusDistance5or6, int32_t bonusDistanceOther, int32_t bonusDistanceSpare,
                             int32_t heldBonus5or6, int32_t heldBonusOther, int32_t heldSpare,
                             int32_t bonusDistance7, int32_t bonusDistance12, int32_t bonusDistance10,
                             int32_t bonusDistance9, int32_t heldBonus7, int32_t heldBonus12, int32_t heldBonus10,
                             int32_t heldBonus9, int32_t moduleCodeIn, uint8_t hasMalus)
{
    const TBehaviourNetwork& t = tactical;
    int32_t life = lifePercent, energy = energyPercent;

    // Late in the race a healthy pod feels less so.
    if (float(t.p0) <= raceProgress && raceProgress < float(t.p1)) {
        // Life weighs 80% and energy 20%. Each is then capped at p5 minus the progress: with p4 =
        // 0.4, p5 = 120, progress 80, energy 90 and life 30, the weight is 0.42, so energy drops
        // to 40 and life stays 30.
        const float w = float(energyPercent) * 0.01f * 0.2f + float(lifePercent) * 0.01f * 0.8f;
        if (w > t.p4) {
            const float l = float(t.p5) - raceProgress;
            if (!(float(energyPercent) < l)) energy = Truncate(l);
            if (!(float(lifePercent) < l)) life = Truncate(l);
        }
    }
    // The flag for zone B can also come from the race itself: progress between p2 and p3, rank
    // below half the pods and bonus 7 held. The half is a whole number, so with 5 pods the rank
    // must be below 2.
    const bool zoneB = inZoneB != 0 || (float(t.p2) <= raceProgress && raceProgress < float(t.p3) &&
                                        rank < podCount / 2 && heldBonus7 != 0);
    // Must come before the gaps are set below, since it clears both of them.
    if (raceProgress > 90.0f && gapBehind >= 70) gapAhead = gapBehind = 0;

    // Several ids take the same reading, each judged by its own shape from the property file.
    SetBound<18>(gapAhead);
    SetBound<54>(gapAhead);
    SetBound<20>(gapBehind);
    SetBound<56>(gapBehind);
    SetBound<13>(energy);
    SetBound<15>(energy);
    SetBound<17>(energy);
    SetBound<9>(life);
    SetBound<10>(life);
    SetBound<12>(life);
    SetBound<55>(Truncate(std::fabs(double(deviation))));
    Switch<37>(hasMalus != 0);
    SetBound<3>(bonusDistance1);
    SetBound<5>(bonusDistance2);
    SetBound<7>(bonusDistance5or6);
    SetBound<6>(bonusDistanceOther);
    SetBound<8>(bonusDistanceSpare);
    SetBound<51>(bonusDistance7);
    SetBound<52>(bonusDistance12);
    SetBound<53>(bonusDistance10);
    SetBound<59>(bonusDistance9);
    perceivedModuleCode = moduleCodeIn;
    Switch<28>(heldBonus5or6 != 0);
    Switch<27>(heldBonusOther != 0);
    Switch<29>(heldSpare != 0);
    Switch<31>(heldBonus7 != 0);
    Switch<33>(heldBonus12 != 0);
    Switch<34>(heldBonus10 != 0);
    Switch<35>(heldBonus9 != 0);

    // Zone A wins when both apply. The last branch is needed because the enabled marks last from
    // call to call: without it a restriction would outlive its zone.
    if (inZoneA)
        RestrictActions(1048576, heldBonus10);
    else if (zoneB)
        RestrictActions(65536, heldBonus7);
    else
        for (TBehaviourAction* action : tactical.actions) action->enabled = 1;
}

// With nothing held every action is enabled. With something held only the action with that id is,
// and if the network has none, they are all disabled.
void TComportement::RestrictActions(int32_t actionId, int32_t held)
{
    for (TBehaviourAction* action : tactical.actions) action->enabled = held == 0 || action->id == actionId ? 1 : 0;
}

// Gives the module network a yes or no for each mirrored value: the switch is on while the value
// satisfies its shape, and off when the property is missing.
void TComportement::MirrorProperties()
{
    // Each mirrored id's value property slot and switch slot.
    static constexpr auto kSlots = [] {
        std::array<std::pair<size_t, size_t>, std::size(kMirrored)> slots{};
        for (size_t k = 0; k < slots.size(); ++k) slots[k] = {SlotOf(kBoundIds, kMirrored[k]), SwitchSlot(kMirrored[k])};
        return slots;
    }();
    for (const auto& [bound, slot] : kSlots) {
        TBehaviourValueProperty* p = bound_[bound];
        SwitchAt(slot, p && p->IsSatisfied());
    }
}

void TComportement::Step()
{
    // The mirroring comes first so that the module network works from what Perceive has just set.
    MirrorProperties();
    moduleNetwork.UpdateNodes();
    moduleNetwork.SelectAction();
    // The current action outlasts a step in which none qualifies, so the switches below then keep
    // their state.
    if (const TBehaviourAction* a = moduleNetwork.GetCurrentAction()) {
        const int32_t id = a->id;
        // Exactly one of switches 21, 22 and 23 is on after a match. They are inputs of the
        // tactical network, so this must precede its update for the choice to count in the same
        // step. Other ids leave the switches and the code alone.
        if (id == 23 || id == 24) {
            Switch<21>(true), Switch<23>(false), Switch<22>(false), moduleCode = 24;
        } else if (id == 25 || id == 28) {
            Switch<21>(false), Switch<23>(false), Switch<22>(true), moduleCode = 25;
        } else if (id == 26 || id == 27) {
            Switch<21>(false), Switch<22>(false), Switch<23>(true), moduleCode = 26;
        }
    }
    tactical.UpdateNodes();
    tactical.SelectAction();
    if (const TBehaviourAction* a = tactical.GetCurrentAction()) lastTacticalSelection = a->id;
}

// Joins the last selected action with the first executable one: 4 and 8 give 12, 4 and 4 give 4,
// and 4 with none executable (0) gives 4. For ids that are distinct single bits the sum is the
// same as an OR. Either output may be null.
void TComportement::GetSelection(int32_t* code, int32_t* actionBits) const
{
    const int32_t e = tactical.FirstExecutableAction();
    if (code) *code = moduleCode;
    if (actionBits)
        *actionBits = lastTacticalSelection == e ? lastTacticalSelection
                                                 : int32_t(uint32_t(lastTacticalSelection) + uint32_t(e));
}

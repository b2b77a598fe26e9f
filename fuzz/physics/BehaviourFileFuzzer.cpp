// Reads every input as a property file and as a network file of one behaviour,
// then perceives and steps it: whatever the text holds, the networks keep
// their links mirrored and select only their own actions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "physics/behaviour/TComportement.h"

namespace {

// Parses the input once into token groups, loads the same groups as properties and into both
// networks of one behaviour, and then perceives and steps it three times. The selection code is
// checked after each step and the network links after the last. Failures go through abort, so the
// checks also hold in builds that disable assert.
void Check(bool condition)
{
    if (!condition) std::abort();
}

// Takes the base node type, so links and actions can both be looked up in a node's outputs.
bool Holds(const std::vector<TBehaviourNode*>& list, const TBehaviourNode* node)
{
    return std::find(list.begin(), list.end(), node) != list.end();
}

void CheckNetwork(const TBehaviourNetwork& net)
{
    for (const TBehaviourLink* link : net.links) {
        // A link has exactly one input, its target, which must be a property; the next check
        // requires that property to list the link among its outputs.
        Check(link->inputs.size() == 1 && link->inputs[0] == link->target && link->target->IsProperty());
        Check(Holds(link->target->outputs, link));
    }
    for (const TBehaviourAction* action : net.actions)
        for (const TBehaviourNode* input : action->inputs) Check(Holds(input->outputs, action));
    // No current action is allowed, but one that is set must belong to this very network.
    const TBehaviourAction* current = net.GetCurrentAction();
    Check(!current || std::find(net.actions.begin(), net.actions.end(), current) != net.actions.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy adds the terminator that raw input lacks. The reader gets a C string, so text
    // behind a zero byte is not parsed.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<TBehaviourTokens> groups = ReadBehaviourGroups(text.c_str());
    for (const TBehaviourTokens& group : groups) {
        Check(!group.empty());
        for (const std::string& token : group) Check(!token.empty() && token.size() <= kBehaviourTokenMax);
    }

    TComportement behaviour(nullptr, nullptr, nullptr, nullptr);
    behaviour.ReadPropertyGroups(groups);
    behaviour.tactical.LoadGroups(groups);
    behaviour.moduleNetwork.LoadGroups(groups);
    for (int step = 0; step < 3; ++step) {
        // v runs through 0, 40 and 80, so 100 - v gives 100, 60 and 20, and float(v) - 60 changes
        // sign between the second and third step.
        const int v = step * 40;
        behaviour.Perceive(v, 100 - v, v, v, v, 100 - v, float(step * 45), step + 1, 4, float(v) - 60, step == 1,
                           step == 2, v, v, 0, 1, step, 0, v, v, v, v, step, 1, step, 0, 25, uint8_t(step & 1));
        behaviour.Step();
        int32_t code = 0, bits = 0;
        behaviour.GetSelection(&code, &bits);
        Check(code == 0 || code == 24 || code == 25 || code == 26);
    }
    CheckNetwork(behaviour.tactical);
    CheckNetwork(behaviour.moduleNetwork);
    return 0;
}

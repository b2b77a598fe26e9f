#pragma once
// An action-selection network: at each step its links and actions update and
// it selects, among the enabled actions whose activation exceeds their own
// threshold, the one with the highest activation (the first of equals). It
// owns its actions and links; its properties belong to whoever made them.
#include <cstdint>
#include <vector>

#include "physics/behaviour/BehaviourFile.h"
#include "physics/behaviour/TBehaviourNode.h"

// Run the current action's Execute again when it is selected again.
constexpr uint32_t kBehaviourRetrigger = 2;

class TBehaviourSelector : public TBehaviourValueProperty {
public:
    TBehaviourSelector(TBehaviourNode* owner, int32_t id)
        : TBehaviourValueProperty(owner, id, nullptr, kBehaviourSelectorFlags)
    {
    }
    virtual void AddAction(TBehaviourAction* action) { actions.push_back(action); }
    virtual TBehaviourAction* GetCurrentAction() const { return current; }

    std::vector<TBehaviourAction*> actions;  // registration order
    TBehaviourAction* current = nullptr;
};

// Link kinds of FindLink.
enum class TBehaviourLinkKind { All = 0, Positive = 1, Negated = 2 };

class TBehaviourNetwork : public TBehaviourSelector {
public:
    // Loads the file at once when one is named.
    TBehaviourNetwork(TBehaviourNode* owner, int32_t id, uint32_t retrigger, const char* file);
    // Deletes the actions, then the links.
    ~TBehaviourNetwork() override;

    virtual void SelectAction();
    // Every link, then every action, updates in creation order.
    virtual void UpdateNodes();
    // Reads a network file: its actions, their preconditions, thresholds and
    // decays, and the perception parameters. A file that cannot be opened
    // leaves the network as it is.
    virtual void Load(const char* file);
    virtual void AddLink(TBehaviourLink* link);

    // The first link of the kind whose target is the node, or null.
    TBehaviourLink* FindLink(const TBehaviourNode* target, TBehaviourLinkKind kind) const;
    // The id of the first action the last update left executable; 0 when none.
    int32_t FirstExecutableAction() const;

    // What an action group of a network file declares.
    struct ActionRecord {
        int32_t id;
        TBehaviourAction* action;
        TBehaviourTokens conditions;
        TBehaviourTokens additions;
        float activate = 0;
        float decay = 0;
    };
    // Thresholds, decays and precondition links from the records; a condition
    // naming no property of the network is skipped.
    void ResolveConditions(const std::vector<ActionRecord>& records);
    // Loads from groups already read.
    void LoadGroups(const std::vector<TBehaviourTokens>& groups);

    std::vector<TBehaviourLink*> links;
    std::vector<TBehaviourLink*> positiveLinks;
    std::vector<TBehaviourLink*> negatedLinks;
    uint32_t retrigger;
    float linkWeight = 1.0f;
    float threshold = 0.0f;
    // The perception parameters, set by the file's parameter group.
    int32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    float p4 = 1.0f;
    int32_t p5 = 0;
};

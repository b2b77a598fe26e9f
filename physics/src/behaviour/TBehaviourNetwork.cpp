// The behaviour network: loading a network file, the update and the selection.
#include "physics/behaviour/TBehaviourNetwork.h"

#include <cstdlib>

// The selector base makes the network a node of its owner under this id. Without a file name it
// starts with no actions, and Load can fill it later.
TBehaviourNetwork::TBehaviourNetwork(TBehaviourNode* owner, int32_t id, uint32_t retrigger, const char* file)
    : TBehaviourSelector(owner, id), retrigger(retrigger)
{
    if (file) Load(file);
}

TBehaviourNetwork::~TBehaviourNetwork()
{
    // Each list is moved out first, so the member is already empty while its nodes are being
    // deleted. Actions go before links because an action's destructor calls RemoveLink on its
    // inputs, which are links and must still exist.
    for (TBehaviourAction* action : std::vector<TBehaviourAction*>(std::move(actions))) delete action;
    current = nullptr;
    for (TBehaviourLink* link : std::vector<TBehaviourLink*>(std::move(links))) delete link;
}

void TBehaviourNetwork::AddLink(TBehaviourLink* link) { links.push_back(link); }

TBehaviourLink* TBehaviourNetwork::FindLink(const TBehaviourNode* target, TBehaviourLinkKind kind) const
{
    const std::vector<TBehaviourLink*>& list = kind == TBehaviourLinkKind::Positive  ? positiveLinks
                                               : kind == TBehaviourLinkKind::Negated ? negatedLinks
                                                                                     : links;
    for (TBehaviourLink* link : list)
        if (link->target == target) return link;
    return nullptr;
}

int32_t TBehaviourNetwork::FirstExecutableAction() const
{
    for (const TBehaviourAction* action : actions)
        if (action->IsExecutable()) return action->id;
    return 0;
}

// Links come first: an action averages the degrees of its input links, so the other order would
// make it work from the previous update.
void TBehaviourNetwork::UpdateNodes()
{
    for (TBehaviourLink* link : links) link->Update();
    for (TBehaviourAction* action : actions) action->Update();
}

void TBehaviourNetwork::SelectAction()
{
    TBehaviourAction* best = nullptr;
    float bestActivation = 0.0f;
    // The comparison is strict, so of two equal degrees the earlier action in the list wins. A
    // degree that is not a number fails both comparisons and is passed over.
    for (TBehaviourAction* action : actions)
        if (action->degree > bestActivation && action->degree > threshold && action->IsEligible()) {
            best = action;
            bestActivation = action->degree;
        }
    // With no winner the degree, the value and the current action stay as they were, so
    // GetSelection and the module code keep relying on the last choice.
    if (!best) return;
    degree = best->degree;
    if (best != current) {
        SetValue(best->id);
        current = best;
        best->Execute();
    } else if (retrigger & kBehaviourRetrigger) {
        best->Execute();
    }
}

void TBehaviourNetwork::Load(const char* file)
{
    std::vector<TBehaviourTokens> groups;
    if (file && LoadBehaviourGroups(file, &groups)) LoadGroups(groups);
}

void TBehaviourNetwork::LoadGroups(const std::vector<TBehaviourTokens>& groups)
{
    // First pass: the actions join the network in file order; parameters.
    std::vector<ActionRecord> records;
    std::vector<TBehaviourTokenReader> sections;
    for (const TBehaviourTokens& group : groups) {
        TBehaviourTokenReader r{group};
        if (r.TakeIf("action")) {
            // Three tokens are the least: the word "action", a name and an id. The name is then
            // taken and dropped, since actions are told apart by id.
            if (group.size() < 3) continue;  // no name or no id
            r.Take();
            const int32_t id = std::atoi(r.Take()->c_str());
            records.push_back({id, new TBehaviourAction(this, id), {}, {}, 0, 0});
            // The reader is kept where it stands, just after the id, so that the second pass
            // resumes there.
            sections.push_back(r);
        } else if (r.TakeIf("parameter")) {
            // Values go by position. A short group leaves the remaining parameters as they were,
            // and a later parameter group overwrites an earlier one.
            for (int k = 0; const std::string* v = r.Take(); ++k) {
                if (k == 0) p0 = std::atoi(v->c_str());
                if (k == 1) p1 = std::atoi(v->c_str());
                if (k == 2) p2 = std::atoi(v->c_str());
                if (k == 3) p3 = std::atoi(v->c_str());
                if (k == 4) p4 = float(std::atof(v->c_str()));
                if (k == 5) p5 = std::atoi(v->c_str());
            }
        }
    }

    // Second pass: each action's sections, in their fixed order, each once.
    for (size_t k = 0; k < records.size(); ++k) {
        TBehaviourTokenReader& r = sections[k];
        ActionRecord& record = records[k];
        // A section out of order is missed: in ":decay 0.1 :activate 5" the decay is read, but
        // ":activate" has already been tried, so the activation stays 0.
        if (r.TakeIf(":condition-list")) r.TakeSection(&record.conditions);
        if (r.TakeIf(":add-list")) r.TakeSection(&record.additions);
        if (r.TakeIf(":activate"))
            if (const std::string* v = r.Take()) record.activate = float(std::atof(v->c_str()));
        if (r.TakeIf(":decay"))
            if (const std::string* v = r.Take()) record.decay = float(std::atof(v->c_str()));
    }
    ResolveConditions(records);
}

void TBehaviourNetwork::ResolveConditions(const std::vector<ActionRecord>& records)
{
    for (const ActionRecord& record : records) {
        record.action->threshold = record.activate;
        record.action->decay = record.decay;
    }
    for (const ActionRecord& record : records)
        for (const std::string& condition : record.conditions) {
            // "!12" is the negated condition on property 12: the sign is skipped before the number
            // is read.
            const bool negated = condition[0] == '!';
            TBehaviourNode* target = FindChild(std::atoi(condition.c_str() + (negated ? 1 : 0)));
            // Links are children of the network too, under id 100, so a child found by id counts
            // only if it is a property. The properties must exist before the load, as an unknown
            // id is dropped silently.
            if (!target || !target->IsProperty()) continue;
            // One link per property and sign is shared: two actions that list 12 take the same
            // link as input, while "!12" gets its own.
            TBehaviourLink* link = FindLink(target, negated ? TBehaviourLinkKind::Negated : TBehaviourLinkKind::Positive);
            if (!link)
                link = negated ? static_cast<TBehaviourLink*>(new TBehaviourNegatedCondition(this, target))
                               : new TBehaviourCondition(this, target);
            record.action->AddInput(link);
            link->weight = linkWeight;
        }
}

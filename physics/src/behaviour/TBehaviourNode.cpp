// Behaviour nodes, shapes, properties, links and actions.
#include <algorithm>
#include <cstring>
#include <limits>

#include "physics/behaviour/TBehaviourNetwork.h"

namespace {

// Removes one occurrence only; a node that is not in the list changes nothing.
void EraseFirst(std::vector<TBehaviourNode*>& list, const TBehaviourNode* node)
{
    if (auto it = std::find(list.begin(), list.end(), node); it != list.end()) list.erase(it);
}

}  // namespace

TBehaviourNode::TBehaviourNode(TBehaviourNode* owner, int32_t id, uint32_t flags) : owner(owner), id(id), flags(flags)
{
    if (owner) owner->AddChild(this);
}

// A fully detached node has already left its neighbours, so there is nothing to undo.
TBehaviourNode::~TBehaviourNode()
{
    if (!(flags & kBehaviourDetached)) DropFromNeighbours();
}

// Both lists are emptied before the neighbours are called. A neighbour listed twice is called
// twice, and each call takes one entry off its side.
void TBehaviourNode::DropFromNeighbours()
{
    // Copies: a neighbour may list this node more than once.
    const std::vector<TBehaviourNode*> in = std::move(inputs), out = std::move(outputs);
    inputs.clear();
    outputs.clear();
    for (TBehaviourNode* n : in) n->RemoveLink(this);
    for (TBehaviourNode* n : out) n->RemoveLink(this);
}

void TBehaviourNode::AddOutput(TBehaviourNode* node) { outputs.push_back(node); }

// Records the link on both sides, which is what lets either node find and clear the other when it
// goes.
void TBehaviourNode::AddInput(TBehaviourNode* node)
{
    inputs.push_back(node);
    node->AddOutput(this);
}

// With keepOwner only the links to neighbours go: the node keeps its owner and its children, and
// the detached flag stays clear. Otherwise the node also leaves its owner, orphans its children
// and is marked, so a second call does nothing.
void TBehaviourNode::Detach(bool keepOwner)
{
    if (flags & kBehaviourDetached) return;
    DropFromNeighbours();
    if (keepOwner) return;
    if (owner) EraseFirst(owner->children, this);
    for (TBehaviourNode* child : children)
        if (child->owner == this) child->owner = nullptr;
    children.clear();
    owner = nullptr;
    flags |= kBehaviourDetached;
}

// Takes off a single entry, looking in the inputs first; the outputs are tried only when the node
// is not an input.
void TBehaviourNode::RemoveLink(TBehaviourNode* node)
{
    if (auto it = std::find(inputs.begin(), inputs.end(), node); it != inputs.end())
        inputs.erase(it);
    else
        EraseFirst(outputs, node);
}

TBehaviourNode* TBehaviourNode::FindChild(int32_t wanted) const
{
    for (TBehaviourNode* child : children)
        if (child->id == wanted) return child;
    return nullptr;
}

// ---- shapes

void TBehaviourShape::GetName(char* buffer, size_t size) const
{
    if (!buffer || !size) return;
    // The text is cut to leave room for the terminator: "UNNAMED" in a buffer of 4 gives "UNN".
    const char* text = named_ ? name_.c_str() : "UNNAMED";
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

bool TBehaviourIntervalShape::IsSatisfied(float x) const { return float(a) <= x && x <= float(b); }
float TBehaviourIntervalShape::Degree(float x) const { return IsSatisfied(x) ? 1.0f : 0.0f; }

// Both ends count as satisfied even where the degree is 0. With 0, 10, 20, 30, x = 0 is satisfied
// at degree 0, x = 5 gives 0.5, x = 15 gives 1 and x = 25 gives 0.5.
bool TBehaviourTrapezeShape::IsSatisfied(float x) const { return float(a) <= x && x <= float(d); }
float TBehaviourTrapezeShape::Degree(float x) const
{
    // The plateau is tested first, so a vertical side (a equal to b) gives 1 at its edge, and the
    // divisions below run only when their side has a width.
    if (float(b) <= x && x <= float(c)) return 1.0f;
    if (float(a) < x && x < float(b)) return (x - float(a)) / float(b - a);
    if (float(c) < x && x < float(d)) return 1 - (x - float(c)) / float(d - c);
    return 0.0f;
}

// ---- properties

bool TBehaviourValueProperty::IsSatisfied() { return shape && shape->IsSatisfied(float(value)); }

void TBehaviourValueProperty::Update()
{
    // Without a shape the degree stays as it was, and IsSatisfied answers false.
    if (shape) degree = shape->Degree(float(value));
}

void TBehaviourValueProperty::SetValue(int32_t v)
{
    value = v;
    Update();
}

// Sets the value and the degree together, with no shape involved; other messages are ignored.
void TBehaviourProperty::Notify(int32_t message)
{
    if (message == kBehaviourSwitchOn) {
        value = 1;
        degree = 1.0f;
    } else if (message == kBehaviourSwitchOff) {
        value = 0;
        degree = 0.0f;
    }
}

// ---- links

TBehaviourLink::TBehaviourLink(TBehaviourNetwork* network, TBehaviourNode* target)
    : TBehaviourNode(network, 100), target(target)
{
    // Hands the link to the network, whose destructor deletes it. AddInput then makes the target
    // feed the link.
    network->AddLink(this);
    AddInput(target);
}

TBehaviourCondition::TBehaviourCondition(TBehaviourNetwork* network, TBehaviourNode* target)
    : TBehaviourLink(network, target)
{
    network->positiveLinks.push_back(this);
}

TBehaviourNegatedCondition::TBehaviourNegatedCondition(TBehaviourNetwork* network, TBehaviourNode* target)
    : TBehaviourLink(network, target)
{
    network->negatedLinks.push_back(this);
}

// ---- actions

TBehaviourActionBase::TBehaviourActionBase(TBehaviourNetwork* network, int32_t id)
    : TBehaviourNode(nullptr, id, 0), network(network)
{
}

void TBehaviourAction::Update()
{
    float sum = 0;
    for (const TBehaviourNode* input : inputs) sum += input->degree;
    // An action without inputs gets a degree that is not a number. It stays so at later updates,
    // and SelectAction passes over it.
    const float mean = inputs.empty() ? std::numeric_limits<float>::quiet_NaN() : sum / float(inputs.size());
    // The old degree fades by the decay and the mean of the inputs is added. From 0.5 with decay
    // 0.2 and inputs 1 and 0: 0.5 - 0.1 + 0.5 = 0.9.
    degree = degree - degree * decay + mean;
    executable = 1;
    for (TBehaviourNode* input : inputs)
        if (!input->IsSatisfied()) {
            executable = 0;
            break;
        }
}

// The base gives the node no owner, so the network learns of the action through AddAction.
TBehaviourAction::TBehaviourAction(TBehaviourNetwork* network, int32_t id) : TBehaviourActionBase(network, id)
{
    network->AddAction(this);
}

#pragma once
// The elements of a behaviour network: nodes linked both ways through input and
// output lists (properties, precondition links, actions), and the value shapes
// that judge whole-number properties. Lists never own the nodes they hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBehaviourNetwork;

// Node flags: set at construction; only kBehaviourDetached has an effect.
constexpr uint32_t kBehaviourPlainFlags = 16;
constexpr uint32_t kBehaviourSelectorFlags = 20;
constexpr uint32_t kBehaviourDetached = 64;

// Messages a switch property understands.
constexpr int32_t kBehaviourSwitchOn = 8;
constexpr int32_t kBehaviourSwitchOff = 9;

class TBehaviourNode {
public:
    TBehaviourNode(TBehaviourNode* owner, int32_t id, uint32_t flags = kBehaviourPlainFlags);
    TBehaviourNode(const TBehaviourNode&) = delete;
    TBehaviourNode& operator=(const TBehaviourNode&) = delete;
    // Unless detached, every input and output drops this node.
    virtual ~TBehaviourNode();
    virtual void Execute() {}
    virtual bool IsSatisfied() { return true; }
    virtual void Update() {}
    virtual void AddOutput(TBehaviourNode* node);
    // Appends the node to the inputs and this node to the node's outputs.
    virtual void AddInput(TBehaviourNode* node);
    // Unless detached: every input and output drops this node; without
    // `keepOwner` the owner and every child drop it too and it is detached.
    virtual void Detach(bool keepOwner);
    // Removes the first occurrence from the inputs, else from the outputs.
    virtual void RemoveLink(TBehaviourNode* node);
    // True for the nodes a precondition may name.
    virtual bool IsProperty() const { return false; }

    void AddChild(TBehaviourNode* node) { children.push_back(node); }
    // The first child in creation order with the id, or null.
    TBehaviourNode* FindChild(int32_t id) const;

    TBehaviourNode* owner;
    std::vector<TBehaviourNode*> inputs;
    std::vector<TBehaviourNode*> outputs;
    int32_t value = 0;
    int32_t id;
    float degree = 0;
    uint32_t flags;
    std::vector<TBehaviourNode*> children;

private:
    void DropFromNeighbours();
};

// ---- value shapes
class TBehaviourShape {
public:
    explicit TBehaviourShape(const char* name) : name_(name ? name : ""), named_(name != nullptr) {}
    virtual ~TBehaviourShape() = default;
    // Copies the name, or "UNNAMED", into the buffer (cut to fit).
    virtual void GetName(char* buffer, size_t size) const;
    virtual bool IsSatisfied(float x) const = 0;
    virtual float Degree(float x) const = 0;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    bool named_;
};

// Satisfied, with degree 1, from a to b inclusive.
class TBehaviourIntervalShape : public TBehaviourShape {
public:
    TBehaviourIntervalShape(const char* name, int32_t a, int32_t b) : TBehaviourShape(name), a(a), b(b) {}
    bool IsSatisfied(float x) const override;
    float Degree(float x) const override;
    int32_t a, b;
};

// Satisfied from a to d; degree rises from a to b, is 1 from b to c, falls to d.
class TBehaviourTrapezeShape : public TBehaviourShape {
public:
    TBehaviourTrapezeShape(const char* name, int32_t a, int32_t b, int32_t c, int32_t d)
        : TBehaviourShape(name), a(a), b(b), c(c), d(d)
    {
    }
    bool IsSatisfied(float x) const override;
    float Degree(float x) const override;
    int32_t a, b, c, d;
};

// ---- properties
// A whole number judged by its shape; without a shape never satisfied and its
// degree stays as it is.
class TBehaviourValueProperty : public TBehaviourNode {
public:
    TBehaviourValueProperty(TBehaviourNode* owner, int32_t id, const TBehaviourShape* shape,
                            uint32_t flags = kBehaviourPlainFlags)
        : TBehaviourNode(owner, id, flags), shape(shape)
    {
    }
    bool IsSatisfied() override;
    void Update() override;  // the degree from the shape
    bool IsProperty() const override { return true; }
    // Stores the value, then updates the degree.
    virtual void SetValue(int32_t v);

    const TBehaviourShape* shape;
};

// A switch: on or off.
class TBehaviourProperty : public TBehaviourNode {
public:
    TBehaviourProperty(TBehaviourNode* owner, int32_t id) : TBehaviourNode(owner, id) {}
    bool IsSatisfied() override { return value != 0; }
    bool IsProperty() const override { return true; }
    // kBehaviourSwitchOn: value 1, degree 1; kBehaviourSwitchOff: 0 and 0; others: nothing.
    void Notify(int32_t message);
};

// ---- precondition links: a child of the network, id 100, reading its target
class TBehaviourLink : public TBehaviourNode {
public:
    TBehaviourLink(TBehaviourNetwork* network, TBehaviourNode* target);
    TBehaviourNode* target;
    float weight = 1.0f;
};

class TBehaviourCondition : public TBehaviourLink {
public:
    TBehaviourCondition(TBehaviourNetwork* network, TBehaviourNode* target);
    bool IsSatisfied() override { return target->IsSatisfied(); }
    void Update() override { degree = target->degree * weight; }
};

class TBehaviourNegatedCondition : public TBehaviourLink {
public:
    TBehaviourNegatedCondition(TBehaviourNetwork* network, TBehaviourNode* target);
    bool IsSatisfied() override { return !target->IsSatisfied(); }
    void Update() override { degree = (1 - target->degree) * weight; }
};

// ---- actions: registered with the network, not its children
class TBehaviourActionBase : public TBehaviourNode {
public:
    TBehaviourActionBase(TBehaviourNetwork* network, int32_t id);
    TBehaviourNetwork* network;
};

class TBehaviourAction : public TBehaviourActionBase {
public:
    // Registers with the network's actions.
    TBehaviourAction(TBehaviourNetwork* network, int32_t id);
    // The activation (degree) decays, then gains the mean degree of the
    // preconditions; executable while every precondition holds. Without a
    // precondition the activation is not a number: never selected, yet
    // executable.
    void Update() override;
    bool IsEligible() const { return enabled == 1 && degree > threshold; }
    bool IsExecutable() const { return executable != 0; }

    uint8_t enabled = 1;
    uint8_t executable = 0;
    float threshold = 0;
    float decay = 0;
};

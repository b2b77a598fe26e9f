#pragma once
// Track events: named objects through which scripts give parts of a track
// special physical behaviour. The scripts create them, keep them in a registry
// keyed by the NameKey of their first name, start, stop and reinitialise them
// by name without knowing their kind, and delete them.
#include <cstdint>

struct TKeyList;

enum TEventKind : uint32_t {
    kEventRotativeObject = 0,
    kEventForceField = 1,
    kEventJump = 2,
    kEventAlternateCollision = 3,
    kEventTranslation = 4,
    kEventFallingObjects = 5,
    kEventPichnette = 6,
    kEventJumper = 7,
};

class TEntity;

class TEventObject {
public:
    TEventObject(const TEventObject&) = delete;
    TEventObject& operator=(const TEventObject&) = delete;
    // Each kind releases what it built.
    virtual ~TEventObject() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void ReInit() = 0;
    // An entity about to be deleted: the kind drops its records of it and
    // every trigger it keeps that is the entity, and frees the kit objects
    // built on its body.
    virtual void ForgetEntity(TEntity* entity) = 0;

    // Held by an operation while it calls out to scripts (notifications,
    // entities created): a script that deletes the event meanwhile makes it
    // release what it holds at once, and the object goes when the last hold
    // ends. An operation stops its work once `doomed` is set.
    class Hold {
    public:
        explicit Hold(TEventObject* event) : event_(event) { ++event_->holds_; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TEventObject* event_;
    };
    bool doomed() const { return doomed_; }

    // The name, cut to 255 characters. The registry keeps the key it was
    // created under.
    void Rename(const char* newName);

    char name[256] = {};
    uint32_t kind;
    // Set and cleared by the kinds that keep no flag of their own.
    uint32_t active = 0;

protected:
    TEventObject(const char* name, uint32_t kind);
    // Lets go of every entity and record and of the kit objects built for
    // them, leaving the lists empty; the destructor's work, done early for
    // an event deleted while it is held. Safe to run twice.
    virtual void Release() = 0;

private:
    friend void DestroyEvent(TEventObject* event);
    uint32_t holds_ = 0;
    bool doomed_ = false;
};

// Clears the event field of every entity that points at the event, then
// destroys it (the script layer's DeleteEvent).
void DestroyEvent(TEventObject* event);
// At race teardown, before the entities and the environment go: destroys every
// event of the registry (whose values are events) and empties it.
void DestroyEvents(TKeyList* registry);

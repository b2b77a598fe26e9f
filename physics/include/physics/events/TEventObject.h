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

class TEventObject {
public:
    TEventObject(const TEventObject&) = delete;
    TEventObject& operator=(const TEventObject&) = delete;
    // Each kind releases what it built.
    virtual ~TEventObject() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void ReInit() = 0;

    // The name, cut to 255 characters. The registry keeps the key it was
    // created under.
    void Rename(const char* newName);

    char name[256] = {};
    uint32_t kind;
    // Set and cleared by the kinds that keep no flag of their own.
    uint32_t active = 0;

protected:
    TEventObject(const char* name, uint32_t kind);
};

// Clears the event field of every entity that points at the event, then
// destroys it (the script layer's DeleteEvent).
void DestroyEvent(TEventObject* event);
// At race teardown, before the entities and the environment go: destroys every
// event of the registry (whose values are events) and empties it.
void DestroyEvents(TKeyList* registry);

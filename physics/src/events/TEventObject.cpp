/*
 * Holds the name and the lifetime of events: destroying one first detaches it from the entities
 * that point to it, and the deletion waits while a Hold counts it.
 */
#include "physics/events/TEventObject.h"

#include "CopyText.h"
#include "EntityWalk.h"
#include "game/calls/Physics.h"
#include "game/core/TKeyList.h"

TEventObject::TEventObject(const char* n, uint32_t k) : kind(k) { CopyText(name, n); }

void TEventObject::Rename(const char* newName) { CopyText(name, newName); }

const char* EventObjectGetName(const TEventObject* event) { return event ? event->name : nullptr; }

TEventObject::Hold::~Hold()
{
    if (--event_->holds_ == 0 && event_->doomed_) delete event_;
}

void DestroyEvent(TEventObject* event)
{
    if (!event || event->doomed_) return;
    ForEachEntity(TEntityList::All, [event](TEntity* e) {
        if (EntityGetEvent(e) == event) EntitySetEvent(e, nullptr);
    });
    if (event->holds_) {
        // The event is emptied now and deleted by its last Hold; the flag makes a further
        // DestroyEvent return at once.
        event->doomed_ = true;
        event->Release();
        return;
    }
    delete event;
}

void DestroyEvents(TKeyList* registry)
{
    if (!registry) return;
    // Each event leaves the registry before it goes, so that what its
    // destruction deletes is not announced to it.
    while (TKeyListNode* n = registry->head) {
        auto* event = static_cast<TEventObject*>(n->value);
        registry->Remove(n->key);
        DestroyEvent(event);
    }
}

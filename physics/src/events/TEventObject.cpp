#include "physics/events/TEventObject.h"

#include "CopyText.h"
#include "EntityWalk.h"
#include "game/calls/Physics.h"
#include "game/core/TKeyList.h"

TEventObject::TEventObject(const char* n, uint32_t k) : kind(k) { CopyText(name, n); }

void TEventObject::Rename(const char* newName) { CopyText(name, newName); }

const char* EventObjectGetName(const TEventObject* event) { return event ? event->name : nullptr; }

void DestroyEvent(TEventObject* event)
{
    if (!event) return;
    ForEachEntity(TEntityList::All, [event](TEntity* e) {
        if (EntityGetEvent(e) == event) EntitySetEvent(e, nullptr);
    });
    delete event;
}

void DestroyEvents(TKeyList* registry)
{
    if (!registry) return;
    for (TKeyListNode* n = registry->head; n; n = n->next) DestroyEvent(static_cast<TEventObject*>(n->value));
    registry->Clear();
}

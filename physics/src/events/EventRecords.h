#pragma once
// What the track events share about their records of entities.
#include "game/core/TPtrList.h"

class TEntity;

// Frees (with `free`) and unlinks every record of the list that is the
// entity's: the events' part of forgetting an entity about to be deleted.
template <class Record, class Free>
void DropRecordsOf(TPtrList& list, const TEntity* entity, Free free)
{
    for (TPtrListNode* n = list.head; n;) {
        auto* r = static_cast<Record*>(n->value);
        if (r->entity != entity) {
            n = n->next;
            continue;
        }
        free(r);
        n = list.Remove(n);
    }
}

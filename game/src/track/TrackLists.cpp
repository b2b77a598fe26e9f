/*
 * Adds entries to the checkpoint and player lists, refusing a key already present, and drops
 * entries by trigger or by player flags.
 */
#include "game/track/TrackLists.h"

TCheckpointNode* TCheckpointList::Append(uint16_t number, TEntity* trigger)
{
    if (FindKey(number)) return nullptr;
    TCheckpointNode* node = LinkNew();
    if (!node) return nullptr;
    node->key = number;
    node->trigger = trigger;
    return node;
}

void TCheckpointList::RemoveTrigger(const TEntity* trigger)
{
    // Unlink gives back the node to go on with, so the walk survives removals.
    for (TCheckpointNode* node = head; node;) node = node->trigger == trigger ? Unlink(node) : node->next;
}

TPlayerDefNode* AddPlayerDef(TPlayerDefList* list, uint32_t keyLow, uint32_t keyHigh, TPlayerDef definition)
{
    // High half 1 and low half 2 make 0x100000002.
    const uint64_t key = static_cast<uint64_t>(keyHigh) << 32 | keyLow;
    if (!list || list->FindKey(key)) return nullptr;
    TPlayerDefNode* node = list->LinkNew();
    if (!node) return nullptr;
    node->key = key;
    node->def = definition;
    return node;
}

void TPlayerDefList::KeepLocalPlayers()
{
    for (TPlayerDefNode* node = head; node;)
        node = node->def.controlFlags & (kPlayerDefFirstPlayer | kPlayerDefSecondPlayer) ? node->next : Unlink(node);
}

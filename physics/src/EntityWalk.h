#pragma once
// Walks an entity list of the race with any callable.
#include "physics/calls/GameCore.h"

template <class F>
void ForEachEntity(TEntityList list, F f)
{
    ForEachEntityIn(
        list, [](TEntity* e, void* data) { (*static_cast<F*>(data))(e); }, &f);
}

template <class F>
void ForEachShownMissileDo(F f)
{
    ForEachShownMissile([](TEntity* e, void* data) { (*static_cast<F*>(data))(e); }, &f);
}

#pragma once
// A placed object: a track object (type 0) or an interface object (type 3).
#include "game/entity/TEntity.h"

class TEntityObjet : public TEntity {
public:
    TEntityObjet(uint8_t type, const char* name, const char* modelFile, const char* scriptName, uint16_t flags)
        : TEntity(type, name, modelFile, scriptName, flags)
    {
    }

    // Fills the bounding sphere (allocated on first need) from the clump, in
    // world space: true when it was computed.
    bool ComputeBoundingSphere();
};

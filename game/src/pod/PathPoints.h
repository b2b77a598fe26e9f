#pragma once
// A path node's place as the pods, the missiles and the race start read it.
#include <cmath>

#include "game/calls/Pilot.h"

inline RwVector3 NodePosition(const TIaPathNode* node)
{
    return {node->point.position[0], node->point.position[1], node->point.position[2]};
}

inline RwVector3 NodeUp(const TIaPathNode* node) { return {node->point.up[0], node->point.up[1], node->point.up[2]}; }

// The path's direction at the node: a unit vector towards its first successor,
// zero at the end of a path.
inline RwVector3 NodeDirection(const TIaPathNode* node)
{
    if (!node->next.head) return {0, 0, 0};
    const RwVector3 from = NodePosition(node);
    const RwVector3 to = NodePosition(static_cast<const TIaPathNode*>(node->next.head->value));
    const RwVector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length <= 0) return {0, 0, 0};
    return {d.x / length, d.y / length, d.z / length};
}

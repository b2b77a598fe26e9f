#pragma once
// A closed oval for driving tests and benchmarks: two straights along z joined
// by half circles, as road parts in a collision file, and its centre line as
// path nodes with reference speeds. The lap starts at (radius, 0, 0) heading
// +z; world y is up, the road's top at y = 0.
#include <cmath>
#include <cstdint>
#include <vector>

#include "colwriter/ColWriter.h"
#include "game/calls/Pilot.h"
#include "rwcore.h"

namespace phytest {

struct OvalTrack {
    float radius = 40;
    float straight = 80;
    float halfWidth = 10;
    float nodeSpacing = 5;
    float nodeHeight = 1.5f;  // where a hovering pod's frame rides
    uint16_t straightSpeed = 55;
    uint16_t curveSpeed = 45;

    float Length() const { return 2 * straight + 2 * float(M_PI) * radius; }
    bool OnCurve(float s) const
    {
        s = Wrap(s);
        const float half = straight / 2, arc = float(M_PI) * radius;
        return (s >= half && s < half + arc) || (s >= half + arc + straight && s < half + 2 * arc + straight);
    }

    // The centre line's point and heading at distance s along the lap.
    void At(float s, physkit::Vec3* p, physkit::Vec3* dir) const
    {
        s = Wrap(s);
        const float half = straight / 2, arc = float(M_PI) * radius;
        if (s < half) {
            *p = {radius, 0, s}, *dir = {0, 0, 1};
        } else if (s < half + arc) {
            Turn((s - half) / radius, half, p, dir);
        } else if (s < half + arc + straight) {
            *p = {-radius, 0, half - (s - half - arc)}, *dir = {0, 0, -1};
        } else if (s < half + 2 * arc + straight) {
            Turn(float(M_PI) + (s - half - arc - straight) / radius, -half, p, dir);
        } else {
            *p = {radius, 0, -half + (s - half - 2 * arc - straight)}, *dir = {0, 0, 1};
        }
    }
    // The road's left across the heading (up x heading).
    static physkit::Vec3 Across(physkit::Vec3 dir) { return {dir.z, 0, -dir.x}; }

    // The road: slabs of 12 triangles, two units thick, their tops at y = 0,
    // meeting edge to edge on the curves; one a node spacing long unless the
    // number of pieces is given.
    col::Part Road(int pieces = 0) const
    {
        col::Part road;
        road.name = "road";
        road.kind = 0xFFFFFFFFu;  // the flat road
        if (pieces <= 0) pieces = int(std::lround(Length() / nodeSpacing));
        const float step = Length() / float(pieces);
        for (int k = 0; k < pieces; ++k) {
            col::Ledge slab = col::Box({}, {1, 1, 1});
            for (int i = 0; i < 8; ++i) {
                physkit::Vec3 p, dir;
                At(step * float(k + (i & 4 ? 1 : 0)), &p, &dir);
                const physkit::Vec3 side = Across(dir) * (i & 1 ? halfWidth : -halfWidth);
                slab.points[size_t(i)] = p + side + physkit::Vec3{0, i & 2 ? 0.0f : -2.0f, 0};
            }
            road.ledges.push_back(std::move(slab));
        }
        return road;
    }

    // A level pose facing along the lap at distance s, `lateral` to the left
    // and `height` above the road (pods face their -y axis, their z is up).
    RwMatrix PodPose(float s, float lateral, float height) const
    {
        physkit::Vec3 p, dir;
        At(s, &p, &dir);
        const physkit::Vec3 left = Across(dir), at = p + left * lateral;
        RwMatrix m{};
        m.right = {left.x, left.y, left.z};
        m.up = {-dir.x, -dir.y, -dir.z};
        m.at = {0, 1, 0};
        m.pos = {at.x, height, at.z};
        m.flags = rwMATRIXTYPEORTHOGONAL;
        return m;
    }
    // The distance a pod starting at s drives before its first lap counts: the
    // lap counts at the start line once the three checkpoints, at a quarter, a
    // half and three quarters of the lap, are passed in order.
    float FirstLapDistance(float s) const
    {
        s = Wrap(s);
        return s < Length() / 4 ? Length() - s : 2 * Length() - s;
    }

    // The four segments: the east and west straights, the north and south curves.
    struct SegmentBox {
        const char* name;
        RwVector3 min, max;
    };
    std::vector<SegmentBox> Segments() const
    {
        const float r = radius, h = straight / 2, m = halfWidth + 5;
        return {{"east", {r - m, -10, -h}, {r + m, 10, h}},
                {"north", {-r - m, -10, h}, {r + m, 10, h + r + m}},
                {"west", {-r - m, -10, -h}, {-r + m, 10, h}},
                {"south", {-r - m, -10, -h - r - m}, {r + m, 10, -h}}};
    }

    // The centre line's nodes 1, 2, ... a node spacing apart, the last linked
    // back to the first, with the straights' or the curves' speed.
    void BuildGraph(TIaPathGraph* graph) const
    {
        const int count = int(std::lround(Length() / nodeSpacing));
        const float step = Length() / float(count);
        for (int k = 0; k < count; ++k) {
            physkit::Vec3 p, dir;
            At(step * float(k), &p, &dir);
            const TIaPathPoint point{{p.x, nodeHeight, p.z},
                                     {0, 1, 0},
                                     OnCurve(step * float(k)) ? curveSpeed : straightSpeed,
                                     nullptr,
                                     -1};
            if (k == 0)
                graph->AddFirstNode(1, point);
            else
                graph->AddNodeAfter(uint32_t(k + 1), point, uint32_t(k));
        }
        TIaPathNode* last = graph->lastAdded;
        last->next.Append(graph->first);
        graph->first->previous.Append(last);
    }

    // Seconds a lap takes at the reference speeds of the graph's nodes.
    static float ReferenceLapTime(const TIaPathGraph& graph)
    {
        float t = 0;
        for (const TIaPathIndexEntry* e = graph.index.head; e; e = e->next) {
            const TIaPathNode* n = e->node;
            const auto* next = static_cast<const TIaPathNode*>(n->next.head->value);
            const float dx = next->point.position[0] - n->point.position[0],
                        dz = next->point.position[2] - n->point.position[2];
            t += std::sqrt(dx * dx + dz * dz) / (float(n->point.speed) / 3.6f);
        }
        return t;
    }

private:
    float Wrap(float s) const
    {
        s = std::fmod(s, Length());
        return s < 0 ? s + Length() : s;
    }
    void Turn(float angle, float centreZ, physkit::Vec3* p, physkit::Vec3* dir) const
    {
        *p = {radius * std::cos(angle), 0, centreZ + radius * std::sin(angle)};
        *dir = {-std::sin(angle), 0, std::cos(angle)};
    }
};

}  // namespace phytest

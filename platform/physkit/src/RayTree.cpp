// The rays' tree: Bullet's two-way tree regrouped four children a node, and
// the rays' walk through it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Internal.h"

namespace physkit {

namespace {

// Bullet's build splits no node more unevenly than one to two, so a tree of
// 2^31 leaves is at most 54 two-way levels deep; a four-way level is at least
// one of them, and a walk keeps at most three places a level waiting.
constexpr int kMaxDepth = 64;

// Four lanes: a node's four children side by side.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint16_t __attribute__((vector_size(8)));

template <class V, class T>
V Load(const T* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float Surface(const btQuantizedBvhNode& n)
{
    const float x = float(n.m_quantizedAabbMax[0] - n.m_quantizedAabbMin[0]);
    const float y = float(n.m_quantizedAabbMax[1] - n.m_quantizedAabbMin[1]);
    const float z = float(n.m_quantizedAabbMax[2] - n.m_quantizedAabbMin[2]);
    return x * y + y * z + z * x;
}

}  // namespace

void RayTree::Widen()
{
    nodes_.clear();
    if (m_curNodeIndex > 0) {
        nodes_.reserve(size_t(m_curNodeIndex / 2 + 1));  // at most one a two-way node
        AddNode(0);
    }
    m_quantizedContiguousNodes.clear();
    m_quantizedLeafNodes.clear();
    m_SubtreeHeaders.clear();
}

// A node for the built node at `built` (stored depth first: its left child
// follows it, its right child follows the left one's subtree): its children,
// or for the larger of them theirs in their place, up to four, in the built
// tree's order. Nodes are stored depth first too.
int RayTree::AddNode(int built)
{
    const auto& nodes = m_quantizedContiguousNodes;
    auto split = [&](int i, int* left, int* right) {
        *left = i + 1;
        *right = *left + (nodes[*left].isLeafNode() ? 1 : nodes[*left].getEscapeIndex());
    };
    int children[4] = {built};
    int count = 1;
    if (!nodes[built].isLeafNode()) split(built, &children[0], &children[1]), count = 2;
    while (count < 4) {
        int widest = -1;
        for (int k = 0; k < count; ++k)
            if (!nodes[children[k]].isLeafNode() && (widest < 0 || Surface(nodes[children[k]]) > Surface(nodes[children[widest]])))
                widest = k;
        if (widest < 0) break;
        std::copy_backward(children + widest + 1, children + count, children + count + 1);
        split(children[widest], &children[widest], &children[widest + 1]);
        ++count;
    }

    const int index = int(nodes_.size());
    nodes_.emplace_back();
    for (int k = 0; k < 4; ++k) {
        Node& node = nodes_[size_t(index)];
        node.child[k] = kNone;
        for (int a = 0; a < 3; ++a) node.lo[a][k] = node.hi[a][k] = 0;
        if (k >= count) continue;
        const btQuantizedBvhNode& n = nodes[children[k]];
        for (int a = 0; a < 3; ++a) {
            node.lo[a][k] = n.m_quantizedAabbMin[a];
            node.hi[a][k] = n.m_quantizedAabbMax[a];
        }
        const int32_t child = n.isLeafNode() ? ~int32_t(n.getTriangleIndex()) : AddNode(children[k]);
        nodes_[size_t(index)].child[k] = child;
    }
    return index;
}

void RayTree::WalkRay(btNodeOverlapCallback& callback, Vec3 o, Vec3 d, float length) const
{
    if (nodes_.empty()) return;  // no leaves, and no units to quantize in
    const btVector3 from = ToBt(o), to = ToBt(o + d * length);
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    unsigned short boxMin[3], boxMax[3];
    quantizeWithClamp(boxMin, lo, 0);
    quantizeWithClamp(boxMax, hi, 1);
    // The ray in quantized units, t still in metres. Along an axis it crosses
    // by less than a unit, the boxes' overlap alone decides.
    float origin[3], inverse[3];
    bool slab[3];
    for (int a = 0; a < 3; ++a) {
        origin[a] = (from[a] - m_bvhAabbMin[a]) * m_bvhQuantization[a];
        const float step = ToBt(d)[a] * m_bvhQuantization[a];
        slab[a] = std::fabs(step) * length >= 1;
        inverse[a] = slab[a] ? 1 / step : 0;
    }

    // The places still to visit, the next on top: nodes, and leaves (~triangle).
    int32_t waiting[3 * kMaxDepth + 4];
    int top = 0;
    waiting[top++] = 0;
    while (top > 0) {
        const int32_t at = waiting[--top];
        if (at < 0) {
            callback.processNode(0, ~at);
            continue;
        }
        const Node& node = nodes_[size_t(at)];
        // The four boxes side by side: the same test as for one box, lane by lane.
        I4 crossed = Load<I4>(node.child) != kNone;
        F4 enter = F4{} + 0.0f, leave = F4{} + length;
        for (int a = 0; a < 3; ++a) {
            const U4 lo16 = Load<U4>(node.lo[a]), hi16 = Load<U4>(node.hi[a]);
            crossed &= (__builtin_convertvector(lo16, I4) <= boxMax[a]) & (__builtin_convertvector(hi16, I4) >= boxMin[a]);
            if (!slab[a]) continue;
            const F4 t0 = (__builtin_convertvector(lo16, F4) - origin[a]) * inverse[a];
            const F4 t1 = (__builtin_convertvector(hi16, F4) - origin[a]) * inverse[a];
            const F4 near = t1 < t0 ? t1 : t0, far = t1 < t0 ? t0 : t1;
            enter = enter < near ? near : enter;
            leave = far < leave ? far : leave;
        }
        crossed &= enter <= leave;
        for (int k = 3; k >= 0; --k) {
            if (!crossed[k]) continue;
            const int32_t child = node.child[k];
            if (child >= 0) __builtin_prefetch(&nodes_[size_t(child)]);
            waiting[top++] = child;
        }
    }
}

}  // namespace physkit

// The rays' tree: built two ways by the pieces' surfaces, regrouped four
// children a node, and the rays' walk through it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Internal.h"

namespace physkit {

namespace {

// The build splits by the pieces' surfaces this many levels deep, below that
// in halves: the tree is at most 32 + 31 levels deep, and a walk keeps at
// most three places a level waiting.
constexpr int kSurfaceLevels = 32;
constexpr int kMaxDepth = 64;
constexpr int kBins = 16;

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

// A box in quantized units, and what it covers in metres.
struct Box {
    int lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    void Add(const btQuantizedBvhNode& n)
    {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], int(n.m_quantizedAabbMin[a]));
            hi[a] = std::max(hi[a], int(n.m_quantizedAabbMax[a]));
        }
    }
    void Add(const Box& b)
    {
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], b.lo[a]), hi[a] = std::max(hi[a], b.hi[a]);
    }
    // Half the surface, each side in metres (`metre` units to a metre).
    float Surface(const btVector3& metre) const
    {
        float e[3];
        for (int a = 0; a < 3; ++a) e[a] = float(hi[a] - lo[a]) / metre[a];
        return e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
    }
};

int Centre(const btQuantizedBvhNode& n, int axis) { return int(n.m_quantizedAabbMin[axis]) + n.m_quantizedAabbMax[axis]; }

}  // namespace

void RayTree::Build(const Boxes& boxes, const std::vector<int>& triangles, const btVector3& lo, const btVector3& hi)
{
    nodes_.clear();
    if (boxes.empty()) return;
    setQuantizationValues(lo, hi);
    std::vector<btQuantizedBvhNode> leaves(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        quantizeWithClamp(leaves[i].m_quantizedAabbMin, boxes[i].first, 0);
        quantizeWithClamp(leaves[i].m_quantizedAabbMax, boxes[i].second, 1);
        leaves[i].m_escapeIndexOrTriangleIndex = triangles[i];
    }
    // Built two ways first, depth first as Bullet stores its trees, then regrouped.
    m_quantizedContiguousNodes.resize(2 * int(leaves.size()) - 1);
    m_curNodeIndex = 0;
    Split(leaves.data(), int(leaves.size()), 0);
    nodes_.reserve(leaves.size());  // at most one a two-way node
    AddNode(0);
    m_quantizedContiguousNodes.clear();
}

// The node over `count` leaves, and below it its two halves: split where the
// walks through them cost least by their surfaces (the halves' surfaces times
// their leaves, over 16 bins of the leaves' centres on each axis); deeper than
// kSurfaceLevels, or where no bin parts the leaves, at the middle leaf along
// the centres' widest spread.
void RayTree::Split(btQuantizedBvhNode* leaves, int count, int depth)
{
    const int index = m_curNodeIndex++;
    if (count == 1) {
        m_quantizedContiguousNodes[index] = leaves[0];
        return;
    }
    Box box;
    int low[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (int i = 0; i < count; ++i) {
        box.Add(leaves[i]);
        for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], Centre(leaves[i], a)), high[a] = std::max(high[a], Centre(leaves[i], a));
    }
    float scale[3];  // bins a unit of centre
    for (int a = 0; a < 3; ++a) scale[a] = float(kBins) / float(high[a] - low[a] + 1);
    auto bin = [&](const btQuantizedBvhNode& n, int a) {
        return std::min(int(float(Centre(n, a) - low[a]) * scale[a]), kBins - 1);
    };
    int axis = -1, last = 0;  // the split: the bins up to `last` go left
    if (depth < kSurfaceLevels) {
        Box bins[3][kBins];
        int counts[3][kBins] = {};
        for (int i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a) {
                const int b = bin(leaves[i], a);
                bins[a][b].Add(leaves[i]);
                ++counts[a][b];
            }
        float best = INFINITY;
        for (int a = 0; a < 3; ++a) {
            if (low[a] == high[a]) continue;
            float right[kBins];  // the cost of the bins from k on
            Box rightBox;
            int rightCount = 0;
            for (int k = kBins - 1; k > 0; --k) {
                rightBox.Add(bins[a][k]);
                rightCount += counts[a][k];
                right[k] = rightCount ? rightBox.Surface(m_bvhQuantization) * float(rightCount) : 0;
            }
            Box leftBox;
            int leftCount = 0;
            for (int k = 0; k + 1 < kBins; ++k) {
                leftBox.Add(bins[a][k]);
                leftCount += counts[a][k];
                if (leftCount == 0 || leftCount == count) continue;
                const float cost = leftBox.Surface(m_bvhQuantization) * float(leftCount) + right[k + 1];
                if (cost < best) best = cost, axis = a, last = k;
            }
        }
    }
    int middle;
    if (axis >= 0) {
        middle = int(std::partition(leaves, leaves + count, [&](const btQuantizedBvhNode& n) { return bin(n, axis) <= last; }) -
                     leaves);
    } else {
        axis = 0;
        for (int a = 1; a < 3; ++a)
            if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
        middle = count / 2;
        std::nth_element(leaves, leaves + middle, leaves + count,
                         [&](const btQuantizedBvhNode& x, const btQuantizedBvhNode& y) { return Centre(x, axis) < Centre(y, axis); });
    }
    Split(leaves, middle, depth + 1);
    Split(leaves + middle, count - middle, depth + 1);
    btQuantizedBvhNode& node = m_quantizedContiguousNodes[index];
    for (int a = 0; a < 3; ++a) {
        node.m_quantizedAabbMin[a] = uint16_t(box.lo[a]);
        node.m_quantizedAabbMax[a] = uint16_t(box.hi[a]);
    }
    node.m_escapeIndexOrTriangleIndex = -(m_curNodeIndex - index);
}

// A node for the two-way node at `built` (its left child follows it, its
// right child follows the left one's subtree): its children, or for the
// larger of them theirs in their place, up to four, in the same order. Nodes
// are stored depth first too.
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
    auto surface = [&](int i) {
        Box box;
        box.Add(nodes[i]);
        return box.Surface(m_bvhQuantization);
    };
    while (count < 4) {
        int widest = -1;
        for (int k = 0; k < count; ++k)
            if (!nodes[children[k]].isLeafNode() && (widest < 0 || surface(children[k]) > surface(children[widest]))) widest = k;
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
            const I4 lo32 = __builtin_convertvector(Load<U4>(node.lo[a]), I4);
            const I4 hi32 = __builtin_convertvector(Load<U4>(node.hi[a]), I4);
            crossed &= (lo32 <= boxMax[a]) & (hi32 >= boxMin[a]);
            if (!slab[a]) continue;
            const F4 t0 = (__builtin_convertvector(lo32, F4) - origin[a]) * inverse[a];
            const F4 t1 = (__builtin_convertvector(hi32, F4) - origin[a]) * inverse[a];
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

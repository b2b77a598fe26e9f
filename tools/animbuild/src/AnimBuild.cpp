/*
 * Turns one key track per node into a single block of key frames, as an RpHAnim or an RpSkin
 * animation. Both builders check the tracks, get the block order from AnimBlockOrder, create an
 * animation with that many frames and then fill it. Positions inverts the order, so that a frame
 * can find the slot of its node's previous key.
 */
#include "AnimBuild.h"

#include <algorithm>

namespace {

// AnimBlockOrder emits keys 0 and 1 of every node without looking at the track's length, so the
// builders must pass this check first.
bool Playable(const std::vector<AnimTrack> &tracks)
{
    if (tracks.empty()) return false;
    for (const AnimTrack &t : tracks)
        if (t.size() < 2) return false;
    return true;
}

// Where each (node, key) lands in the block.
std::vector<std::vector<RwInt32>> Positions(const std::vector<AnimTrack> &tracks,
                                            const std::vector<std::pair<RwInt32, RwInt32>> &order)
{
    std::vector<std::vector<RwInt32>> at(tracks.size());
    for (size_t n = 0; n < tracks.size(); ++n) at[n].resize(tracks[n].size());
    for (size_t i = 0; i < order.size(); ++i) at[(size_t)order[i].first][(size_t)order[i].second] = (RwInt32)i;
    return at;
}

}  // namespace

std::vector<std::pair<RwInt32, RwInt32>> AnimBlockOrder(const std::vector<AnimTrack> &tracks)
{
    std::vector<std::pair<RwInt32, RwInt32>> order, rest;
    for (RwInt32 k = 0; k < 2; ++k)
        for (size_t n = 0; n < tracks.size(); ++n) order.emplace_back((RwInt32)n, k);
    for (size_t n = 0; n < tracks.size(); ++n)
        for (size_t k = 2; k < tracks[n].size(); ++k) rest.emplace_back((RwInt32)n, (RwInt32)k);
    // Nodes with keys at 0, 1, 2 and at 0, 0.5, 2 leave the pairs (0, 2) and (1, 2); the keys
    // before them are at 1 and 0.5, so (1, 2) goes first. Being stable, the sort keeps a node's
    // own keys in order when times tie.
    std::stable_sort(rest.begin(), rest.end(), [&tracks](const auto &a, const auto &b) {
        const RwReal ta = tracks[(size_t)a.first][(size_t)a.second - 1].time;
        const RwReal tb = tracks[(size_t)b.first][(size_t)b.second - 1].time;
        return ta != tb ? ta < tb : a.first < b.first;
    });
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}

RpHAnimAnimation *AnimBuildHAnim(const std::vector<AnimTrack> &tracks, RwReal duration, RwUInt32 flags)
{
    if (!Playable(tracks)) return nullptr;
    const auto order = AnimBlockOrder(tracks);
    RpHAnimAnimation *a =
        RpHAnimAnimationCreate(rpHANIMSTDKEYFRAMETYPEID, (RwInt32)order.size(), flags, duration);
    if (a == nullptr) return nullptr;
    const auto at = Positions(tracks, order);
    auto *frames = (RpHAnimQTKeyFrame *)a->keyFrames;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [n, k] = order[i];
        const AnimKey &key = tracks[(size_t)n][(size_t)k];
        // The link is an address inside the block, which already has its full size, so it stays
        // valid while the frames are filled.
        RpHAnimQTKeyFrame *previous = k > 0 ? &frames[at[(size_t)n][(size_t)k - 1]] : nullptr;
        frames[i] = RpHAnimQTKeyFrame{previous, key.time, key.rotation, key.translation};
    }
    return a;
}

RpSkinAnim *AnimBuildSkinAnim(const std::vector<AnimTrack> &tracks, RwReal duration, RwInt32 flags)
{
    if (!Playable(tracks)) return nullptr;
    const auto order = AnimBlockOrder(tracks);
    RpSkinAnim *a = RpSkinAnimCreate((RwInt32)order.size(), flags, duration);
    if (a == nullptr) return nullptr;
    const auto at = Positions(tracks, order);
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [n, k] = order[i];
        const AnimKey &key = tracks[(size_t)n][(size_t)k];
        RpSkinKeyFrame *previous = k > 0 ? &a->keyFrames[at[(size_t)n][(size_t)k - 1]] : nullptr;
        // Same values as the hierarchy key frame, but with the time and the link last.
        a->keyFrames[i] = RpSkinKeyFrame{key.rotation, key.translation, key.time, previous};
    }
    return a;
}

#include "GameClock.h"

#include <atomic>
#include <cstdio>

#include "game/main/GameTick.h"
#include "platwin/WinTime.h"

namespace {

// The game's counter (ns); below 0: the real one.
std::atomic<int64_t> gGameNs{-1};

}  // namespace

extern "C" BOOL __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count);
extern "C" BOOL __wrap__Z23QueryPerformanceCounterP13LARGE_INTEGER(LARGE_INTEGER* count)
{
    const int64_t game = gGameNs.load(std::memory_order_relaxed);
    if (game < 0 || !count) return __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(count);
    count->QuadPart = game;
    return TRUE;
}

namespace demorun {

namespace {

int64_t RealNs()
{
    LARGE_INTEGER now{};
    __real__Z23QueryPerformanceCounterP13LARGE_INTEGER(&now);
    return now.QuadPart;
}

}  // namespace

GameClock::GameClock(uint32_t longestFrameMs) : longestNs_(int64_t(longestFrameMs) * 1000000) {}

GameClock::~GameClock() { gGameNs = -1; }

void GameClock::AfterPass()
{
    if (longestNs_ <= 0) return;
    const int64_t now = RealNs(), pass = now - lastReal_;
    lastReal_ = now;
    // From the pass that asked for a race (the next one loads it) to the
    // menus' return; the held counter starts from the real one, and the real
    // one, ahead of it afterwards, goes on from there.
    const bool race = gGameState >= 2 && gGameState < 128;
    if (race != holding_) {
        holding_ = race;
        gGameNs = race ? now : -1;
        return;
    }
    if (!holding_) return;
    ++passes_;
    if (pass > longestPassNs_) longestPassNs_ = pass;
    if (pass > longestNs_) ++heldBack_;
    gGameNs.fetch_add(pass < longestNs_ ? pass : longestNs_, std::memory_order_relaxed);
}

void GameClock::Report() const
{
    if (heldBack_ == 0) return;
    std::printf("demorun: the game's clock held back %lld of %lld passes to %lld ms (the longest took %lld ms)\n",
                static_cast<long long>(heldBack_), static_cast<long long>(passes_),
                static_cast<long long>(longestNs_ / 1000000), static_cast<long long>(longestPassNs_ / 1000000));
}

}  // namespace demorun

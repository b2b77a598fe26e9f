#pragma once
#include <cstdint>

// The race log: when the environment names a file in KV_RACE_LOG, every
// pod's pose, velocity and place in the race are written to it at each whole
// second of the race's clock (in a network race the session's synchronised
// clock, so that runs of several stations can be compared afterwards; in any
// other the race mode's clock from the end of loading), or every
// KV_RACE_LOG_MS milliseconds (10 to 60000) when that is set. Lines read
//   POS t=<ms> pod=<player> owner=<1 local|0 remote> x= y= z= vx= vy= vz= d150= d300= f= g= dead= lap= cp= rank= hx= hz= kmh= name=
// with the velocity in units per second, measured over the last tenth of a
// second or more, the length of the path the pod covered in the last 150 and
// 300 ms (which the velocity understates while the pod speeds up), both on the
// game's clock (its frame times added up, as the pods move: a stalled frame
// takes seconds of the wall clock but not of the pods' travel), and the
// milliseconds since the station's previous frame, and the longest such gap
// among the frames of the last 400 ms (a stalled station's pods lag its clock,
// and a stall within the windows of the velocity and the path makes them
// understate the pod's speed), and whether the pod is dead on this station (its
// owner's death does not make a copy dead: the copy follows the owner's states),
// the pod's laps, next checkpoint and rank as this station counts them, the
// direction its nose points on the ground plane (x and z of a unit vector)
// and its speed in km/h as its physical object has it, and its name (the
// rest of the line). A pod is numbered by its player ("Player<n>" on its own
// station, "POD_NET<n>" on the others); pods without one, such as the
// computer pilots of a local race, take the numbers from 9 in the game's
// order of pods.

// Stations that leave or fail, promotions and race stops (this station's own
// and each "[" received, repeats included) are written as they happen:
//   STATION t=<ms> station=<id> event=<left|failed|promoted|stopped> player=<n> silence=<ms> out=<0|1>
// (player 0 for a station without one, silence since its last pod state).

// A pod's lap count, as this station counts it, is written when it changes:
//   LAP t=<ms> pod=<player> owner=<1|0> lap=<n> x= z=

// A pod's race stopping on this station (it ran its last lap, or the race
// stopped every pod) is written with its laps and the rank it keeps from then
// on, which is the place the race's end gives it on this station (its player
// wins when it is first):
//   STOP t=<ms> pod=<player> owner=<1|0> lap=<n> rank=<n>

// Called once per race frame, after the frame's physics and network events.
void RaceLogFrame();
// Called as each race starts.
void RaceLogNewRace();
// Any thread: one station event.
void RaceLogStation(uint32_t station, const char* event, uint32_t player, int32_t silenceMs, int out);

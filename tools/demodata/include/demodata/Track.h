#pragma once
// The demo tracks: closed loops of road between two walls on a grass field
// (y up, driven anticlockwise seen from above). DEMO1 is made of two
// straights and two half circles, the start line on the straight at
// z = -radius heading +x; DEMO2 (SecondTrack.h) adds a tube, a jump and the
// zones of its track events to the same kind of loop.
//
// The files of a track <t> under CIRCUITS\<t>\: the engine world
// (<t>bsp.bsp), the collision world (<t>col.bsp, materials named road, wall
// and grass, and tube where the track has one), the collision parts
// (<t>col.col: a part of each material, whose bodies the track object names
// road_Object, wall_Object ..., as the track probe names the materials it
// meets), the segment clump (<t>seg.dff), the background (<t>war.dff),
// Track.ini and the physics file <t>.INI; and beside them
// CIRCUITS\TrackDefault.ini, CIRCUITS\TPhyTrackParams.ini and the textures
// in CIRCUITS\TEXTURES\.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colwriter/ColWriter.h"
#include "demodata/DataSet.h"
#include "demodata/TextFiles.h"
#include "rpworld.h"

namespace demo {

class DemoEngine;

constexpr const char* kTrackName = "DEMO1";

// The loop's measures, in metres.
struct TrackShape {
    float straight = 120;      // length of each straight
    float radius = 40;         // of the centre line in the half circles
    float roadHalfWidth = 6.2f;
    float kerbWidth = 0.8f;    // beside the road on each side, up to the wall
    float wallThickness = 0.6f;
    float wallHeight = 2.5f;
    float groundDepth = 0.3f;  // the grass lies this far below the road
    int intervalsPerStraight = 24;
    int intervalsPerCurve = 24;
    int intervalsPerSegment = 8;
    int startStation = 6;      // the start line's station
};
constexpr TrackShape kTrackShape{};

// One point of the centre line: where, which way the road runs, the side
// away from the loop's middle, the distance from station 0, and the speed
// the computer pilots drive at there (km/h).
struct Station {
    RwVector3 centre;
    RwVector3 forward;
    RwVector3 out;
    float distance;
    uint16_t speed = 0;
};
// The centre line's stations in driving order; the loop closes from the last
// back to the first.
std::vector<Station> TrackStations();

// A segment of the graph: its atomic's name, the names its frame's user data
// gives as the following segments, its tolerance, and the stations it spans.
struct SegmentSpec {
    std::string name;
    std::vector<std::string> next;
    int tolerance;
    int firstStation;
    int lastStation;  // the next segment starts here
};
std::vector<SegmentSpec> TrackSegments();
// The user-data text of a tolerance.
std::string ToleranceText(int tolerance);

// A box across the road, wall to wall, over the stations [first, last) of a
// straight, from `bottom` to `top` (heights over the ground): a trigger of
// the object list that the track script watches. A painted zone shows its
// road in the boost texture.
struct ZoneSpec {
    std::string name;
    int first;
    int last;
    float bottom;
    float top;
    bool painted = false;
};

// Everything a track is built from: the centre line, its segments, the
// stations the start line, the checkpoints (in driving order) and each
// bonus's row lie on, the stations [tubeFirst, tubeLast) a tube covers, and
// the zones of the track's events.
struct TrackPlan {
    std::string name;
    std::vector<Station> stations;
    std::vector<SegmentSpec> segments;
    int startStation = 0;
    std::vector<int> checkpoints;
    std::vector<int> bonusRows;
    int tubeFirst = 0, tubeLast = 0;
    std::vector<ZoneSpec> zones;
};
TrackPlan Demo1Plan();
// The stations of `count` equal segments of `perSegment` stations each,
// named seg01, seg02 ... and closing the loop.
std::vector<SegmentSpec> LoopSegments(int count, int perSegment);
// The stations of a loop of two straights `length` long joined by two half
// circles of `radius`, laid out as DEMO1's, with `perStraight` and
// `perCurve` intervals on each; the far straight's k-th station stands
// farHeight(k) over the ground (0 without the function). The pilots drive
// the straights at kStraightSpeed and the curves at kCurveSpeed.
std::vector<Station> LoopStations(float length, float radius, int perStraight, int perCurve,
                                  const std::function<float(int)>& farHeight = {});
// The total length of the closed centre line.
float LoopLength(const std::vector<Station>& stations);

// Part names, codes and kinds, as the track object and the flotation read them.
constexpr uint32_t kFlatRoadKind = 0xFFFFFFFFu;  // -1: flat road
constexpr uint32_t kTubeInsideKind = 0;          // the inside of a tube
constexpr uint32_t kWallKind = 7;
std::vector<col::Part> TrackCollisionParts(const TrackPlan& plan);
std::vector<col::Part> TrackCollisionParts();

// The colours the track is painted in (texture base colours).
constexpr RwRGBA kAsphaltColour = {92, 92, 98, 255};
constexpr RwRGBA kGrassColour = {64, 136, 52, 255};
constexpr RwRGBA kWallColour = {178, 178, 184, 255};
constexpr RwRGBA kSkyColour = {118, 160, 214, 255};

// The settings file (Track.ini and TrackDefault.ini) and the physics file
// (DEMO1.INI and TPhyTrackParams.ini).
IniEntries TrackSettings();
IniEntries TrackPhysics();

// The files of one track.
void AddTrack(DataSet& data, const TrackPlan& plan);
// Both tracks, and what they share: the default settings, physics and textures.
void AddTrack(DataSet& data, DemoEngine& engine);

}  // namespace demo

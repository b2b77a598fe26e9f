#pragma once
// The demo track DEMO1: a closed loop of road between two walls on a grass
// field, made of two straights and two half circles (y up, driven anticlockwise
// seen from above, the start line on the straight at z = -radius heading +x).
//
// Its files under CIRCUITS\DEMO1\: the engine world (DEMO1bsp.bsp), the
// collision world (DEMO1col.bsp, materials named road, wall and grass), the
// collision parts (DEMO1col.col: parts road, wall and grass, whose bodies the
// track object names road_Object, wall_Object and grass_Object, as the track
// probe names the materials it meets), the segment clump (DEMO1seg.dff), the
// background (DEMO1war.dff), Track.ini and the physics file DEMO1.INI; and
// beside them CIRCUITS\TrackDefault.ini, CIRCUITS\TPhyTrackParams.ini and the
// textures in CIRCUITS\TEXTURES\.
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
// away from the loop's middle, and the distance from station 0.
struct Station {
    RwVector3 centre;
    RwVector3 forward;
    RwVector3 out;
    float distance;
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

// Part names, codes and kinds, as the track object and the flotation read them.
constexpr uint32_t kFlatRoadKind = 0xFFFFFFFFu;  // -1: flat road
constexpr uint32_t kWallKind = 7;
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

void AddTrack(DataSet& data, DemoEngine& engine);

}  // namespace demo

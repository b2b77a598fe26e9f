#pragma once
// The race interface's indicators: the objects of the page "interface_game"
// that the race interface finds by name and shows, hides, slides, moves and
// retextures — the life gauge, the power gauge with its low-energy bar and
// the charge bar, the three stored-bonus icons, the three award and malus
// icons, the progress bar with a marker per pod and the warning icon of a
// targeted player — and dark backings behind the top corners' readouts, with
// their models under INTERFACES\ and textures under INTERFACES\TEXTURES\ (beside
// the loading screen's picture and bar), and the award textures
// under INTERFACES\GAME\TEXTURES\.
//
// A bar's texture is filled on its left half and empty on its right, and its
// quad shows the filled half: the interface slides the texture coordinates by
// -0.5 for an empty bar, by 0 for a full one.
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "game/entity/TObjectList.h"

namespace demo {

class DemoEngine;

struct RaceIndicator {
    const char* name;   // the name the race interface looks up
    const char* model;  // INTERFACES\<model>.dff
};
// Every indicator object, in the page's order.
const std::vector<RaceIndicator>& RaceIndicators();

// The page's records of the indicators, placed on the race view.
std::vector<TMgrRecord> RaceIndicatorRecords();

// Where a point of the 640 x 480 race view (from its top left) lies on the
// interface page, `lift` units towards the camera: an object record's
// position (in hundreds of page units).
RwVector3 PagePosition(float x, float y, float lift = 0);

// A popup page's record of its backdrop, a dark panel in the middle of the
// view (the popup's texts stand on it, from x 110 to 530, y 170 to 340).
TMgrRecord PopupBackdropRecord();

// The indicators' models and textures, the popups' backdrop, and the award
// textures.
void AddRaceInterface(DataSet& data, DemoEngine& engine);

}  // namespace demo

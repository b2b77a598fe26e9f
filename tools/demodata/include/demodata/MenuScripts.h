#pragma once
// The menu pages and popups: the object list of each under INTERFACES\,
// listing the interface objects whose scripts (INTERFACES\<object>.lua,
// committed under tools/demodata/scripts with the start-up and game-mode
// scripts) print and drive the page.
#include <string>
#include <vector>

#include "demodata/DataSet.h"
#include "demodata/Settings.h"

namespace demo {

// The model of every object a page lists for its script.
constexpr const char* kScriptObjectModel = "script_object";

struct MenuPage {
    std::string name;
    std::vector<std::string> objects;
};
std::vector<MenuPage> MenuPages(const Options& options);

void AddMenuPages(DataSet& data, const Options& options);

}  // namespace demo

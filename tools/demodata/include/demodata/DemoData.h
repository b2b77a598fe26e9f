#pragma once
// The whole demo data set: every builder in turn, then the files written.
#include <string>

#include "demodata/DataSet.h"
#include "demodata/Settings.h"

namespace demo {

// Fills `out` with every file of the set. False, with a message, when the
// engine cannot start or a builder could not make one of its files.
bool BuildDataSet(const Options& options, DataSet* out, std::string* error);
// Builds the set and writes it under `folder`.
bool WriteDemoData(const std::string& folder, const Options& options, std::string* error);

}  // namespace demo

/*
 * Copies each committed script's text into the data set under its own path.
 */
#include "demodata/Scripts.h"

namespace demo {

void AddScripts(DataSet& data)
{
    for (const CommittedScript& script : CommittedScripts()) data.AddText(script.path, script.text);
}

}  // namespace demo

#pragma once
// A script the game needs that does not run: a start-up script (Global,
// Full_scripts) that is there but does not run to its end, or a class script
// it holds objects of (a track's, a pod's or its module's, a mode's, a menu
// page's, a bonus's, a missile's or any entity's) that is there but does not
// load, or whose Init fails. Raced or shown without it, the game would go on
// half working (a track without its script counts no laps and would save the
// times of a race that never ran): it ends instead, as it does on data it
// cannot use. A script that is not there at all is no failure: the game does
// without it, as it does without an effect description that does not run
// (see TScriptHost::DescribeEffect).

// Tells the player which file (its path as the game reads it) and ends the
// game with status 1, unless the game ends already: a script stopped by the
// guard has been named, and one stopped by a close request or a session's end
// failed through no fault of its own.
void EndGameOnScriptFailure(const char* file);

#pragma once
// The game's global singletons: created once after the engine has started,
// freed with the objects of a running race when the program ends.

// 1, or 0 when the archives cannot be read or an essential object could not
// be created.
int InitGame();
// Opens the pack archives and routes the engine's file access through them:
// 1, or 0 after telling the player when the main archive, or another one
// that is there, cannot be read.
int LoadPackArchives();
void ShutdownGame();

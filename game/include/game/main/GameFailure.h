#pragma once
// The game ending because its data cannot be used (a collision file that
// cannot be read, a game mode whose script does not run, a script that never
// returns): the player is told, and the message loop shuts the game down at
// its next pass and ends the program with a failure status instead of
// idling on or leaving from wherever the fault was found.

// The program's exit status once the message loop ends: 0, or the status the
// first failure asked for.
extern int gExitStatus;

// Tells the player of the first failure (ShowPlayerMessage: standard error
// and a message box; a later one goes to standard error alone), keeps
// `exitStatus` (the first one asked for wins) and asks the game to end
// (gQuitRequested).
void EndGameOnError(int exitStatus, const char* format, ...) __attribute__((format(printf, 2, 3)));

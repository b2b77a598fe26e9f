// Without the presentation's sound manager and player controls the career has
// nothing to take its options from or give them to.
#include "game/calls/Presentation.h"

TBackupLinks* PresentationBackupLinks() { return nullptr; }

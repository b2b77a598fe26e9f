// The menu interface's object manager before the menus exist: the race
// interface finds no interface objects.
#include "presentation/calls/Race.h"

void InterfaceMenuLoadInterfaceObj(TInterfaceMenu*, const char*) {}
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu*) {}
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu*, const char*) { return nullptr; }

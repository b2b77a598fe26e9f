// The interface objects of the race interface, kept in the menu interface's
// page manager.
#include "game/entity/TEntityManager.h"
#include "presentation/calls/Race.h"
#include "presentation/interface/TInterfaceMenu.h"

void InterfaceMenuLoadInterfaceObj(TInterfaceMenu* menu, const char* name) { menu->LoadInterfaceObj(name); }
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu* menu) { menu->UnloadInterfaceObj(); }
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu* menu, const char* name)
{
    return menu->page ? menu->page->GetEntity(name) : nullptr;
}


// The interface objects of the race interface, kept in the menu interface's
// page manager.
#include "game/entity/TEntityManager.h"
#include "presentation/calls/Race.h"
#include "presentation/interface/TInterfaceMenu.h"

// Without a menu interface the race interface has no objects to show.
void InterfaceMenuLoadInterfaceObj(TInterfaceMenu* menu, const char* name)
{
    if (menu) menu->LoadInterfaceObj(name);
}
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu* menu)
{
    if (menu) menu->UnloadInterfaceObj();
}
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu* menu, const char* name)
{
    return menu && menu->page ? menu->page->GetEntity(name) : nullptr;
}


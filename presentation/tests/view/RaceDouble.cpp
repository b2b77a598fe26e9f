#include "RaceDouble.h"

namespace racedouble {
std::map<const TEntity*, TPodRaceView> pods;
std::map<std::string, TEntity*> objects;
void Clear()
{
    pods.clear();
    objects.clear();
}
}  // namespace racedouble

bool PodGetRaceView(const TEntity* pod, TPodRaceView* view)
{
    auto found = racedouble::pods.find(pod);
    if (found == racedouble::pods.end()) return false;
    *view = found->second;
    return true;
}

void InterfaceMenuLoadInterfaceObj(TInterfaceMenu*, const char*) {}
void InterfaceMenuUnloadInterfaceObj(TInterfaceMenu*) {}
TEntity* InterfaceMenuGetInterfaceObj(const TInterfaceMenu*, const char* name)
{
    auto found = racedouble::objects.find(name);
    return found == racedouble::objects.end() ? nullptr : found->second;
}

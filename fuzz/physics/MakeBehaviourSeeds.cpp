// Writes the behaviour-file fuzz target's seeds with the behaviour writer: a
// property file, a tactical and a module network, and all three in one text:
// physics_behaviour_seeds <corpus dir>.
#include <cstdio>
#include <string>

#include "SeedFiles.h"
#include "behaviourwriter/BehaviourWriter.h"

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    const std::string properties =
        bhv::PropertyText({{"close", "simple", {1, 79}, "int"}, {"low", "trapeze", {0, 0, 20, 40}, "int"}},
                          {{18, "close", "int"}, {13, "low", "int"}, {9, "low", "int"}, {3, "", "int"}});
    const std::string tactical = bhv::NetworkText(
        {{"attaque", 512, {"18", "27", "!37"}, {"x"}, 0.5f, 0.1f}, {"boost", 256, {"28", "21"}, {}, 0.2f, 0.05f},
         {"mines", 65536, {"31"}, {}, {}, {}}},
        {"10", "60", "20", "80", "0.7", "95"});
    const std::string module =
        bhv::NetworkText({{"vitesse", 23, {"13", "!18"}, {}, 0.1f, 0.2f}, {"attaque", 25, {"18"}, {}, {}, 0.2f},
                          {"defense", 26, {"!9"}, {}, {}, {}}});
    bool ok = bhv::SaveBehaviourText(dir + "/script.txt", properties) &&
              bhv::SaveBehaviourText(dir + "/tactique.txt", tactical) &&
              bhv::SaveBehaviourText(dir + "/module.txt", module) &&
              bhv::SaveBehaviourText(dir + "/all.txt", "; one behaviour\n" + properties + tactical + module);
    return seeds::Finish(ok, dir);
}

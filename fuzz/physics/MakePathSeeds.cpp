// Writes the path-file fuzz target's seeds with the writer the path recorder's
// save uses: physics_path_seeds <corpus dir>.
#include <cstdio>
#include <string>

#include "SeedFiles.h"
#include "physics/pilot/TIaPathFile.h"

namespace {

TIaPathPoint Point(float x, float z, uint16_t speed)
{
    return TIaPathPoint{{x, 1.5f, z}, {0, 1, 0}, speed, nullptr, -1};
}

bool Save(const std::string& path, const TIaPathGraph& graph) { return seeds::SaveBytes(path, WritePathFile(graph)); }

}  // namespace

int main(int argc, char** argv)
{
    const std::string dir = seeds::CorpusDir(argc, argv);
    if (dir.empty()) return 2;
    TIaPathGraph empty;
    // A loop of eight nodes with a fork into a spur of three.
    TIaPathGraph loop;
    loop.AddFirstNode(1, Point(0, 0, 60));
    for (uint32_t id = 2; id <= 8; ++id) loop.AddNodeAfter(id, Point(float(id) * 10, float(id % 3), 60), id - 1);
    loop.FindNode(8)->next.Append(loop.FindNode(1));
    loop.FindNode(1)->previous.Append(loop.FindNode(8));
    for (uint32_t id = 9; id <= 11; ++id) loop.AddNodeAfter(id, Point(30, float(id) * 10, 40), id == 9 ? 3 : id - 1);
    // A diamond of four.
    TIaPathGraph diamond;
    diamond.AddFirstNode(1, Point(0, 0, 80));
    diamond.AddNodeAfter(2, Point(10, 5, 80), 1);
    diamond.AddNodeAfter(3, Point(10, -5, 80), 1);
    diamond.AddNodeAfter(4, Point(20, 0, 80), 2);
    diamond.FindNode(3)->next.Append(diamond.FindNode(4));
    diamond.FindNode(4)->previous.Append(diamond.FindNode(3));
    const bool ok = Save(dir + "/empty.che", empty) && Save(dir + "/loop_with_spur.che", loop) &&
                    Save(dir + "/diamond.che", diamond);
    return seeds::Finish(ok, dir);
}

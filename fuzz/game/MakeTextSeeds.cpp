// Writes the seed corpora of the config.ini and text-table fuzz targets:
// game_text_fuzz_seeds <config corpus dir> <text corpus dir>. The config seeds
// come from the game's own writer.
#include <cstdio>
#include <string>

#include "game/core/ConfigIni.h"

namespace {

bool Save(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <config corpus dir> <text corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string config = argv[1], texts = argv[2];
    bool ok = WriteConfigIni((config + "/written.ini").c_str(), 1, 4) &&
              WriteConfigIni((config + "/none.ini").c_str(), -1, 0) &&
              Save(config + "/one_line.ini", "# header\nDeviceSelected 2 VideoModeSelected 7\n") &&
              Save(texts + "/labels.txt",
                   "# Configuration program\r\n410\tKVConfigurer\r\n411\tDevice :\r\n"
                   "412\tScreen resolution and colour depth :\r\n413\tOK\r\n414\tCancel\r\n") &&
              Save(texts + "/race.txt",
                   "125\tATT\r\n126\tVIT\r\n127\tDEF\r\n400\t3\r\n401\t2\r\n402\t1\r\n403\tGO !\r\n"
                   "404\tMauvais sens\r\n") &&
              Save(texts + "/mixed.txt", "1\tone\n22\ttwo\r\n 3\tblank\r\n4 no tab\r\n5\ta\tb\r\n5\tagain\r\n70000\twrap");
    return ok ? 0 : 1;
}

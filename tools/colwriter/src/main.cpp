// colwrite: writes a collision file from a list of parts and their ledges.
//   colwrite OUT.COL part NAME [code N] [kind N] [at X Y Z] LEDGE... [part ...]
// LEDGE is one of
//   box CX CY CZ HX HY HZ         a box by its centre and half extents
//   tetra AX AY AZ ... DX DY DZ   a tetrahedron by its four corners
//   road NX NY CELL               NX x NY flat quads of CELL metres, centred on
//                                 the origin in the x-y plane
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colwriter/ColWriter.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: colwrite OUT.COL part NAME [code N] [kind N] [at X Y Z] "
                         "{box CX CY CZ HX HY HZ | tetra AX..DZ | road NX NY CELL}... [part ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return Usage();
    std::vector<std::string> args(argv + 2, argv + argc);
    size_t i = 0;
    bool ok = true;
    auto number = [&]() -> float {
        if (i >= args.size()) {
            ok = false;
            return 0;
        }
        char* end = nullptr;
        float v = std::strtof(args[i].c_str(), &end);
        if (end == args[i].c_str() || *end) ok = false;
        ++i;
        return v;
    };
    auto vec = [&]() { return col::Vec3{number(), number(), number()}; };

    col::ColWriter writer;
    std::vector<col::Part> parts;
    while (ok && i < args.size()) {
        const std::string word = args[i++];
        if (word == "part" && i < args.size()) {
            parts.push_back({});
            parts.back().name = args[i++];
        } else if (parts.empty()) {
            ok = false;
        } else if (word == "code") {
            parts.back().code = uint32_t(number());
        } else if (word == "kind") {
            parts.back().kind = uint32_t(number());
        } else if (word == "at") {
            parts.back().position = vec();
        } else if (word == "box") {
            col::Vec3 c = vec();
            parts.back().ledges.push_back(col::Box(c, vec()));
        } else if (word == "tetra") {
            col::Vec3 a = vec(), b = vec(), c = vec();
            parts.back().ledges.push_back(col::Tetrahedron(a, b, c, vec()));
        } else if (word == "road") {
            int nx = int(number()), ny = int(number());
            float cell = number();
            if (nx <= 0 || ny <= 0 || !(cell > 0)) ok = false;
            for (int y = 0; ok && y < ny; ++y)
                for (int x = 0; x < nx; ++x) {
                    float x0 = (float(x) - float(nx) / 2) * cell, y0 = (float(y) - float(ny) / 2) * cell;
                    parts.back().ledges.push_back(
                        col::FlatQuad({x0, y0, 0}, {x0 + cell, y0, 0}, {x0 + cell, y0 + cell, 0}, {x0, y0 + cell, 0}));
                }
        } else {
            ok = false;
        }
    }
    for (const col::Part& p : parts)
        if (p.ledges.empty()) ok = false;
    if (!ok || parts.empty()) return Usage();
    for (col::Part& p : parts) writer.Add(std::move(p));
    if (!writer.WriteFile(argv[1])) {
        std::fprintf(stderr, "colwrite: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// make_sets KIND COUNT FOLDER: writes COUNT export sets, FOLDER/set0000.FNT, .SCR, .COL and on,
// for timing whole runs of trelk2dat against floor_copy. KIND is "mixed" (the example scene,
// typical pictures and random ones) or "worst" (256 distinct glyphs in every band).

#include "sample_sets.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const std::string kind = argc == 4 ? argv[1] : "";
    const int count = argc == 4 ? std::atoi(argv[2]) : 0;
    if ((kind != "mixed" && kind != "worst") || count <= 0) {
        std::fprintf(stderr, "usage: make_sets mixed|worst COUNT FOLDER\n");
        return 2;
    }
    std::string error;
    WriteSets(kind == "mixed" ? SetKind::Mixed : SetKind::Worst, count, argv[3], error);
    if (!error.empty()) {
        std::fprintf(stderr, "make_sets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

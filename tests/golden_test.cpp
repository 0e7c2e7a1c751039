// The files that both builds must write byte for byte alike: the committed outputs here were
// written by the Linux build, and the Windows build is held to them too. The fit by look
// (the default) computes in floating point, the fit by pixels in integers.

#include "test_support.h"

#include <string>
#include <vector>

namespace {

std::string golden(const std::string &name)
{
    return std::string(GOLDEN_DIR) + "/" + name;
}

TEST(GoldenTest, FittingTheExampleGivesTheCommittedFiles)
{
    const TempDir dir;
    for (const char *extension : {".FNT", ".SCR", ".COL"}) {
        const std::string name = std::string("scene") + extension;
        WriteBytes(dir / name, ReadBytes(std::string(EXAMPLES_DIR) + "/" + name));
    }
    struct Case
    {
        std::vector<std::string> options;
        std::vector<std::string> files; // written, and their golden names
    };
    const std::vector<Case> cases{
        {{"-l", "32", "-n", "64", "--fit", "--fitted-set", "-o", dir / "fit.dat"},
         {"fit.dat", "fit.fitted.FNT", "fit.fitted.SCR", "fit.fitted.COL"}},
        {{"-l", "12", "--fit", "-o", dir / "fit_l12.dat"}, {"fit_l12.dat"}},
        {{"-l", "12", "--fit", "--fit-metric", "pixels", "-o", dir / "fit_l12_pixels.dat"},
         {"fit_l12_pixels.dat"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(dir / "scene.SCR");
        const RunResult run = RunTrelk2dat(args);
        EXPECT_TRUE(run.status == 0 || run.status == 3) << run.err;
        for (const std::string &file : c.files) {
            SCOPED_TRACE(file);
            ASSERT_TRUE(Exists(dir / file));
            EXPECT_TRUE(ReadBytes(dir / file) == ReadBytes(golden("scene_" + file)));
        }
    }
}

} // namespace

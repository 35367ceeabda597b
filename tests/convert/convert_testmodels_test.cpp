// Real meshes nobody here wrote: every OBJ, OFF, STL and PLY file of
// Debian's assimp-testmodels package, the broken ones of its "invalid"
// folder too. Each ends with a model the viewer loads, or with status 1 and
// one line that says why. Skipped when the package is not installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const char* const MODELS = "/usr/share/assimp/models";

std::vector<fs::path> test_models() {
    std::vector<fs::path> out;
    for (const char* sub : {"OBJ", "OFF", "STL", "PLY", "invalid"}) {
        const fs::path dir = fs::path(MODELS) / sub;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string ending = entry.path().extension().string();
            std::transform(ending.begin(), ending.end(), ending.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (ending == ".obj" || ending == ".off" || ending == ".stl" || ending == ".ply")
                out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ConvertTestModels, EveryMeshConvertsToAModelTheViewerLoadsOrIsRefusedInOneLine) {
    const std::vector<fs::path> models = test_models();
    if (models.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    size_t converted = 0;
    for (const fs::path& model : models) {
        SCOPED_TRACE(model.string());
        const std::string rok = rok_temp_path("testmodel-" + model.filename().string() + ".rok");
        const run_result r = run_program(ROKCONV_PATH, {model.string(), rok});
        ASSERT_TRUE(r.exit_status == 0 || r.exit_status == 1) << r.exit_status << " " << r.err;
        EXPECT_FALSE(r.timed_out);
        if (r.exit_status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_THAT(r.err, ::testing::StartsWith("rokconv: "));
            EXPECT_FALSE(fs::exists(rok));
            continue;
        }
        converted++;
        // The viewer takes a relative name: an absolute one starts with "/"
        // and would be scanned as an option as well.
        const std::string name = fs::relative(rok, fs::current_path()).string();
        const run_result view = run_program(MOXELFX_PATH, {"--display=none", name});
        EXPECT_EQ(view.exit_status, 0) << view.out;
        EXPECT_THAT(view.out, ::testing::HasSubstr("Data Read....done\n"));
        fs::remove(rok);
    }
    // Most of them are good meshes.
    EXPECT_GE(converted, models.size() / 2);
}

}  // namespace

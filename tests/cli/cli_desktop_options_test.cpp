// The host options that desktop launchers and thumbnailers use: --open puts
// a full file name first among the viewer's arguments without its "/" being
// read as an option, and --resolution scales the --output picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace {

const std::string BANNER = "\nMOXEL ver1.0 (c) the moxel port\n\n";
// The cube example: 8 points, 12 lines, 6 faces.
const std::string CUBE_LOADED =
    "\nData Check Start\nROK Header Find\nPOINT data ok :7\n"
    "LINE  data ok :11\nFACE  data ok :6\nData Read....done\n";

std::string cube_full_name() {
    return std::filesystem::absolute(std::string(EXAMPLES_DIR) + "/cube.rok").lexically_normal().string();
}

run_result moxelfx(std::vector<std::string> args) {
    args.insert(args.begin(), "--display=none");
    return run_program(MOXELFX_PATH, args);
}

TEST(CliDesktopOptions, OpenMakesAFullNameTheFirstArgument) {
    const std::string full = cube_full_name();
    ASSERT_EQ(full[0], '/');
    const run_result opened = moxelfx({"--open=" + full});
    EXPECT_EQ(opened.exit_status, 0) << opened.err;
    EXPECT_EQ(opened.out, BANNER + CUBE_LOADED);

    // Options given before or after it still follow the model file: -q is
    // argument 2 and reported, and the model loads.
    const run_result with_option = moxelfx({"-q", "--open=" + full});
    EXPECT_EQ(with_option.exit_status, 0) << with_option.err;
    EXPECT_EQ(with_option.out, BANNER + "Option error.\n" + CUBE_LOADED);
}

TEST(CliDesktopOptions, OpenWithoutAFileAddsNoArgument) {
    // A launcher started without a file leaves "--open=": no model named.
    const run_result r = moxelfx({"--open="});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, BANNER);
}

TEST(CliDesktopOptions, BadResolutionIsRefusedBeforeTheProgramRuns) {
    for (const char* value : {"0,5", "5", "5,", ",5", "5,5,5", "8193,5", "5,8193", "a,b", "-5,5", "5 ,5"}) {
        const run_result r = moxelfx({"--resolution=" + std::string(value), "--output=x.png", "cube.rok"});
        EXPECT_EQ(r.exit_status, 2) << value;
        EXPECT_EQ(r.out, "") << value;
        EXPECT_NE(r.err.find("--resolution needs WIDTH,HEIGHT"), std::string::npos) << value << ": " << r.err;
    }
    const run_result bare = moxelfx({"--resolution", "cube.rok"});
    EXPECT_EQ(bare.exit_status, 2);
    EXPECT_NE(bare.err.find("--resolution needs a value"), std::string::npos) << bare.err;
}

TEST(CliDesktopOptions, ResolutionScalesOnlyTheOutputPicture) {
    const std::string scaled = temp_path("desktop_scaled.png"), exact = temp_path("desktop_exact.png");
    const std::string frames = temp_path("desktop_frames");
    std::filesystem::remove_all(frames);
    const std::string model = "--open=" + cube_full_name();
    ASSERT_EQ(moxelfx({"--resolution=8192,30", "--output=" + scaled, "--record=" + frames, model}).exit_status, 0);
    ASSERT_EQ(moxelfx({"--output=" + exact, model}).exit_status, 0);

    png_file_info picture;
    ASSERT_TRUE(png_inspect(scaled.c_str(), &picture));
    EXPECT_EQ(picture.width, 40u);  // 30 rows high, 4:3
    EXPECT_EQ(picture.height, 30u);
    EXPECT_EQ(picture.bit_depth, 8);
    EXPECT_FALSE(picture.paletted);
    for (const std::string& path : {exact, frames + "/0001.png"}) {
        ASSERT_TRUE(png_inspect(path.c_str(), &picture)) << path;
        EXPECT_EQ(picture.width, 640u) << path;
        EXPECT_EQ(picture.height, 240u) << path;
        EXPECT_EQ(picture.bit_depth, 2) << path;
        EXPECT_TRUE(picture.paletted) << path;
    }
    std::remove(scaled.c_str());
    std::remove(exact.c_str());
    std::filesystem::remove_all(frames);
}

}  // namespace

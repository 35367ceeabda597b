// The window from the outside, under SDL's dummy video driver: driven by
// --keys, it records exactly the pictures that a headless run records. And
// on an X server of its own (Xvfb): one that dies under the window (the
// viewer ends at once with a reason and still writes its --output picture);
// the mouse typing key words, --scale and F12; and --watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "pictures/png.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb_run.h"

namespace fs = std::filesystem;

namespace {

class CliWindow : public ::testing::Test {
protected:
    fs::path scratch;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  ("moxel-window-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs a program on one display, recording into scratch/<display>.
    fs::path record(const char* program, const char* display, const std::string& keys,
                    const std::vector<std::string>& args) {
        const fs::path dir = scratch / display;
        std::vector<std::string> all = {std::string("--display=") + display, "--keys=" + keys,
                                        "--record=" + dir.string()};
        all.insert(all.end(), args.begin(), args.end());
        run_options options;
        options.env = {"SDL_VIDEODRIVER=dummy"};
        const run_result r = run_program(program, all, options);
        EXPECT_EQ(r.exit_status, 0) << display << ": " << r.err;
        EXPECT_FALSE(r.timed_out) << display;
        return dir;
    }
};

std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expect_same_pictures(const fs::path& window, const fs::path& none, size_t count) {
    const std::vector<std::string> names = file_names(none);
    ASSERT_EQ(names.size(), count);
    ASSERT_EQ(file_names(window), names);
    for (const std::string& name : names) {
        EXPECT_EQ(contents(window / name), contents(none / name)) << name << " differs";
    }
}

std::string example(const char* name) {
    return fs::relative(fs::path(EXAMPLES_DIR) / name, fs::current_path()).string();
}

TEST_F(CliWindow, ViewerShowsWhatItRecordsHeadless) {
    const std::string keys = "Up,Right,PgDn,w,Insert,F3,Ctrl+F9,p,Delete,Esc";
    const fs::path window = record(MOXELFX_PATH, "window", keys, {example("cube.rok"), "-x30"});
    const fs::path none = record(MOXELFX_PATH, "none", keys, {example("cube.rok"), "-x30"});
    // The first frame, one per key before Escape, and the wait that reads Escape.
    expect_same_pictures(window, none, 10);
}

TEST_F(CliWindow, DemoShowsWhatItRecordsHeadless) {
    // Eight stages; the demo ends after the last key.
    const std::string keys = "Enter,a,Esc,Tab,Up,w";  // Up gives two characters
    const fs::path window = record(DITHDEMO_PATH, "window", keys + ",x", {});
    const fs::path none = record(DITHDEMO_PATH, "none", keys + ",x", {});
    expect_same_pictures(window, none, 8);
}

TEST_F(CliWindow, LostXServerEndsTheViewerWithAReasonAndItsPicture) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    // Xvfb picks a free display and names it on descriptor 3; once the
    // window is there, the server is killed under it.
    const std::string script = R"(cd "$1" || exit 9
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>display.txt 2>/dev/null &
x=$!
# The number once Xvfb has written it whole.
number() { grep -m 1 -x '[0-9][0-9]*' display.txt 2>/dev/null; }
i=0; n=$(number); while [ -z "$n" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); n=$(number); done
[ -n "$n" ] || { kill $x; exit 8; }
d=:$n
DISPLAY=$d "$2" --display=window --output=window.png "$3" >out.txt 2>err.txt &
m=$!
i=0; until DISPLAY=$d xdotool search --name '^moxelfx' >/dev/null 2>&1 || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done
kill $x
wait $m; echo $? > status.txt
)";
    run_options options;
    options.env = {"SDL_VIDEODRIVER="};
    const run_result r = run_program("/bin/sh",
                                     {"-c", script, "sh", scratch.string(), MOXELFX_PATH,
                                      fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok", scratch).string()},
                                     options);
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_FALSE(r.timed_out) << "the viewer did not end when its X server died";
    EXPECT_EQ(contents(scratch / "status.txt"), "2\n");
    EXPECT_EQ(contents(scratch / "err.txt"), "moxelfx: the connection to the X server was lost\n");
    // The picture is the first frame, as a headless run leaves it.
    const run_result none = run_program(
        MOXELFX_PATH, {"--display=none", "--output=" + (scratch / "none.png").string(), example("cube.rok")});
    ASSERT_EQ(none.exit_status, 0);
    ASSERT_TRUE(fs::exists(scratch / "window.png"));
    EXPECT_TRUE(contents(scratch / "window.png") == contents(scratch / "none.png"));
}

// DISPLAY names an X server that is not there: asked for by name, the window
// ends the run with status 2 and why, instead of falling back on SDL's
// offscreen driver; chosen automatically, the run goes on headless.
TEST_F(CliWindow, WindowWithoutAnXServerIsRefusedUnlessChosenAutomatically) {
    int free_number = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(free_number))) free_number++;
    run_options options;
    options.env = {"DISPLAY=:" + std::to_string(free_number), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "TERM=dumb"};
    const run_result named = run_program(MOXELFX_PATH, {"--display=window", example("cube.rok")}, options);
    EXPECT_EQ(named.exit_status, 2);
    EXPECT_FALSE(named.timed_out);
    EXPECT_NE(named.err.find("moxelfx: cannot open a window: x11: no X server answers at DISPLAY=:" +
                             std::to_string(free_number)),
              std::string::npos)
        << named.err;
    const run_result automatic = run_program(MOXELFX_PATH, {example("cube.rok")}, options);
    EXPECT_EQ(automatic.exit_status, 0) << automatic.err;
    EXPECT_EQ(automatic.out, named.out);
}

TEST_F(CliWindow, BadScaleIsRefusedBeforeTheProgramRuns) {
    for (const char* value : {"0", "9", "", "x", "2x", "-1", "10", "02"}) {
        const run_result r =
            run_program(MOXELFX_PATH, {"--display=none", "--scale=" + std::string(value), example("cube.rok")});
        EXPECT_EQ(r.exit_status, 2) << value;
        EXPECT_EQ(r.out, "") << value;
        EXPECT_EQ(r.err, "moxelfx: --scale needs a whole number from 1 to 8, not '" + std::string(value) +
                             "' (see moxelfx --help)\n");
    }
    const run_result bare = run_program(MOXELFX_PATH, {"--scale", example("cube.rok")});
    EXPECT_EQ(bare.exit_status, 2);
    EXPECT_EQ(bare.err, "moxelfx: --scale needs a value: --scale=... (see moxelfx --help)\n");
}

// A headless run's --output picture of an example after some keys.
std::string headless_picture(const fs::path& file, const char* model, const std::string& keys) {
    const run_result r = run_program(
        MOXELFX_PATH, {"--display=none", "--keys=" + keys, "--output=" + file.string(), example(model), "-x30"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return contents(file);
}

// Dragging with the left button types Right for a step across and Down for
// one down (32 picture pixels each: 64 screen pixels at --scale=2), the
// wheel away Insert, a drag with Shift PgDn: the viewer ends on the picture
// those keys give it headless. The window is 1280 x 960, and F12 saves what
// it shows: the picture with each row twice, in four grey palette indices.
TEST_F(CliWindow, MouseTypesKeyWordsScaleSizesTheWindowAndF12SavesItsPicture) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const std::string script = R"(
"$2" --display=window --scale=2 --record=frames --output=window.png "$3" -x30 >out.txt 2>err.txt &
m=$!
wait_window '^moxelfx' || { kill $m; exit 7; }
# The mouse once the first picture is shown.
i=0; until [ -e frames/0001.png ] || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done
sleep 0.5
xdotool getwindowgeometry --shell "$w" > geometry.txt
step() { xdotool "$@"; sleep 0.5; }
step mousemove --window "$w" 400 400 mousedown 1 mousemove --window "$w" 480 410
step mousemove --window "$w" 490 490
step mouseup 1
step click 4
step keydown shift mousedown 1 mousemove --window "$w" 580 500
step keyup shift mouseup 1
step key --window "$w" F12
xdotool key --window "$w" Escape
wait $m; echo $? > status.txt
)";
    const run_result r = run_in_xvfb(
        scratch, script, {MOXELFX_PATH, fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok", scratch).string()});
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_EQ(r.exit_status, 0) << r.err << contents(scratch / "err.txt");
    EXPECT_EQ(contents(scratch / "status.txt"), "0\n") << contents(scratch / "err.txt");
    const std::string geometry = contents(scratch / "geometry.txt");
    EXPECT_NE(geometry.find("WIDTH=1280\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=960\n"), std::string::npos) << geometry;
    EXPECT_TRUE(contents(scratch / "window.png") ==
                headless_picture(scratch / "keys.png", "cube.rok", "Right,Down,Insert,PgDn,Esc"))
        << "the window's last picture is not the one of the keys";

    EXPECT_NE(contents(scratch / "err.txt").find("moxelfx: picture saved as moxelfx-0001.png"), std::string::npos);
    png_file_info saved, output;
    ASSERT_TRUE(png_inspect((scratch / "moxelfx-0001.png").c_str(), &saved));
    ASSERT_TRUE(png_inspect((scratch / "window.png").c_str(), &output));
    EXPECT_EQ(saved.width, 640u);
    ASSERT_EQ(saved.height, 480u);
    EXPECT_EQ(saved.bit_depth, 2);
    EXPECT_TRUE(saved.paletted);
    EXPECT_EQ(saved.palette, output.palette);
    ASSERT_EQ(output.height, 240u);
    for (size_t y = 0; y < 480; y++) ASSERT_EQ(saved.rows[y], output.rows[y / 2]) << "row " << y;
}

// The mesh view in the window: a small drag turns the model by its pixels,
// not in steps of 30 degrees, so a drag of 10 pixels already changes the
// picture, to the one the same drag gives headless.
TEST_F(CliWindow, SmallDragTurnsAMeshInTheWindow) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    const std::string script = R"(
"$2" --display=window --scale=1 --output=window.png "$3" --mesh-view -x30 >out.txt 2>err.txt &
m=$!
wait_window '^moxelfx' || { kill $m; exit 7; }
sleep 1
xdotool mousemove --window "$w" 300 200 mousedown 1; sleep 0.3
xdotool mousemove --window "$w" 310 200; sleep 0.3
xdotool mouseup 1; sleep 0.5
xdotool key --window "$w" Escape
wait $m; echo $? > status.txt
)";
    const run_result r = run_in_xvfb(
        scratch, script, {MOXELFX_PATH, fs::relative(fs::path(EXAMPLES_DIR) / "torus.rok", scratch).string()});
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_EQ(r.exit_status, 0) << r.err << contents(scratch / "err.txt");
    EXPECT_EQ(contents(scratch / "status.txt"), "0\n") << contents(scratch / "err.txt");
    const auto headless = [&](const char* keys) {
        const fs::path file = scratch / (std::string(keys) + ".png");
        const run_result h =
            run_program(MOXELFX_PATH, {"--display=none", std::string("--keys=") + keys, "--output=" + file.string(),
                                       example("torus.rok"), "--mesh-view", "-x30"});
        EXPECT_EQ(h.exit_status, 0) << h.err;
        return contents(file);
    };
    const std::string picture = contents(scratch / "window.png");
    EXPECT_NE(picture, headless("Esc")) << "a drag of 10 pixels left the picture as it was";
    EXPECT_EQ(picture, headless("Drag:10:0,Esc"));
}

// --watch in the window: a change the viewer refuses keeps the picture (F12
// saves it) with the reason in the title; a model saved by writing a new
// file and renaming it over the name starts the viewer afresh, and Escape ends
// the viewer on that model's picture.
TEST_F(CliWindow, WatchShowsTheChangedModelAndKeepsThePictureOfARefusedOne) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    fs::copy_file(fs::path(EXAMPLES_DIR) / "cube.rok", scratch / "m.rok");
    const std::string script = R"sh(
"$2" --display=window --watch --output=window.png m.rok -x30 >out.txt 2>err.txt &
m=$!
wait_window '^moxelfx - m.rok$' || { kill $m; exit 7; }
echo 'not a model' > m.rok
wait_window 'not a ROK model' || { kill $m; exit 6; }
xdotool getwindowname "$w" > title.txt
xdotool key --window "$w" F12; sleep 0.5
cp "$3" m.rok.new && mv m.rok.new m.rok
# The viewer starts afresh in the same process, and says so again.
i=0; until [ "$(grep -c 'Data Read' out.txt)" -ge 2 ] || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done
wait_window '^moxelfx - m.rok$' || { kill $m; exit 5; }
sleep 0.5
xdotool key --window "$w" Escape
wait $m; echo $? > status.txt
)sh";
    const run_result r = run_in_xvfb(
        scratch, script, {MOXELFX_PATH, fs::relative(fs::path(EXAMPLES_DIR) / "torus.rok", scratch).string()});
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_EQ(r.exit_status, 0) << r.err << contents(scratch / "err.txt");
    EXPECT_EQ(contents(scratch / "status.txt"), "0\n") << contents(scratch / "err.txt");
    EXPECT_EQ(contents(scratch / "title.txt"), "moxelfx - m.rok - m.rok is not a ROK model: no ROKU4 header line\n");
    EXPECT_TRUE(contents(scratch / "window.png") == headless_picture(scratch / "torus.png", "torus.rok", "Esc"))
        << "the window's last picture is not the torus";
    // What the window showed after the refused change: the cube, each row twice.
    png_file_info saved, cube;
    headless_picture(scratch / "cube.png", "cube.rok", "Esc");
    ASSERT_TRUE(png_inspect((scratch / "moxelfx-0001.png").c_str(), &saved));
    ASSERT_TRUE(png_inspect((scratch / "cube.png").c_str(), &cube));
    ASSERT_EQ(saved.height, 480u);
    for (size_t y = 0; y < 480; y++) ASSERT_EQ(saved.rows[y], cube.rows[y / 2]) << "row " << y;
}

}  // namespace

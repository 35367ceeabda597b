// The window from the outside, under SDL's dummy video driver: driven by
// --keys, it records exactly the pictures that a headless run records. And
// on an X server of its own (Xvfb) that dies under the window: the viewer
// ends at once with a reason and still writes its --output picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/run_program.h"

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
    const std::string keys = "Enter,a,Esc,Tab,Up,w";   // Up gives two characters
    const fs::path window = record(DITHDEMO_PATH, "window", keys + ",x", {});
    const fs::path none = record(DITHDEMO_PATH, "none", keys + ",x", {});
    expect_same_pictures(window, none, 8);
}

bool on_path(const char* tool) {
    return run_program("/bin/sh", {"-c", std::string("command -v ") + tool}).exit_status == 0;
}

TEST_F(CliWindow, LostXServerEndsTheViewerWithAReasonAndItsPicture) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    // Xvfb picks a free display and names it on descriptor 3; once the
    // window is there, the server is killed under it.
    const std::string script = R"(cd "$1" || exit 9
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>display.txt 2>/dev/null &
x=$!
i=0; while [ ! -s display.txt ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
[ -s display.txt ] || { kill $x; exit 8; }
d=:$(head -n 1 display.txt)
DISPLAY=$d "$2" --display=window --output=window.png "$3" >out.txt 2>err.txt &
m=$!
i=0; until DISPLAY=$d xdotool search --name '^moxelfx' >/dev/null 2>&1 || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done
kill $x
wait $m; echo $? > status.txt
)";
    run_options options;
    options.env = {"SDL_VIDEODRIVER="};
    const run_result r = run_program("/bin/sh", {"-c", script, "sh", scratch.string(), MOXELFX_PATH,
                                                 fs::relative(fs::path(EXAMPLES_DIR) / "cube.rok", scratch).string()},
                                     options);
    if (r.exit_status == 8) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_FALSE(r.timed_out) << "the viewer did not end when its X server died";
    EXPECT_EQ(contents(scratch / "status.txt"), "2\n");
    EXPECT_EQ(contents(scratch / "err.txt"), "moxelfx: the connection to the X server was lost\n");
    // The picture is the first frame, as a headless run leaves it.
    const run_result none = run_program(MOXELFX_PATH, {"--display=none", "--output=" + (scratch / "none.png").string(),
                                                       example("cube.rok")});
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
    options.env = {"DISPLAY=:" + std::to_string(free_number), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                   "TERM=dumb"};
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

}  // namespace

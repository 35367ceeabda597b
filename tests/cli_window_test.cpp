// The window from the outside, under SDL's dummy video driver: driven by
// --keys, it records exactly the pictures that a headless run records.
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

}  // namespace

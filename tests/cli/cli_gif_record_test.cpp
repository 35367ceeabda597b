// Animated GIF recordings of whole runs: read back with giflib's decoder,
// every frame is the PNG picture that --record writes to a folder in the
// same run, each row twice; repeat counts in --keys; a recording that cannot
// be written leaves no file and ends the run with status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pictures/gif.h"
#include "pictures/png.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_path.h"

namespace fs = std::filesystem;

namespace {

const std::string torus = std::string(EXAMPLES_DIR) + "/torus.rok";

// A folder of its own for each test, empty.
std::string fresh_dir(const std::string& name) {
    const std::string dir = temp_path(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

run_result run_headless(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), "--display=none");
    return run_program(program, args);
}

std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Frame by frame: the GIF's pictures against the PNG pictures of the folder.
void expect_same_frames(const gif_file_info& gif, const std::string& png_dir) {
    const std::vector<std::string> names = folder_names(png_dir);
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(gif.frames.size(), names.size());
    std::vector<uint8_t> vram(256 * 240);
    for (size_t f = 0; f < names.size(); f++) {
        ASSERT_TRUE(png_read_display((png_dir + "/" + names[f]).c_str(), vram.data()));
        int wrong = 0;
        for (uint32_t y = 0; y < 480 && wrong < 5; y++) {
            for (uint32_t x = 0; x < 640; x++) {
                const int want = (vram[(y / 2) * 256 + x / 4] >> ((x % 4) * 2)) & 3;
                const int got = gif.frames[f][y * 640 + x];
                if (got != want && ++wrong <= 5) {
                    ADD_FAILURE() << "frame " << f + 1 << " pixel (" << x << ", " << y << ") is " << got
                                  << ", the PNG picture has " << want;
                }
            }
        }
    }
}

struct recorded_run {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    size_t frames;  // key waits of the run
};

TEST(CliGifRecord, EveryFrameIsThePngPictureOfTheSameRunWithRowsDoubled) {
    const recorded_run runs[] = {
        // One wait per key, and the first picture before them.
        {"viewer", MOXELFX_PATH, {"--keys=Right*12,w,Up,F3,Insert,Tab,Esc", torus, "-x30"}, 18},
        // An extended key passes two of the demo's waits.
        {"demo", DITHDEMO_PATH, {"--keys=a,Space,Up,Tab,Esc,z"}, 8},
    };
    for (const recorded_run& r : runs) {
        SCOPED_TRACE(r.what);
        const std::string dir = fresh_dir("gif_same_run");
        const std::string gif_path = dir + "/run.GIF";  // the ending in any case
        std::vector<std::string> args = r.args;
        args.push_back("--record=" + dir + "/pictures");
        args.push_back("--record=" + gif_path);
        const run_result result = run_headless(r.program, args);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        gif_file_info gif;
        ASSERT_TRUE(gif_inspect(gif_path.c_str(), &gif));
        EXPECT_EQ(gif.width, 640u);
        EXPECT_EQ(gif.height, 480u);
        const std::vector<std::array<uint8_t, 3>> greys = {{255, 255, 255}, {170, 170, 170}, {85, 85, 85}, {0, 0, 0}};
        EXPECT_EQ(gif.palette, greys);
        EXPECT_TRUE(gif.loops);
        EXPECT_EQ(gif.frames.size(), r.frames);
        EXPECT_EQ(gif.delays, std::vector<uint16_t>(gif.frames.size(), GIF_FRAME_DELAY));
        expect_same_frames(gif, dir + "/pictures");
        // Nothing but the pictures and the GIF is left in the folder.
        EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"pictures", "run.GIF"}));
        fs::remove_all(dir);
    }
}

TEST(CliGifRecord, ThePaletteOptionGivesTheColoursAndKeepsThePixels) {
    const std::string dir = fresh_dir("gif_palette");
    const std::vector<std::string> keys = {"--keys=Right,PgUp", torus};
    std::vector<std::string> grey = keys, lcd = keys;
    grey.push_back("--record=" + dir + "/grey.gif");
    lcd.insert(lcd.end(), {"--palette=lcd", "--record=" + dir + "/lcd.gif"});
    ASSERT_EQ(run_headless(MOXELFX_PATH, grey).exit_status, 0);
    ASSERT_EQ(run_headless(MOXELFX_PATH, lcd).exit_status, 0);
    gif_file_info grey_gif, lcd_gif;
    ASSERT_TRUE(gif_inspect((dir + "/grey.gif").c_str(), &grey_gif));
    ASSERT_TRUE(gif_inspect((dir + "/lcd.gif").c_str(), &lcd_gif));
    EXPECT_TRUE(lcd_gif.frames == grey_gif.frames);
    ASSERT_EQ(lcd_gif.palette.size(), 4u);
    // The tint is greenish from the lightest to the darkest.
    for (const auto& colour : lcd_gif.palette) EXPECT_GT(colour[1], colour[2]);
    EXPECT_NE(lcd_gif.palette, grey_gif.palette);
    fs::remove_all(dir);
}

TEST(CliGifRecord, ARepeatCountRecordsTheSameAsTheKeysWrittenOut) {
    const std::string dir = fresh_dir("gif_repeat");
    std::string written_out = "--keys=";
    for (int i = 0; i < 36; i++) written_out += "Right,";
    written_out += "Esc";
    ASSERT_EQ(
        run_headless(MOXELFX_PATH, {"--keys=Right*36,Esc", torus, "--record=" + dir + "/counted.gif"}).exit_status, 0);
    ASSERT_EQ(run_headless(MOXELFX_PATH, {written_out, torus, "--record=" + dir + "/written.gif"}).exit_status, 0);
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string counted = bytes(dir + "/counted.gif");
    EXPECT_FALSE(counted.empty());
    EXPECT_EQ(counted, bytes(dir + "/written.gif"));
    gif_file_info gif;
    ASSERT_TRUE(gif_inspect((dir + "/counted.gif").c_str(), &gif));
    EXPECT_EQ(gif.frames.size(), 37u);
    EXPECT_TRUE(gif.frames[1] != gif.frames[0]) << "the first Right turns the model";
    fs::remove_all(dir);
}

TEST(CliGifRecord, AFileThatCannotBeWrittenLeavesNothingAndEndsWithStatus2) {
    const std::string dir = fresh_dir("gif_refused");
    fs::create_directory(dir + "/folder.gif");
    ASSERT_EQ(mkfifo((dir + "/pipe.gif").c_str(), 0600), 0);
    std::ofstream(dir + "/plain") << "x";
    struct refusal {
        std::string path, reason;
    };
    const refusal refusals[] = {
        {dir + "/missing/run.gif", "No such file or directory"},
        {dir + "/folder.gif", "Is a directory"},
        {dir + "/pipe.gif", "not a plain file"},
        {dir + "/plain/run.gif", "Not a directory"},
        {dir + "/" + std::string(252, 'x') + ".gif", "File name too long"},
    };
    for (const refusal& r : refusals) {
        const run_result result = run_headless(MOXELFX_PATH, {"--keys=Right", torus, "--record=" + r.path});
        EXPECT_EQ(result.exit_status, 2) << r.path;
        EXPECT_EQ(result.err, "moxelfx: cannot write " + r.path + ": " + r.reason + "\n");
        EXPECT_EQ(result.out, "") << "the viewer never started";
    }
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"folder.gif", "pipe.gif", "plain"}));
    // The longest name a folder takes still works: the scratch name is cut.
    const std::string longest = std::string(251, 'x') + ".gif";
    EXPECT_EQ(run_headless(MOXELFX_PATH, {"--keys=Right", torus, "--record=" + dir + "/" + longest}).exit_status, 0);
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"folder.gif", "pipe.gif", "plain", longest}));
    fs::remove_all(dir);
}

TEST(CliGifRecord, ADiskThatFillsUpRemovesTheScratchFile) {
    // A file size limit of 4 KiB (SIGXFSZ ignored, so the write fails with
    // EFBIG): the short run fails when the file is completed, the long one
    // while it records.
    for (const char* keys : {"--keys=Right", "--keys=Right*36,Up*36"}) {
        SCOPED_TRACE(keys);
        const std::string dir = fresh_dir("gif_full");
        const std::string path = dir + "/run.gif";
        const run_result result =
            run_program("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", MOXELFX_PATH,
                                    "--display=none", keys, torus, "--record=" + path});
        EXPECT_EQ(result.exit_status, 3);  // a picture that could not be written
        EXPECT_EQ(result.err, "moxelfx: cannot write " + path + ": File too large\n");
        EXPECT_TRUE(folder_names(dir).empty());
        fs::remove_all(dir);
    }
}

TEST(CliGifRecord, ARunWithoutAKeyWaitWritesNoFile) {
    const std::string dir = fresh_dir("gif_no_wait");
    const run_result result = run_headless(MOXELFX_PATH, {dir + "/no-model.rok", "--record=" + dir + "/run.gif"});
    EXPECT_EQ(result.exit_status, 2);  // the viewer's own end: no model file
    EXPECT_TRUE(folder_names(dir).empty());
    fs::remove_all(dir);
}

}  // namespace

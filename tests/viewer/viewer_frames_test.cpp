// Whole runs of the viewer with scripted keys: the pictures it leaves on the
// display, worked out pixel by pixel from the fill, line and dither rules,
// the order of the initial turns, when faces are sorted again, Escape, and
// one recorded picture per key wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "pictures/png.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using picture = std::vector<uint8_t>;  // 240 rows of 256 bytes

// Dither table rows used below (bytes for cell rows 0..3).
constexpr std::array<uint8_t, 4> level_0 = {0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 4> level_6 = {0x44, 0x10, 0x44, 0x01};
constexpr std::array<uint8_t, 4> level_9 = {0x44, 0x51, 0x44, 0x11};
constexpr std::array<uint8_t, 4> level_36 = {0xEE, 0xAA, 0xEE, 0xAA};
constexpr std::array<uint8_t, 4> level_39 = {0xEE, 0xBA, 0xEE, 0xBB};
constexpr std::array<uint8_t, 4> level_45 = {0xFE, 0xFF, 0xEE, 0xFF};

int pattern_value(const std::array<uint8_t, 4>& level, int x, int y) {
    return (level[static_cast<size_t>(y % 4)] >> (2 * (x % 4))) & 3;
}

int value_at(const picture& p, int x, int y) { return (p[static_cast<size_t>(y * 256 + x / 4)] >> (2 * (x % 4))) & 3; }

// A picture every pixel of which has the pattern of one level.
std::vector<int> filled_with(const std::array<uint8_t, 4>& level) {
    std::vector<int> v(640 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) v[static_cast<size_t>(y * 640 + x)] = pattern_value(level, x, y);
    return v;
}

void paint(std::vector<int>& v, int y, int x1, int x2, const std::array<uint8_t, 4>& level) {
    for (int x = x1; x <= x2; ++x) v[static_cast<size_t>(y * 640 + x)] = pattern_value(level, x, y);
}

void expect_picture(const picture& got, const std::vector<int>& want) {
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int w = want[static_cast<size_t>(y * 640 + x)];
            if (value_at(got, x, y) != w && ++wrong <= 10) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << value_at(got, x, y) << ", expected " << w;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
}

// The 4 x 4 cell whose top left pixel is (x, y), a multiple of 4, shows level.
void expect_cell(const picture& p, int x, int y, const std::array<uint8_t, 4>& level, const char* what) {
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(p[static_cast<size_t>((y + r) * 256 + x / 4)], level[static_cast<size_t>((y + r) % 4)])
            << what << ", cell row " << r;
    }
}

// Model coordinate (as ROK text) of screen position s at zoom 512, where one
// pixel is one 1/512 unit: exact in decimal.
std::string at_zoom_512(int s, int centre) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9f", (s - centre) / 512.0);
    return buffer;
}

std::array<std::string, 3> screen_point(int sx, int sy) { return {at_zoom_512(sx, 320), at_zoom_512(sy, 120), "0"}; }

std::array<std::string, 3> units(double x, double y, double z) {
    char bx[32], by[32], bz[32];
    std::snprintf(bx, sizeof bx, "%.9f", x);
    std::snprintf(by, sizeof by, "%.9f", y);
    std::snprintf(bz, sizeof bz, "%.9f", z);
    return {bx, by, bz};
}

// Palette: entry 0 black (darkness 30), entry 1 white (darkness 0).
std::vector<std::array<int, 6>> black_white_palette() {
    std::vector<std::array<int, 6>> p = {{0, 0, 0, 0, 0, 0}, {255, 255, 255, 0, 0, 0}};
    for (int k = 2; k < 13; ++k) p.push_back({255, 255, 255, 0, 0, 0});
    return p;
}

class ViewerRun : public ::testing::Test {
protected:
    fs::path scratch;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  ("moxel-viewer-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    std::string write_model(const std::string& name, const rok_test_model& m) {
        return rok_write_temp(name, rok_join(rok_lines(m)));
    }

    // Runs the viewer headless and reads back the picture it leaves.
    picture run_viewer(const std::string& keys, const std::vector<std::string>& args, int* status = nullptr) {
        const std::string out = (scratch / "out.png").string();
        fs::remove(out);
        std::vector<std::string> all = {"--display=none", "--keys=" + keys, "--output=" + out};
        all.insert(all.end(), args.begin(), args.end());
        const run_result r = run_program(MOXELFX_PATH, all);
        if (status != nullptr) *status = r.exit_status;
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        picture p(240 * 256, 0xCC);
        EXPECT_TRUE(png_read_display(out.c_str(), p.data())) << "no picture from keys " << keys;
        return p;
    }
};

// At zoom 512 a model unit of 1/512 is one pixel, so the corners land where
// the model puts them. A black triangle at depth 0 gets shade 0 + 30 + 9 = 39,
// a white quadrilateral shade 9.
TEST_F(ViewerRun, ShadedTriangleAndQuadrilateral) {
    rok_test_model m;
    m.points = {screen_point(0, 0),   screen_point(8, 2),   screen_point(2, 6),  screen_point(10, 10),
                screen_point(20, 10), screen_point(20, 15), screen_point(10, 15)};
    m.lines = {{{1, 2}}, {{2, 3}}, {{3, 1}}, {{4, 5}}, {{5, 6}}, {{6, 7}}, {{7, 4}}};
    m.faces = {{3, 0, {1, 2, 3}}, {4, 1, {4, 5, 6, 7}}};
    m.palette = black_white_palette();
    const std::string model = write_model("faces.rok", m);

    std::vector<int> want = filled_with(level_0);
    const int spans[7][2] = {{0, 0}, {0, 4}, {0, 8}, {0, 6}, {1, 5}, {1, 3}, {1, 2}};
    for (int y = 0; y < 7; ++y) paint(want, y, spans[y][0], spans[y][1], level_39);
    for (int y = 10; y <= 14; ++y) paint(want, y, 10, 20, level_9);  // row 15 is left out

    expect_picture(run_viewer("", {model, "-b512"}), want);
}

// Wire frames: every line in shade 49 (solid 3) on background 0.
TEST_F(ViewerRun, WireFrameLines) {
    rok_test_model m;
    m.points = {screen_point(600, 100), screen_point(610, 103), screen_point(0, 0), screen_point(3, 10),
                screen_point(2, 1),     screen_point(7, 3),     screen_point(10, 3)};
    m.lines = {{{1, 2}}, {{3, 4}}, {{5, 6}}, {{3, 7}}};
    m.faces = {{3, 0, {2, 3, 4}}};
    m.palette = black_white_palette();
    const std::string model = write_model("lines.rok", m);

    const int pixels[][2] = {
        // (600, 100)-(610, 103)
        {600, 98},
        {601, 98},
        {602, 98},
        {603, 99},
        {604, 99},
        {605, 99},
        {606, 99},
        {607, 100},
        {608, 100},
        {609, 100},
        {610, 101},
        // (0, 0)-(3, 10)
        {0, 0},
        {0, 1},
        {0, 2},
        {0, 3},
        {1, 4},
        {1, 5},
        {1, 6},
        {2, 7},
        {2, 8},
        {2, 9},
        {2, 10},
        // (2, 1)-(7, 3)
        {2, 0},
        {3, 1},
        {4, 1},
        {5, 2},
        {6, 2},
        {7, 2},
        // (0, 0)-(10, 3)
        {1, 0},
        {3, 0},
        {4, 1},
        {5, 1},
        {6, 1},
        {8, 2},
        {9, 2},
        {10, 2},
    };
    std::vector<int> want = filled_with(level_0);
    for (const auto& p : pixels) want[static_cast<size_t>(p[1] * 640 + p[0])] = 3;
    expect_picture(run_viewer("", {model, "-b512", "-w"}), want);

    // F10: the frame after it still has the old background, and the lines
    // already take shade 0 for the new one, so nothing at all shows.
    expect_picture(run_viewer("F10", {model, "-b512", "-w"}), filled_with(level_0));

    // One redraw later the background is 45 and the lines are shade 0.
    std::vector<int> later = filled_with(level_45);
    for (const auto& p : pixels) later[static_cast<size_t>(p[1] * 640 + p[0])] = 0;
    expect_picture(run_viewer("F10,w", {model, "-b512", "-w"}), later);
}

// Two faces that lie over each other: A, large and white, at depth +1 (far),
// and B, small and black, at depth -1 (near); both are symmetric about x = 0,
// so half a turn about y keeps them in place on the screen and swaps their
// depths. The cell at the picture centre shows whichever was painted last:
//   B at depth -1: shade -3 + 30 + 9 = 36;  A at depth -1: -3 + 0 + 9 = 6.
class SortRun : public ViewerRun {
protected:
    std::string model;
    void SetUp() override {
        ViewerRun::SetUp();
        rok_test_model m;
        m.points = {units(-1, -0.5, 1),    units(1, -0.5, 1),    units(0, 0.5, 1),
                    units(-0.3, -0.2, -1), units(0.3, -0.2, -1), units(0, 0.2, -1)};
        m.lines = {{{1, 2}}, {{2, 3}}, {{3, 1}}, {{4, 5}}, {{5, 6}}, {{6, 4}}};
        m.faces = {{3, 1, {1, 2, 3}}, {3, 0, {4, 5, 6}}};
        m.palette = black_white_palette();
        model = write_model("pair.rok", m);
    }
    void expect_centre(const std::string& keys, const std::array<uint8_t, 4>& level) {
        const picture p = run_viewer(keys, {model});
        expect_cell(p, 320, 120, level, keys.c_str());
    }
};

TEST_F(SortRun, FacesArePaintedBackToFront) {
    expect_centre("", level_36);
    expect_centre("Left,Left,Left,Left,Left,Left", level_6);
    expect_centre("Right,Right,Right,Right,Right,Right", level_6);
}

TEST_F(SortRun, KeysThatKeepTheDepthOrderSkipTheSort) {
    const char* half_turn = "Left,Left,Left,Left,Left,Left";
    // In the wire frame the flag set by a zoom key or a turn about z waits
    // for the first shaded frame, which then paints in the old order with
    // the old depth keys.
    for (const char* keep : {"Delete", "Insert", "BackSpace", "Enter", "PgUp", "PgDn"}) {
        const std::string keys = std::string("w,") + half_turn + "," + keep + ",p";
        expect_centre(keys, level_36);
        // The next redraw sorts again.
        expect_centre(keys + ",F1", level_6);
    }
    // Without such a key the first shaded frame sorts.
    expect_centre(std::string("w,") + half_turn + ",p", level_6);
}

// The initial turns are made about x, then y, then z, whatever the order of
// the options. Each is worked out here by hand: with sin 90 = 511 and
// cos 90 = 0, a turn about x gives (x, -511z >> 9, 511y >> 9) and a turn
// about z gives (511y >> 9, -511x >> 9, z). The hand-turned model, shown
// without turns, must give the same picture.
struct fixed_point {
    int64_t x, y, z;
};

int64_t shr9(int64_t v) { return v >> 9; }  // arithmetic: toward minus infinity
fixed_point turn_x90(fixed_point p) { return {p.x, shr9(-511 * p.z), shr9(511 * p.y)}; }
fixed_point turn_z90(fixed_point p) { return {shr9(511 * p.y), shr9(-511 * p.x), p.z}; }

std::array<std::string, 3> as_text(fixed_point p) {
    return units(static_cast<double>(p.x) / 512, static_cast<double>(p.y) / 512, static_cast<double>(p.z) / 512);
}

TEST_F(ViewerRun, InitialTurnsXThenYThenZ) {
    // Two faces over each other once turned: face 0 ends near, face 1 far.
    const std::vector<fixed_point> points = {
        {-256, -256, -256}, {256, -256, -256}, {0, -256, 256}, {-128, 256, -128}, {256, 256, 128}, {0, 256, 256},
    };
    rok_test_model m;
    m.lines = {{{1, 2}}, {{2, 3}}, {{3, 1}}, {{4, 5}}, {{5, 6}}, {{6, 4}}};
    m.faces = {{3, 0, {1, 2, 3}}, {3, 1, {4, 5, 6}}};
    m.palette = black_white_palette();
    rok_test_model x_then_z = m, z_then_x = m;
    for (const fixed_point& p : points) {
        m.points.push_back(as_text(p));
        x_then_z.points.push_back(as_text(turn_z90(turn_x90(p))));
        z_then_x.points.push_back(as_text(turn_x90(turn_z90(p))));
    }
    const std::string plain = write_model("plain.rok", m);
    const picture by_hand = run_viewer("", {write_model("x_then_z.rok", x_then_z)});
    const picture other_order = run_viewer("", {write_model("z_then_x.rok", z_then_x)});
    ASSERT_NE(by_hand, other_order);
    ASSERT_NE(by_hand, picture(240 * 256, 0));

    EXPECT_EQ(run_viewer("", {plain, "-x90", "-z90"}), by_hand);
    EXPECT_EQ(run_viewer("", {plain, "-z90", "-x90"}), by_hand);
    EXPECT_EQ(run_viewer("", {plain, "-z90", "-y0", "-x90"}), by_hand);
}

TEST_F(ViewerRun, EscapeLeavesTheLastFrame) {
    rok_test_model m = rok_triangle_model();
    const std::string model = write_model("triangle.rok", m);
    int status = -1;
    const picture turned = run_viewer("Up", {model});
    const picture escaped = run_viewer("Up,Esc,Down,Down", {model}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(escaped, turned);
    EXPECT_NE(escaped, run_viewer("", {model}));
}

// Every entry into the key wait records the display, also after a key that
// draws nothing.
TEST_F(ViewerRun, OnePicturePerKeyWait) {
    const std::string model = write_model("triangle.rok", rok_triangle_model());
    const fs::path dir = scratch / "record";
    fs::create_directories(dir);
    const run_result r = run_program(
        MOXELFX_PATH, {"--display=none", "--keys=a,Home,Ctrl+F9,Ctrl+F10,W,P,Up", "--record=" + dir.string(), model});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 8u);  // the first wait, one after each of the seven keys

    std::vector<picture> pictures;
    for (const fs::path& f : files) {
        picture p(240 * 256, 0);
        ASSERT_TRUE(png_read_display(f.c_str(), p.data())) << f;
        pictures.push_back(p);
    }
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(pictures[i], pictures[0]) << "after key " << i;
    EXPECT_NE(pictures[7], pictures[0]);
}

TEST_F(ViewerRun, StartWithoutAModel) {
    const run_result none = run_program(MOXELFX_PATH, {"--display=none"});
    EXPECT_EQ(none.exit_status, 0);
    const run_result missing = run_program(MOXELFX_PATH, {"--display=none", (scratch / "no-such-file.rok").string()});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_NE(missing.out.find("\tMOXELHX.exe [input.rok]\n"), std::string::npos) << missing.out;
}

}  // namespace

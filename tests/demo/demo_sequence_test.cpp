// The demo: its random sequence, and headless runs whose recorded pictures
// (one per key wait) are checked against what each stage must leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo.h"
#include "pictures/png.h"
#include "tests/support/reference_raster.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using picture = std::vector<uint8_t>;  // 240 rows of 256 bytes

constexpr std::array<uint8_t, 4> level_5 = {0x44, 0x10, 0x44, 0x00};
constexpr std::array<uint8_t, 4> level_8 = {0x44, 0x11, 0x44, 0x11};
constexpr std::array<uint8_t, 4> level_30 = {0xA9, 0xAA, 0x9A, 0xAA};

int value_at(const picture& p, int x, int y) { return (p[static_cast<size_t>(y * 256 + x / 4)] >> (2 * (x % 4))) & 3; }

int pattern_value(const std::array<uint8_t, 4>& level, int x, int y) {
    return (level[static_cast<size_t>(y % 4)] >> (2 * (x % 4))) & 3;
}

// A level's pattern from the threshold rule: cell (c, r) at level L takes
// min(3, L div 16 + (T[r][c] < L mod 16)).
std::array<uint8_t, 4> level_pattern(int level) {
    static const int threshold[4][4] = {{15, 3, 12, 0}, {7, 11, 4, 8}, {13, 1, 14, 2}, {5, 9, 6, 10}};
    std::array<uint8_t, 4> rows{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int value = std::min(3, level / 16 + (threshold[r][c] < level % 16 ? 1 : 0));
            rows[static_cast<size_t>(r)] = static_cast<uint8_t>(rows[static_cast<size_t>(r)] | value << (2 * c));
        }
    return rows;
}

// A sloped or straight line, one pixel per step of its major axis, the other
// coordinate from an 8.8 slope and intercept (both truncated), as the
// rasteriser's line rule has it. Coordinates here stay well inside 16 bits.
void reference_line(reference_raster& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* pattern) {
    if (x1 == x2) {
        for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y) r.pixel(x1, y, pattern);
        return;
    }
    if (y1 == y2) {
        r.span(x1, y1, x2, pattern);
        return;
    }
    const int32_t dx = x2 - x1, dy = y2 - y1, c = (x2 * y1 - x1 * y2) * 256;
    if (std::abs(dy) < std::abs(dx)) {
        const int32_t slope = dy * 256 / dx, intercept = c / dx;
        for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            r.pixel(x, (x * slope + intercept) >> 8, pattern);
    } else {
        const int32_t slope = dx * 256 / dy, intercept = c / (y1 - y2);
        for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            r.pixel((y * slope + intercept) >> 8, y, pattern);
    }
}

// The visible bytes of two pictures differ nowhere.
void expect_same_display(const picture& got, const reference_raster& want, const char* what) {
    for (int y = 0; y < 240; ++y)
        for (int b = 0; b < 160; ++b) {
            const size_t at = static_cast<size_t>(y * 256 + b);
            ASSERT_EQ(got[at], want.bytes[at]) << what << ": byte " << b << " of row " << y;
        }
}

TEST(DemoRandom, PortableGeneratorWithSeedOne) {
    // The generator worked by hand: next = next * 1103515245 + 12345 in
    // 32 bits, value = (next / 65536) mod 32768.
    uint32_t next = 1;
    std::vector<int> by_hand;
    for (int i = 0; i < 5; ++i) {
        next = next * 1103515245u + 12345u;
        by_hand.push_back(static_cast<int>((next / 65536u) % 32768u));
    }
    const std::vector<int> first = {16838, 5758, 10113, 17515, 31051};
    ASSERT_EQ(by_hand, first);

    demo_srand(1);
    for (int v : first) EXPECT_EQ(demo_rand(), v);
    demo_srand(1);
    EXPECT_EQ(demo_rand(), 16838);
}

class DemoRun : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir =
            fs::temp_directory_path() / ("moxel-demo-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The pictures recorded at the key waits of one run, in order.
    std::vector<picture> record(const std::string& keys, const std::string& name) {
        const fs::path out = dir / name;
        fs::create_directories(out);
        const run_result r =
            run_program(DITHDEMO_PATH, {"--display=none", "--keys=" + keys, "--record=" + out.string()});
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".png") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<picture> pictures;
        for (const fs::path& f : files) {
            picture p(240 * 256, 0);
            EXPECT_TRUE(png_read_display(f.c_str(), p.data())) << f;
            pictures.push_back(p);
        }
        return pictures;
    }
};

const char* const eight_keys = "Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter";

TEST_F(DemoRun, OnePicturePerKeyWait) {
    EXPECT_EQ(record(eight_keys, "all").size(), 8u);
    // With the keys used up the third wait still records, then the run ends.
    const std::vector<picture> two = record("Enter,a", "two");
    EXPECT_EQ(two.size(), 3u);
    // An extended key gives two characters and so satisfies two waits.
    const std::vector<picture> up = record("Up", "up");
    ASSERT_EQ(up.size(), 3u);
    EXPECT_EQ(up, two);
}

TEST_F(DemoRun, StagePictures) {
    const std::vector<picture> p = record(eight_keys, "stages");
    ASSERT_EQ(p.size(), 8u);

    // Stage 1: the largest box (639, 238) is the last one drawn and only
    // partly erased; its bottom row and right column stay solid. The filled
    // triangle's top corner (0, 0) takes shade 30.
    for (int x = 0; x < 640; ++x) {
        EXPECT_EQ(value_at(p[0], x, 238), 3) << "row 238, x " << x;
        EXPECT_EQ(value_at(p[0], x, 239), 0) << "row 239, x " << x;
    }
    for (int y = 21; y <= 238; ++y) EXPECT_EQ(value_at(p[0], 639, y), 3) << "column 639, y " << y;
    EXPECT_EQ(value_at(p[0], 0, 0), pattern_value(level_30, 0, 0));
    for (int x = 1; x <= 630; ++x) EXPECT_EQ(value_at(p[0], x, 0), 0) << "row 0, x " << x;
    for (int x = 631; x <= 639; ++x) EXPECT_EQ(value_at(p[0], x, 0), 3) << "row 0, x " << x;

    // Stage 2: the whole visible display in the pattern of level 5.
    for (int y = 0; y < 240; ++y)
        for (int b = 0; b < 160; ++b)
            ASSERT_EQ(p[1][static_cast<size_t>(y * 256 + b)], level_5[static_cast<size_t>(y % 4)])
                << "byte " << b << " of row " << y;

    // Stages 3 and 4: the off-screen background (shade 30) reaches the
    // display in whole bytes: columns 0..203, then 0..503. Below the
    // triangle the rest still shows stage 2.
    auto expect_copied_up_to = [&](const picture& pic, int last_copied) {
        for (int y = 101; y < 240; ++y)
            for (int x = 0; x < 640; ++x) {
                const int want = x <= last_copied ? pattern_value(level_30, x, y) : pattern_value(level_5, x, y);
                ASSERT_EQ(value_at(pic, x, y), want) << "pixel (" << x << ", " << y << ")";
            }
    };
    expect_copied_up_to(p[2], 203);
    expect_copied_up_to(p[3], 503);

    // Stage 6: the last and narrowest pair of the fan, shade 208 mod 50 = 8.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(p[5][static_cast<size_t>((116 + r) * 256 + 256 / 4)], level_8[static_cast<size_t>(r)]);
        EXPECT_EQ(p[5][static_cast<size_t>((116 + r) * 256 + 384 / 4)], level_8[static_cast<size_t>(r)]);
    }

    // Stage 7: the outermost discs are shades 50, 49, 48, all solid; the
    // innermost is shade 49.
    EXPECT_EQ(value_at(p[6], 518, 120), 3);
    EXPECT_EQ(value_at(p[6], 519, 120), 3);
    EXPECT_EQ(value_at(p[6], 320, 120), 3);
}

// Stage 5 draws 30 triangles from the unseeded generator over the whole
// off-screen picture (shade 30, with the shade-5 triangle), and stage 8
// draws 50 filled boxes and 64 lines over everything before it.
TEST_F(DemoRun, RandomTrianglesAndTheLastStageFollowTheGenerator) {
    const std::vector<picture> p = record(eight_keys, "stages");
    ASSERT_EQ(p.size(), 8u);

    // The first seven values, 16838 5758 10113 17515 31051 5627 23010, make
    // the first triangle: shade 25 and corners (449, 41), (606, 128), (197, 42).
    demo_srand(1);
    int16_t first[7];
    for (int16_t& value : first) value = static_cast<int16_t>(demo_rand());
    const auto scale = [](int16_t value, int32_t range) { return static_cast<int16_t>(value * range / 32768); };
    EXPECT_EQ(scale(first[0], 50), 25);
    EXPECT_EQ(scale(first[6], 640), 449);
    EXPECT_EQ(scale(first[5], 240), 41);
    EXPECT_EQ(scale(first[4], 640), 606);
    EXPECT_EQ(scale(first[3], 240), 128);
    EXPECT_EQ(scale(first[2], 640), 197);
    EXPECT_EQ(scale(first[1], 240), 42);

    std::vector<uint8_t> blank(240 * 256, 0);
    reference_raster stage5(blank.data(), 256, 240);
    const std::array<uint8_t, 4> shade30 = level_pattern(30), shade5 = level_pattern(5);
    for (int y = 0; y < 240; ++y) stage5.span(0, y, 1023, shade30.data());
    stage5.fill_triangle(0, 0, 100, 100, 639, 20, shade5.data());
    demo_srand(1);
    for (int k = 0; k < 30; ++k) {
        int16_t r[7];
        for (int16_t& value : r) value = static_cast<int16_t>(demo_rand());
        const std::array<uint8_t, 4> shade = level_pattern(scale(r[0], 50));
        stage5.fill_triangle(scale(r[6], 640), scale(r[5], 240), scale(r[4], 640), scale(r[3], 240), scale(r[2], 640),
                             scale(r[1], 240), shade.data());
    }
    expect_same_display(p[4], stage5, "stage 5");

    reference_raster stage8(blank.data(), 256, 240);
    for (int n = 0; n < 50; ++n) {
        const std::array<uint8_t, 4> shade = level_pattern(n);
        for (int y = 0; y < 240; ++y) stage8.span(0, y, 639 - 10 * n, shade.data());
    }
    for (int x = 0; x < 640; x += 10) {
        const std::array<uint8_t, 4> shade = level_pattern((x / 10) % 50);
        reference_line(stage8, x, 0, 639 - x, 239, shade.data());
    }
    expect_same_display(p[7], stage8, "stage 8");
}

TEST_F(DemoRun, RandomTrianglesAreTheSameEveryRun) {
    const std::vector<picture> a = record("Enter,Enter,Enter,Enter", "a");
    const std::vector<picture> b = record("Enter,Enter,Enter,Enter", "b");
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(a[4], b[4]);
    EXPECT_NE(a[4], a[3]);
}

}  // namespace

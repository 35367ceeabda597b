// The demo: its random sequence, and headless runs whose recorded pictures
// (one per key wait) are checked against what each stage must leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo.h"
#include "platform/display/png.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

using picture = std::vector<uint8_t>;   // 240 rows of 256 bytes

constexpr std::array<uint8_t, 4> level_5 = {0x44, 0x10, 0x44, 0x00};
constexpr std::array<uint8_t, 4> level_8 = {0x44, 0x11, 0x44, 0x11};
constexpr std::array<uint8_t, 4> level_30 = {0xA9, 0xAA, 0x9A, 0xAA};

int value_at(const picture& p, int x, int y) {
    return (p[static_cast<size_t>(y * 256 + x / 4)] >> (2 * (x % 4))) & 3;
}

int pattern_value(const std::array<uint8_t, 4>& level, int x, int y) {
    return (level[static_cast<size_t>(y % 4)] >> (2 * (x % 4))) & 3;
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
        dir = fs::temp_directory_path() /
              ("moxel-demo-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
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

TEST_F(DemoRun, RandomTrianglesAreTheSameEveryRun) {
    const std::vector<picture> a = record("Enter,Enter,Enter,Enter", "a");
    const std::vector<picture> b = record("Enter,Enter,Enter,Enter", "b");
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(a[4], b[4]);
    EXPECT_NE(a[4], a[3]);
}

}  // namespace

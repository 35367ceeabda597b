// Sine and cosine tables, the elements each rotation setter writes, and the
// in-place vertex transform with its shift rounding and compounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/store.h"
#include "render/transform.h"

namespace {

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { build_trig_tables(); }
    void TearDown() override { store_reset(); }

    // A model of the given vertices and nothing else.
    static void load_vertices(const std::vector<vertex>& vs) {
        store_alloc(static_cast<uint16_t>(vs.size()), 1, 1);
        for (size_t i = 0; i < vs.size(); ++i) vertices[i] = vs[i];
    }

    static void turn_z(int16_t angle) {
        mat_identity();
        mat_rot_z(angle);
        transform_vertices();
    }
};

void expect_vertex(const vertex& v, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST_F(TransformTest, TablesAtMultiplesOfThirtyDegrees) {
    struct row {
        int deg, sin, cos;
    };
    const row rows[] = {
        {0, 0, 512},    {30, 256, 443},    {60, 443, 255},    {90, 511, 0},   {120, 443, -256}, {150, 256, -443},
        {180, 0, -511}, {210, -255, -443}, {240, -443, -255}, {270, -511, 0}, {300, -443, 255}, {330, -256, 443},
    };
    for (const row& r : rows) {
        EXPECT_EQ(sin_table[r.deg], r.sin) << "sin " << r.deg;
        EXPECT_EQ(cos_table[r.deg], r.cos) << "cos " << r.deg;
    }
}

TEST_F(TransformTest, SampleEntries) {
    EXPECT_EQ(sin_table[1], 8);
    EXPECT_EQ(sin_table[45], 362);
    EXPECT_EQ(sin_table[89], 511);
    EXPECT_EQ(cos_table[1], 511);
    EXPECT_EQ(cos_table[45], 362);
}

// The tables are built independently: cosine is sine shifted by 90 entries
// everywhere except at five indices.
TEST_F(TransformTest, CosineIsShiftedSineExceptAtFiveEntries) {
    const std::array<int, 5> exceptions = {0, 60, 120, 240, 300};
    for (int i = 0; i < 360; ++i) {
        const bool exception = std::find(exceptions.begin(), exceptions.end(), i) != exceptions.end();
        if (exception)
            EXPECT_NE(cos_table[i], sin_table[(i + 90) % 360]) << i;
        else
            EXPECT_EQ(cos_table[i], sin_table[(i + 90) % 360]) << i;
    }
    EXPECT_EQ(sin_table[150], 256);
    EXPECT_EQ(sin_table[210], -255);
}

// Whichever way a build gets the tables, they are the C library's sine and
// cosine of the single-precision angles, times 512, truncated.
TEST_F(TransformTest, TablesAreTheLibrarysSineAndCosine) {
    for (int i = 0; i < 360; ++i) {
        const volatile float theta = static_cast<float>(i * std::numbers::pi / 180.0);
        const double angle = static_cast<double>(theta);
        EXPECT_EQ(sin_table[i], static_cast<int32_t>(512.0 * std::sin(angle))) << "sin " << i;
        EXPECT_EQ(cos_table[i], static_cast<int32_t>(512.0 * std::cos(angle))) << "cos " << i;
    }
}

TEST_F(TransformTest, IdentityMatrix) {
    for (int32_t& e : view_matrix) e = 77;
    mat_identity();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view_matrix[i], (i % 5 == 0) ? 512 : 0) << i;
}

// Each setter writes its own elements and leaves the others as they were.
TEST_F(TransformTest, SettersWriteOnlyTheirElements) {
    constexpr int32_t K = 1000;          // marks an element that must stay
    constexpr int32_t S = 256, C = 443;  // angle 30
    struct setter_case {
        const char* name;
        void (*set)(int16_t);
        std::array<int32_t, 16> expected;
    };
    const setter_case cases[] = {
        {"z", mat_rot_z, {C, S, K, K, -S, C, K, K, K, K, K, K, K, K, K, K}},
        {"y", mat_rot_y, {C, 0, S, K, K, K, K, K, -S, 0, C, K, K, K, K, K}},
        {"x", mat_rot_x, {K, K, K, K, 0, C, -S, K, 0, S, C, K, K, K, K, K}},
    };
    for (const setter_case& c : cases) {
        for (int32_t& e : view_matrix) e = K;
        c.set(30);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(view_matrix[i], c.expected[i]) << c.name << " m" << i / 4 << i % 4;
    }
}

TEST_F(TransformTest, AngleIndex) {
    struct angle_case {
        int16_t angle;
        uint16_t index;
    };
    const angle_case cases[] = {
        {-30, 330},
        {30, 30},
        {-360, 0},
        {0, 0},
        {360, 0},
        {32407, 7},
        // beyond the range where the sum with 360 fits 16 bits: angle mod 360
        {-361, 359},
        {-390, 330},
        {32408, 8},
        {32767, 7},
        {-32768, 352},
        {-32767, 353},
    };
    for (const angle_case& c : cases) EXPECT_EQ(angle_index(c.angle), c.index) << c.angle;
}

TEST_F(TransformTest, SettersReadBothTablesAtTheAngleIndex) {
    struct angle_case {
        int16_t angle;
        int32_t s, c;
    };
    const angle_case cases[] = {{-30, -256, 443}, {30, 256, 443}, {-360, 0, 512}, {32407, 62, 508}};
    for (const angle_case& c : cases) {
        mat_identity();
        mat_rot_z(c.angle);
        EXPECT_EQ(view_matrix[1], c.s) << c.angle;
        EXPECT_EQ(view_matrix[0], c.c) << c.angle;
    }
}

TEST_F(TransformTest, QuarterTurnScalesBy511Over512) {
    load_vertices({{512, 0, 0}});
    turn_z(90);
    expect_vertex(vertices[0], 0, -511, 0);
}

TEST_F(TransformTest, ThirtyDegreesAboutZ) {
    load_vertices({{512, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 700}});
    turn_z(30);
    expect_vertex(vertices[0], 443, -256, 0);
    // the shift rounds toward minus infinity
    expect_vertex(vertices[1], 0, -1, 0);
    expect_vertex(vertices[2], -1, 0, 0);
    // m22 is 512: z is unchanged
    expect_vertex(vertices[3], 0, 0, 700);
}

TEST_F(TransformTest, TurnsAboutXAndY) {
    load_vertices({{0, 512, 0}, {512, 0, 0}});
    mat_identity();
    mat_rot_x(90);
    transform_vertices();
    // row 1 (0, c, -s), row 2 (0, s, c) with s = 511, c = 0
    expect_vertex(vertices[0], 0, 0, 511);
    expect_vertex(vertices[1], 512, 0, 0);

    load_vertices({{512, 0, 0}, {0, 512, 0}});
    mat_identity();
    mat_rot_y(90);
    transform_vertices();
    // row 0 (c, 0, s), row 2 (-s, 0, c)
    expect_vertex(vertices[0], 0, 0, -511);
    expect_vertex(vertices[1], 0, 512, 0);
}

TEST_F(TransformTest, TruncationCompoundsOverAFullTurn) {
    load_vertices({{512, 0, 0}, {512, 0, 0}});
    for (int step = 0; step < 12; ++step) turn_z(30);
    expect_vertex(vertices[0], 507, -2, 0);

    load_vertices({{512, 0, 0}});
    for (int step = 0; step < 12; ++step) turn_z(-30);
    expect_vertex(vertices[0], 507, 2, 0);
}

TEST_F(TransformTest, IdentityLeavesVerticesUnchanged) {
    load_vertices({{-1, 5, -513}, {4194303, 0, 0}, {0, -4194303, 0}});
    mat_identity();
    transform_vertices();
    expect_vertex(vertices[0], -1, 5, -513);
    expect_vertex(vertices[1], 4194303, 0, 0);
    expect_vertex(vertices[2], 0, -4194303, 0);
}

// Beyond 8192 model units the products wrap modulo 2^32 without a fault.
TEST_F(TransformTest, LargeCoordinatesWrap) {
    load_vertices({{8388608, 0, 0}});
    mat_identity();
    transform_vertices();
    // 512 * 2^23 = 2^32 wraps to 0
    expect_vertex(vertices[0], 0, 0, 0);
}

TEST_F(TransformTest, NoVerticesTransformsNothing) {
    store_alloc(0, 1, 1);
    vertices[0] = {512, 0, 0};  // the one-record block behind an empty array
    turn_z(90);
    expect_vertex(vertices[0], 512, 0, 0);
}

TEST_F(TransformTest, TranslationIsAddedAfterTheShift) {
    load_vertices({{-1, 0, 0}});
    mat_identity();
    view_matrix[3] = 10;  // m03
    transform_vertices();
    // (512 * -1) >> 9 = -1, then + 10
    expect_vertex(vertices[0], 9, 0, 0);
}

}  // namespace

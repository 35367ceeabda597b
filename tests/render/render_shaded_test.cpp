// Depth keys, face shades, the depth order and when it is recomputed.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "model/store.h"
#include "raster/gx.h"
#include "render/render.h"

namespace {

// A model of triangles and quadrilaterals whose corners are listed directly;
// corners are wired up by hand, as face preparation would leave them.
struct face_desc {
    std::vector<vertex> corners;  // three or four
    int16_t palette;
};

void build_faces(const std::vector<face_desc>& descs) {
    uint16_t points = 0;
    for (const face_desc& s : descs) points = static_cast<uint16_t>(points + s.corners.size());
    store_alloc(points, 1, static_cast<uint16_t>(descs.size()));
    uint16_t next = 0;
    for (size_t f = 0; f < descs.size(); ++f) {
        faces[f].palette = descs[f].palette;
        faces[f].line_index[3] = descs[f].corners.size() == 4 ? 0 : -1;
        for (size_t k = 0; k < descs[f].corners.size(); ++k) {
            vertices[next] = descs[f].corners[k];
            face_corners[f].corner[k] = corner_ref(next++);
        }
        face_ok[f] = 1;
        draw_order[f] = static_cast<uint16_t>(f);
    }
}

face_desc flat_triangle(int32_t z, int16_t palette = 0) { return {{{0, 0, z}, {512, 0, z}, {0, 512, z}}, palette}; }
face_desc flat_quad(int32_t z, int16_t palette = 0) {
    return {{{0, 0, z}, {512, 0, z}, {512, 512, z}, {0, 512, z}}, palette};
}

class ShadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_view = {};
        gx_reset_state();
        ASSERT_NE(gx_new_surface(240, &frame), nullptr);
        gx_select(&frame);
    }
    void TearDown() override {
        gx_select(&gx_display);
        gx_free_surface(&frame);
        store_reset();
        frame_view = {};
    }
    gx_surface frame{};
};

TEST_F(ShadedTest, KeysAreTwelveTimesTheMeanShiftedDepth) {
    build_faces({flat_triangle(512),
                 flat_quad(512),
                 flat_triangle(1000),
                 flat_quad(1000),
                 flat_triangle(-1),
                 flat_quad(-17),
                 {{{0, 0, 16}, {0, 0, 32}, {0, 0, 48}}, 0},
                 {{{0, 0, 16}, {0, 0, 32}, {0, 0, 48}, {0, 0, 160}}, 0}});
    compute_depth_keys();
    EXPECT_EQ(depth_keys[0], 384);
    EXPECT_EQ(depth_keys[1], 384);
    EXPECT_EQ(depth_keys[2], 12 * (1000 >> 4));
    EXPECT_EQ(depth_keys[3], 12 * (1000 >> 4));
    // each corner shifts toward minus infinity: -1 >> 4 is -1, -17 >> 4 is -2
    EXPECT_EQ(depth_keys[4], -12);
    EXPECT_EQ(depth_keys[5], -24);
    EXPECT_EQ(depth_keys[6], (1 + 2 + 3) * 4);
    EXPECT_EQ(depth_keys[7], (1 + 2 + 3 + 10) * 3);
}

// The extremes of the coordinate range: keys stay within 32 bits, and the
// shade's multiplication by 10 wraps (12 * (2^31 - 1 >> 4) / 3 * 10 is
// 5368709080, low 32 bits 1073741784, >> 9 gives 2097151, low byte 255).
TEST_F(ShadedTest, KeysAndShadesAtExtremeDepths) {
    build_faces({flat_triangle(INT32_MAX), flat_quad(INT32_MIN)});
    compute_depth_keys();
    EXPECT_EQ(depth_keys[0], 1610612724);   // 12 * 134217727
    EXPECT_EQ(depth_keys[1], -1610612736);  // 12 * -134217728
    EXPECT_EQ(face_shade(0), 8);            // 255 + 9 in 8 bits
    EXPECT_EQ(face_shade(1), 9);            // -5368709120 wraps to -2^30, >> 9 is -2^21
}

TEST_F(ShadedTest, ShadeFromDepthAndDarkness) {
    struct shade_case {
        int32_t z;
        int16_t darkness;
        int16_t shade;
    };
    const shade_case cases[] = {
        {0, 0, 9},
        {0, 30, 39},
        {512, 0, 11},
        {512, 7, 18},
        {-512, 0, 6},
        {-512, 30, 36},
        {10240, 0, 59},
        // only the low byte of the darkness counts, and the sum wraps at 8 bits
        {0, 0x1F0, 249},
        {0, 250, 3},
        // depth term 300 has low byte 44
        {61440, 0, 53},
    };
    for (const shade_case& c : cases) {
        build_faces({flat_triangle(c.z, 3), flat_quad(c.z, 3)});
        palette_darkness[3] = c.darkness;
        compute_depth_keys();
        EXPECT_EQ(face_shade(0), c.shade) << "triangle z " << c.z << " darkness " << c.darkness;
        EXPECT_EQ(face_shade(1), c.shade) << "quad z " << c.z << " darkness " << c.darkness;
    }
}

TEST_F(ShadedTest, PaletteOutsideTheTableHasDarknessZero) {
    build_faces({flat_triangle(0, 31), flat_triangle(0, 32), flat_triangle(0, -1), flat_triangle(0, 20)});
    for (int16_t& d : palette_darkness) d = 5;
    palette_darkness[20] = 0;  // an entry the file never set
    compute_depth_keys();
    EXPECT_EQ(face_shade(0), 14);
    EXPECT_EQ(face_shade(1), 9);
    EXPECT_EQ(face_shade(2), 9);
    EXPECT_EQ(face_shade(3), 9);
}

// The depth order exactly as the bubble sort of strictly-less exchanges over
// all n - 1 passes gives it, starting from the order it is handed.
void bubble_sort_order(std::vector<uint16_t>& order, const std::vector<int32_t>& keys) {
    const size_t n = order.size();
    if (n < 2) return;
    for (size_t p = 0; p <= n - 2; ++p) {
        for (size_t k = 0; k <= n - 2 - p; ++k) {
            if (keys[order[k]] < keys[order[k + 1]]) std::swap(order[k], order[k + 1]);
        }
    }
}

TEST_F(ShadedTest, SortMatchesBubbleSortFromThePreviousOrder) {
    std::mt19937 rng(12345);
    const std::vector<int32_t> extremes = {INT32_MIN, INT32_MAX, -1, 0, 1, 255, 256, -256, 65536, -65536};
    for (uint16_t n : {0, 1, 2, 3, 7, 64, 300, 1000}) {
        store_alloc(1, 1, n);
        std::vector<uint16_t> expected(n);
        for (uint16_t i = 0; i < n; ++i) expected[i] = draw_order[i] = i;
        for (int round = 0; round < 6; ++round) {
            // narrow key ranges give many ties; wide ones cross every digit
            std::vector<int32_t> keys(n);
            for (int32_t& k : keys) {
                if (round % 2 == 1) {
                    k = static_cast<int32_t>(rng() % 3);
                    continue;
                }
                switch (rng() % 4) {
                    case 0: k = static_cast<int32_t>(rng() % 4); break;
                    case 1: k = extremes[rng() % extremes.size()]; break;
                    case 2: k = static_cast<int32_t>(rng() % 2000) - 1000; break;
                    default: k = static_cast<int32_t>(rng()); break;
                }
            }
            for (uint16_t i = 0; i < n; ++i) depth_keys[i] = keys[i];
            bubble_sort_order(expected, keys);
            sort_draw_order();
            for (uint16_t i = 0; i < n; ++i)
                ASSERT_EQ(draw_order[i], expected[i]) << "n " << n << " round " << round << " position " << i;
            for (uint16_t i = 0; i < n; ++i) ASSERT_EQ(depth_keys[i], keys[i]);  // keys stay in face order
        }
    }
}

TEST_F(ShadedTest, FartherFacesComeFirstAndEqualKeysKeepTheirOrder) {
    build_faces({flat_triangle(0), flat_quad(512), flat_triangle(0), flat_quad(-512), flat_triangle(512)});
    render_shaded(true);
    const uint16_t first[] = {1, 4, 0, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(draw_order[i], first[i]) << i;

    // all at one depth now: the order of the previous sort stands
    for (uint16_t v = 0; v < point_count; ++v) vertices[v].z = 100;
    render_shaded(true);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(draw_order[i], first[i]) << i;
}

TEST_F(ShadedTest, SingleFaceIsKeyedAndKeptInPlace) {
    build_faces({flat_quad(512)});
    render_shaded(true);
    EXPECT_EQ(draw_order[0], 0);
    EXPECT_EQ(depth_keys[0], 384);
}

TEST_F(ShadedTest, WithoutSortTheKeysAndOrderAreReused) {
    build_faces({flat_triangle(0), flat_triangle(512)});
    render_shaded(true);
    ASSERT_EQ(draw_order[0], 1);
    ASSERT_EQ(depth_keys[1], 384);

    // the faces change places in depth, but the caller says the order holds
    for (int v = 0; v < 3; ++v) vertices[v].z = 1024;
    for (int v = 3; v < 6; ++v) vertices[v].z = 0;
    render_shaded(false);
    EXPECT_EQ(draw_order[0], 1);
    EXPECT_EQ(depth_keys[0], 0);
    EXPECT_EQ(depth_keys[1], 384);
    EXPECT_EQ(face_shade(1), 11);  // shades also come from the kept keys

    // a sorted frame sorts again
    render_shaded(true);
    EXPECT_EQ(draw_order[0], 0);
    EXPECT_EQ(depth_keys[0], 768);
    EXPECT_EQ(depth_keys[1], 0);
}

// Faces left out keep their place in the order and sort with key 0.
TEST_F(ShadedTest, FacesLeftOutSortWithKeyZero) {
    build_faces({flat_triangle(512), flat_triangle(-512), flat_triangle(-1024), flat_triangle(1024)});
    face_ok[0] = 0;
    face_corners[2] = {};  // as preparation leaves a face it cannot use
    depth_keys[0] = depth_keys[2] = 999;
    render_shaded(true);
    EXPECT_EQ(depth_keys[0], 0);
    EXPECT_EQ(depth_keys[2], 0);
    const uint16_t order[] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(draw_order[i], order[i]) << i;
}

}  // namespace

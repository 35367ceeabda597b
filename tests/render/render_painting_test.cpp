// The pixels of shaded frames: faces filled where their projected corners
// lie, in their face shade, nearer faces painted over farther ones.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/store.h"
#include "raster/gx.h"
#include "render/render.h"
#include "tests/support/pixels.h"

namespace {

// At zoom 512 a vertex (x, y) lands on the screen point (x + 320, y + 120).
vertex at(int sx, int sy, int32_t z) { return {sx - 320, sy - 120, z}; }

class PaintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_view = {};
        frame_view.zoom = 512;
        gx_reset_state();
        ASSERT_NE(gx_new_surface(240, &frame), nullptr);
        ASSERT_NE(gx_new_surface(240, &reference), nullptr);
        gx_select(&frame);
        gx_clear(0);
    }
    void TearDown() override {
        gx_select(&gx_display);
        gx_free_surface(&frame);
        gx_free_surface(&reference);
        store_reset();
        frame_view = {};
    }

    // Faces of three or four corners, each corner its own vertex, wired up as
    // face preparation leaves them.
    static void build(const std::vector<std::vector<vertex>>& corner_lists, const std::vector<int16_t>& palettes) {
        uint16_t points = 0;
        for (const auto& c : corner_lists) points = static_cast<uint16_t>(points + c.size());
        store_alloc(points, 1, static_cast<uint16_t>(corner_lists.size()));
        uint16_t next = 0;
        for (size_t f = 0; f < corner_lists.size(); ++f) {
            faces[f].palette = palettes[f];
            faces[f].line_index[3] = corner_lists[f].size() == 4 ? 0 : -1;
            for (size_t k = 0; k < corner_lists[f].size(); ++k) {
                vertices[next] = corner_lists[f][k];
                face_corners[f].corner[k] = corner_ref(next++);
            }
            face_ok[f] = 1;
            draw_order[f] = static_cast<uint16_t>(f);
        }
    }

    // Every pixel of the frame: value inside(x, y), 0 elsewhere.
    template <typename Inside>
    void expect_pixels(Inside inside) {
        for (int y = 0; y < frame.rows; ++y)
            for (int x = 0; x < 640; ++x) ASSERT_EQ(pixel_value(frame, x, y), inside(x, y)) << "x " << x << " y " << y;
    }

    gx_surface frame{};
    gx_surface reference{};
};

// Depth 0 and darkness 7 give shade 16, the solid pixel value 1. The corners
// land on (0, 0), (10, 0), (5, 5): a flat-topped triangle.
TEST_F(PaintingTest, TriangleFillsItsProjectedCorners) {
    build({{at(0, 0, 0), at(10, 0, 0), at(5, 5, 0)}}, {2});
    palette_darkness[2] = 7;
    render_shaded(true);
    expect_pixels([](int x, int y) { return (y <= 5 && x >= y && x <= 10 - y) ? 1 : 0; });
}

// Depth -1 unit (term -3) and darkness 26 give shade 32, the solid value 2.
TEST_F(PaintingTest, QuadrilateralFillsItsProjectedCorners) {
    build({{at(10, 10, -512), at(20, 10, -512), at(20, 15, -512), at(10, 15, -512)}}, {0});
    palette_darkness[0] = 26;
    render_shaded(true);
    expect_pixels([](int x, int y) { return (y >= 10 && y <= 14 && x >= 10 && x <= 20) ? 2 : 0; });
}

// A corner's own depth plays no part in where it lands, only in the shade.
TEST_F(PaintingTest, NearerFacesArePaintedOverFartherOnes) {
    struct order_case {
        int32_t z_square;
        int16_t dark_square;
        int overlap;
    };
    const order_case cases[] = {
        {-512, 26, 2},  // the square is nearer: it is painted last
        {512, 21, 1},   // the square is farther: the triangle covers it
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "square at z " << c.z_square);
        gx_select(&frame);
        gx_clear(0);
        // triangle at depth 0, shade 9 + 7 = 16; square shade 32 either way
        build({{at(100, 100, 0), at(140, 100, 0), at(100, 140, 0)},
               {at(110, 90, c.z_square), at(150, 90, c.z_square), at(150, 130, c.z_square), at(110, 130, c.z_square)}},
              {0, 1});
        palette_darkness[0] = 7;
        palette_darkness[1] = c.dark_square;
        render_shaded(true);
        EXPECT_EQ(pixel_value(frame, 115, 105), c.overlap);  // inside both
        EXPECT_EQ(pixel_value(frame, 102, 135), 1);          // triangle only
        EXPECT_EQ(pixel_value(frame, 145, 125), 2);          // square only
    }
}

// The whole frame equals the fills made directly in the depth order with the
// face shades, dithered ones included.
TEST_F(PaintingTest, FrameIsTheFillsInDepthOrder) {
    build({{at(30, 20, 2048), at(300, 60, 2048), at(90, 200, 1024)},
           {at(200, 10, -300), at(620, 40, -700), at(500, 230, 0), at(250, 180, 100)},
           {at(-50, 100, 5000), at(700, 90, 5000), at(320, 260, 5000)},
           {at(400, 100, 0), at(420, 100, 0), at(420, 120, 0), at(400, 120, 0)}},
          {0, 1, 2, 3});
    palette_darkness[0] = 4;
    palette_darkness[1] = 13;
    palette_darkness[2] = 30;
    palette_darkness[3] = 0;
    // keys: face 2 (depth 5000) first, then 0, then 3 (0), then 1 (negative)
    gx_reset_state();
    gx_select(&frame);
    gx_clear(0);
    render_shaded(true);

    gx_reset_state();
    gx_select(&reference);
    gx_clear(0);
    const int16_t s2 = static_cast<int16_t>(((12 * (5000 >> 4) / 3 * 10) >> 9) + 30 + 9);
    const int16_t s0 = static_cast<int16_t>(((4 * (2 * (2048 >> 4) + (1024 >> 4)) / 3 * 10) >> 9) + 4 + 9);
    const int16_t s3 = 9;
    const int32_t key1 = 3 * ((-300 >> 4) + (-700 >> 4) + 0 + (100 >> 4));
    const int16_t s1 = static_cast<int16_t>(((key1 / 3 * 10) >> 9) + 13 + 9);
    gx_fill_triangle(-50, 100, 700, 90, 320, 260, s2);
    gx_fill_triangle(30, 20, 300, 60, 90, 200, s0);
    gx_fill_quad(400, 100, 420, 100, 420, 120, 400, 120, s3);
    gx_fill_quad(200, 10, 620, 40, 500, 230, 250, 180, s1);
    EXPECT_EQ(std::memcmp(frame.pixels, reference.pixels, size_t{frame.stride} * frame.rows), 0);
    const uint16_t order[] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(draw_order[i], order[i]) << i;
}

TEST_F(PaintingTest, FacesLeftOutAreNotDrawn) {
    build({{at(0, 0, 0), at(100, 0, 0), at(50, 50, 0)}, {at(200, 0, 0), at(300, 0, 0), at(250, 50, 0)}}, {0, 0});
    palette_darkness[0] = 7;
    face_ok[0] = 0;
    face_corners[1] = {};
    render_shaded(true);
    expect_pixels([](int, int) { return 0; });
}

// Through face preparation: a quadrilateral named by its lines, whose corners
// come out in index order rather than around the loop, still fills its loop.
TEST_F(PaintingTest, PreparedQuadrilateralFromLines) {
    store_alloc(4, 4, 1);
    vertices[0] = at(10, 10, 0);
    vertices[1] = at(20, 10, 0);
    vertices[2] = at(10, 15, 0);  // the loop runs 0, 1, 3, 2
    vertices[3] = at(20, 15, 0);
    lines[0] = {0, 1};
    lines[1] = {1, 3};
    lines[2] = {3, 2};
    lines[3] = {2, 0};
    faces[0] = {0, {0, 1, 2, 3}};
    palette_darkness[0] = 7;
    mark_valid_records(nullptr, nullptr);
    prepare_faces();
    render_shaded(true);
    expect_pixels([](int x, int y) { return (y >= 10 && y <= 14 && x >= 10 && x <= 20) ? 1 : 0; });
}

}  // namespace

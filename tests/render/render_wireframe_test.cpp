// Projection of vertices onto the picture and the wire-frame frame: which
// lines it draws, where, and in which shade.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/store.h"
#include "raster/gx.h"
#include "render/render.h"

namespace {

TEST(ProjectionTest, Cases) {
    struct projection_case {
        uint16_t zoom;
        vertex v;
        int16_t sx, sy;
    };
    const projection_case cases[] = {
        {300, {0, 0, 9999}, 320, 120},
        {65535, {0, 0, -9999}, 320, 120},
        {300, {512, -512, 77}, 620, -180},
        {300, {-512, 512, 0}, 20, 420},
        // the shift rounds toward minus infinity
        {300, {1, 1, 0}, 320, 120},
        {300, {-1, -1, 0}, 319, 119},
        {0, {123456, -98765, 5}, 320, 120},
        // 30000 * 1119 >> 9 is 65566, whose low 16 bits are 30
        {30000, {1119, 0, 0}, 350, 120},
        {512, {-320, -120, 0}, 0, 0},
    };
    for (const projection_case& c : cases) {
        frame_view = {};
        frame_view.zoom = c.zoom;
        const screen_point p = project_vertex(&c.v);
        EXPECT_EQ(p.sx, c.sx) << "zoom " << c.zoom << " x " << c.v.x;
        EXPECT_EQ(p.sy, c.sy) << "zoom " << c.zoom << " y " << c.v.y;
    }
    frame_view = {};
}

class WireframeTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_view = {};
        gx_reset_state();
        ASSERT_NE(gx_new_surface(240, &frame), nullptr);
        ASSERT_NE(gx_new_surface(240, &reference), nullptr);
    }
    void TearDown() override {
        gx_select(&gx_display);
        gx_free_surface(&frame);
        gx_free_surface(&reference);
        store_reset();
        frame_view = {};
    }

    // Renders the wire frame into one surface, runs the expected drawing on
    // the other, both over the same background, and compares every byte.
    template <typename Draw>
    void expect_frame_as(Draw expected_drawing) {
        gx_select(&reference);
        gx_clear(frame_view.background_shade);
        expected_drawing();
        gx_select(&frame);
        gx_clear(frame_view.background_shade);
        render_wireframe();
        EXPECT_EQ(std::memcmp(frame.pixels, reference.pixels, size_t{frame.stride} * frame.rows), 0);
    }

    gx_surface frame{};
    gx_surface reference{};
};

// Three vertices at zoom 512 sit at (x + 320, y + 120).
void build_triangle_lines() {
    store_alloc(3, 3, 1);
    vertices[0] = {-300, -100, 0};
    vertices[1] = {100, 50, 512};
    vertices[2] = {-200, 80, -512};
    lines[0] = {0, 1};
    lines[1] = {1, 2};
    lines[2] = {2, 0};
    mark_valid_records(nullptr, nullptr);
}

TEST_F(WireframeTest, LineShadeStandsOutFromTheBackground) {
    struct shade_case {
        int16_t background;
        int16_t line_shade;
    };
    const shade_case cases[] = {{0, 49}, {39, 49}, {-5, 49}, {40, 0}, {48, 0}, {60, 0}};
    for (const shade_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "background " << c.background);
        build_triangle_lines();
        frame_view.zoom = 512;
        frame_view.background_shade = c.background;
        expect_frame_as([&] {
            gx_line(20, 20, 420, 170, c.line_shade);
            gx_line(420, 170, 120, 200, c.line_shade);
            gx_line(120, 200, 20, 20, c.line_shade);
        });
    }
}

// A line that leaves the picture goes to the line drawer as it is.
TEST_F(WireframeTest, EndpointsAreNotClipped) {
    store_alloc(2, 1, 1);
    vertices[0] = {512, -512, 0};
    vertices[1] = {-512, 512, 0};
    lines[0] = {0, 1};
    mark_valid_records(nullptr, nullptr);
    expect_frame_as([] { gx_line(620, -180, 20, 420, 49); });
}

TEST_F(WireframeTest, ZoomZeroDrawsOnePixelAtTheCentre) {
    build_triangle_lines();
    frame_view.zoom = 0;
    expect_frame_as([] { gx_pset(320, 120, 49); });
}

// Lines whose ends are not in the model are left out; the others are drawn.
TEST_F(WireframeTest, LinesOutsideTheModelAreLeftOut) {
    build_triangle_lines();
    frame_view.zoom = 512;
    lines[0] = {0, 3};
    lines[2] = {-1, 0};
    mark_valid_records(nullptr, nullptr);
    expect_frame_as([] { gx_line(420, 170, 120, 200, 49); });

    // the same without validity marks
    std::free(line_ok);
    line_ok = nullptr;
    expect_frame_as([] { gx_line(420, 170, 120, 200, 49); });
}

}  // namespace

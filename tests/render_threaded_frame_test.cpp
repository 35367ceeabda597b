// The shaded frame drawn in strips on several threads against the same
// frame on one thread: the picture, the depth keys and order, and the
// quadrilateral corner order it leaves, byte for byte, for 1 to 8 threads
// (from a frame before it and as a run's first),
// on the largest model over many turns and zooms, on the examples, and on a
// model of degenerate, far-off and left-out faces; and the vertex transform
// on the frame's threads against one thread.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model/rok.h"
#include "host/workers.h"
#include "model/store.h"
#include "raster/gx.h"
#include "render/render.h"
#include "render/transform.h"
#include "tools/big_model.h"

namespace {

struct frame_result {
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> order;
    std::vector<int32_t> keys;
    std::array<uint16_t, 4> quad_order;
};

class ThreadedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame_view = {};
        gx_reset_state();
        build_trig_tables();
    }
    void TearDown() override {
        render_set_parts(1);
        gx_select(&gx_display);
        if (frame.pixels != nullptr) gx_free_surface(&frame);
        store_reset();
        gx_reset_state();
        frame_view = {};
    }

    void load(const std::string& text) {
        store_reset();
        const auto* data = reinterpret_cast<const uint8_t*>(text.data());
        ASSERT_EQ(rok_check(data, text.size(), nullptr, nullptr).status, 0);
        ASSERT_EQ(rok_load(data, text.size(), nullptr, nullptr).status, 0);
        prepare_faces();
    }

    void surface(uint16_t rows) {
        if (frame.pixels != nullptr) gx_free_surface(&frame);
        ASSERT_NE(gx_new_surface(rows, &frame), nullptr);
        gx_select(&frame);
    }

    // One frame in `parts` threads from the state as it stands; the order,
    // keys, corner order and surface are put back afterwards.
    frame_result draw(uint32_t parts, bool sort) {
        const std::vector<uint16_t> order(draw_order, draw_order + face_count);
        const std::vector<int32_t> keys(depth_keys, depth_keys + face_count);
        const std::array<uint16_t, 4> quad = {gx_quad_order[0], gx_quad_order[1], gx_quad_order[2], gx_quad_order[3]};
        const std::vector<uint8_t> before(frame.pixels, frame.pixels + size_t{frame.rows} * frame.stride);
        render_set_parts(parts, 1);
        render_shaded(sort);
        render_set_parts(1);
        frame_result r{{frame.pixels, frame.pixels + size_t{frame.rows} * frame.stride},
                       {draw_order, draw_order + face_count},
                       {depth_keys, depth_keys + face_count},
                       {gx_quad_order[0], gx_quad_order[1], gx_quad_order[2], gx_quad_order[3]}};
        std::copy(order.begin(), order.end(), draw_order);
        std::copy(keys.begin(), keys.end(), depth_keys);
        for (int k = 0; k < 4; ++k) gx_quad_order[k] = quad[k];
        std::copy(before.begin(), before.end(), frame.pixels);
        return r;
    }

    // Every thread count against one thread, sorting and then not; the
    // one-thread frame is left drawn, as the viewer's next frame finds it.
    void compare_thread_counts(const std::string& what) {
        for (bool sort : {true, false}) {
            const frame_result one = draw(1, sort);
            // Each count three times: the first frame in a number of threads
            // divides the strips after the sort, the next from the counts of
            // the first, before it; and as a run's first frame, on threads
            // already running, from faces projected once and shared.
            for (uint32_t parts = 2; parts <= 8; ++parts) {
                for (int again = 0; again < 3; ++again) {
                    if (again == 2) {
                        ASSERT_EQ(workers_start(parts), parts);
                        render_forget_frames();
                    }
                    const frame_result many = draw(parts, sort);
                    const std::string how = what + ", " + std::to_string(parts) + " threads, sort " +
                                            std::to_string(sort) +
                                            (again == 1   ? ", again"
                                             : again == 2 ? ", as the first frame"
                                                          : "");
                    ASSERT_TRUE(many.pixels == one.pixels) << how;
                    ASSERT_EQ(many.order, one.order) << how;
                    ASSERT_EQ(many.keys, one.keys) << how;
                    ASSERT_EQ(many.quad_order, one.quad_order) << how;
                }
            }
        }
        render_shaded(true);
    }

    // Turns and zooms one after another, as keys would make them: turns
    // about every axis, zooms from the whole model inside the picture to
    // most faces off it.
    void compare_views(const std::string& name, int turns) {
        static const uint16_t zooms[] = {300, 40, 1000, 4000, 150};
        for (int t = 0; t < turns; ++t) {
            mat_identity();
            if (t % 3 == 0) mat_rot_x(static_cast<int16_t>(7 + 11 * t));
            if (t % 3 == 1) mat_rot_y(static_cast<int16_t>(-13 - 5 * t));
            if (t % 3 == 2) mat_rot_z(static_cast<int16_t>(29));
            transform_vertices();
            frame_view.zoom = zooms[t % 5];
            frame_view.background_shade = static_cast<int16_t>(t);
            compare_thread_counts(name + " turn " + std::to_string(t) + " zoom " + std::to_string(frame_view.zoom));
        }
    }

    gx_surface frame{nullptr, 0, 0, 0};
};

TEST_F(ThreadedFrame, LargestModelOverTurnsAndZooms) {
    load(big_model_text());
    surface(240);
    compare_views("largest model", 15);
}

TEST_F(ThreadedFrame, ExamplesAndSurfacesOfFewRows) {
    for (const char* name : {"cube.rok", "pyramid.rok", "torus.rok"}) {
        std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        load(std::string(std::istreambuf_iterator<char>(in), {}));
        for (uint16_t rows : {240, 9, 3}) {
            surface(rows);
            frame_view = {};
            compare_views(std::string(name) + " on " + std::to_string(rows) + " rows", 6);
        }
    }
}

TEST_F(ThreadedFrame, DegenerateFarOffAndLeftOutFaces) {
    // Corners on few distinct rows and columns near and across the surface's
    // edges and far outside it, repeated within a face; some faces left out
    // (no corners, or marked invalid).
    std::mt19937 rng(7);
    const uint16_t points = 600, face_total = 3000;
    store_alloc(points, 1, face_total);
    store_alloc_marks();
    const int32_t spots[] = {-40000, -700, -1, 0, 1, 200, 319, 320, 640, 700, 40000};
    for (uint16_t p = 0; p < points; ++p) {
        vertices[p].x = spots[rng() % 11] * 512 / 300 + static_cast<int32_t>(rng() % 5);
        vertices[p].y = spots[rng() % 11] * 512 / 300 + static_cast<int32_t>(rng() % 5);
        vertices[p].z = static_cast<int32_t>(rng() % 20000) - 10000;
    }
    for (uint16_t f = 0; f < face_total; ++f) {
        faces[f].palette = static_cast<int16_t>(rng() % 40 - 4);
        face_ok[f] = rng() % 20 != 0;
        const bool quad = rng() % 2 == 0;
        faces[f].line_index[3] = quad ? 0 : -1;
        const uint16_t first = static_cast<uint16_t>(rng() % points);
        for (int k = 0; k < 4; ++k) {
            const uint16_t p = rng() % 3 == 0 ? first : static_cast<uint16_t>(rng() % points);
            face_corners[f].corner[k] = k < 3 || quad ? corner_ref(p) : uint16_t{0};
        }
        if (rng() % 25 == 0) face_corners[f] = {};
        draw_order[f] = f;
    }
    surface(240);
    compare_views("degenerate faces", 10);
}

TEST_F(ThreadedFrame, TransformOnThreadsMatchesOneThread) {
    // Every count of points around the chunks' edges, coordinates that wrap.
    ASSERT_GT(workers_start(8), 1u);
    std::mt19937 rng(11);
    for (uint16_t points : {1, 1023, 1024, 1025, 5000, 10240}) {
        store_alloc(points, 1, 1);
        for (uint16_t p = 0; p < points; ++p)
            vertices[p] = {static_cast<int32_t>(rng()), static_cast<int32_t>(rng() % 200000) - 100000,
                           static_cast<int32_t>(rng() % 2000) - 1000};
        const std::vector<vertex> start(vertices, vertices + points);
        for (int turn = 0; turn < 4; ++turn) {
            mat_identity();
            mat_rot_x(static_cast<int16_t>(17 * turn + 5));
            mat_rot_z(static_cast<int16_t>(-40 * turn));
            view_matrix[3] = static_cast<int32_t>(rng());
            std::copy(start.begin(), start.end(), vertices);
            render_set_parts(1);
            transform_vertices();
            const std::vector<vertex> one(vertices, vertices + points);
            for (uint32_t parts = 2; parts <= 8; ++parts) {
                std::copy(start.begin(), start.end(), vertices);
                render_set_parts(parts, 1);
                transform_vertices();
                render_set_parts(1);
                for (uint16_t p = 0; p < points; ++p) {
                    ASSERT_EQ(vertices[p].x, one[p].x) << points << " points, " << parts << " threads, point " << p;
                    ASSERT_EQ(vertices[p].y, one[p].y) << points << " points, " << parts << " threads, point " << p;
                    ASSERT_EQ(vertices[p].z, one[p].z) << points << " points, " << parts << " threads, point " << p;
                }
            }
        }
    }
}

}  // namespace

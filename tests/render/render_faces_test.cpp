// Corner derivation for triangles and quadrilaterals, the first drawing
// order, and faces whose indices point outside the model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "model/store.h"
#include "render/render.h"

namespace {

using line_list = std::vector<std::pair<int16_t, int16_t>>;

// One face built from the given lines (slots 0..3 in order; three lines make
// a triangle), over a model of ten vertices.
void build_one_face(const line_list& face_lines) {
    store_alloc(10, static_cast<uint16_t>(face_lines.size()), 1);
    for (size_t i = 0; i < face_lines.size(); ++i) lines[i] = {face_lines[i].first, face_lines[i].second};
    faces[0].palette = 0;
    for (int s = 0; s < 4; ++s)
        faces[0].line_index[s] = (s < static_cast<int>(face_lines.size())) ? static_cast<int16_t>(s) : -1;
    mark_valid_records(nullptr, nullptr);
}

// Corner k must be the vertex record expected[k] (-1: none).
void expect_corners(uint16_t f, const std::vector<int>& expected) {
    for (int k = 0; k < 4; ++k) {
        const vertex* want = expected[k] < 0 ? nullptr : &vertices[expected[k]];
        EXPECT_EQ(corner_vertex(face_corners[f], k), want) << "face " << f << " corner " << k;
    }
}

class FacesTest : public ::testing::Test {
protected:
    void TearDown() override { store_reset(); }
};

TEST_F(FacesTest, TriangleRule) {
    struct triangle_case {
        line_list lines;
        std::vector<int> corners;
    };
    const triangle_case cases[] = {
        {{{0, 1}, {1, 2}, {2, 0}}, {0, 1, 2, -1}},
        {{{0, 1}, {2, 1}, {2, 0}}, {0, 1, 2, -1}},
        {{{0, 1}, {0, 2}, {2, 1}}, {0, 1, 2, -1}},
        {{{0, 1}, {2, 0}, {2, 1}}, {0, 1, 2, -1}},
        {{{1, 0}, {1, 2}, {2, 0}}, {1, 0, 2, -1}},
        // a first line whose two ends coincide
        {{{5, 5}, {6, 7}, {7, 5}}, {6, 5, 7, -1}},
    };
    for (const triangle_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first line " << c.lines[0].first << "," << c.lines[0].second << " second "
                                          << c.lines[1].first << "," << c.lines[1].second);
        build_one_face(c.lines);
        prepare_faces();
        expect_corners(0, c.corners);
    }
}

TEST_F(FacesTest, QuadrilateralRule) {
    struct quad_case {
        line_list lines;
        std::vector<int> corners;
    };
    const quad_case cases[] = {
        // a loop through 1, 2, 4, 3 gets its vertices in index order
        {{{3, 1}, {1, 2}, {2, 4}, {4, 3}}, {1, 2, 3, 4}},
        // lines that do not close a loop: sorted ends 1 2 2 3 3 4 4 5
        {{{1, 2}, {2, 3}, {3, 4}, {4, 5}}, {1, 2, 3, 4}},
        // ends given in descending order need every pass of the sort
        {{{9, 8}, {8, 7}, {7, 6}, {6, 9}}, {6, 7, 8, 9}},
        {{{0, 9}, {9, 5}, {5, 2}, {2, 0}}, {0, 2, 5, 9}},
    };
    for (const quad_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first line " << c.lines[0].first << "," << c.lines[0].second);
        build_one_face(c.lines);
        prepare_faces();
        expect_corners(0, c.corners);
    }
}

// A face read with four corners whose fourth line number was 0 has -1 in
// slot 3: it is a triangle.
TEST_F(FacesTest, MinusOneInSlotThreeIsATriangle) {
    build_one_face({{3, 1}, {1, 2}, {2, 4}, {4, 3}});
    faces[0].line_index[3] = -1;
    mark_valid_records(nullptr, nullptr);
    prepare_faces();
    expect_corners(0, {3, 1, 2, -1});
}

TEST_F(FacesTest, DrawOrderStartsAsIdentity) {
    store_alloc(6, 6, 5);
    const line_record ls[] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 0}};
    for (int i = 0; i < 6; ++i) lines[i] = ls[i];
    const face_record fs[] = {
        {0, {0, 1, 2, -1}}, {0, {0, 1, 3, 5}}, {0, {3, 4, 5, -1}}, {0, {1, 2, 3, 4}}, {0, {0, 1, 2, -1}},
    };
    for (int f = 0; f < 5; ++f) faces[f] = fs[f];
    mark_valid_records(nullptr, nullptr);
    prepare_faces();
    for (uint16_t f = 0; f < 5; ++f) EXPECT_EQ(draw_order[f], f);
}

// Faces that name lines outside the model, or take a corner from a line
// whose end lies outside it, get no corners; their neighbours are prepared
// as usual and the order still counts every face.
TEST_F(FacesTest, FacesOutsideTheModelGetNoCorners) {
    store_alloc(4, 4, 6);
    lines[0] = {0, 1};
    lines[1] = {1, 2};
    lines[2] = {2, 0};
    lines[3] = {4, 2};  // end 4 is past the last vertex
    faces[0] = {0, {0, 1, 2, -1}};
    faces[1] = {0, {0, 1, 7, -1}};  // line 7 does not exist
    faces[2] = {0, {0, 3, 2, -1}};  // its third corner would be vertex 4
    faces[3] = {0, {-2, 1, 2, -1}};
    faces[4] = {0, {0, 1, 2, 9}};  // fourth line does not exist
    faces[5] = {0, {1, 2, 0, -1}};
    unsigned bad_lines = 0, bad_faces = 0;
    mark_valid_records(&bad_lines, &bad_faces);
    ASSERT_EQ(bad_lines, 1u);
    ASSERT_EQ(bad_faces, 4u);
    prepare_faces();
    expect_corners(0, {0, 1, 2, -1});
    for (uint16_t f = 1; f <= 4; ++f) expect_corners(f, {-1, -1, -1, -1});
    expect_corners(5, {1, 2, 0, -1});
    for (uint16_t f = 0; f < 6; ++f) EXPECT_EQ(draw_order[f], f);
}

// A face is drawn when its line slots name lines and the corners derived
// from them exist, whatever the line ends the derivation does not take as
// corners: the third line of a triangle, the other end of its second line,
// and the end points at odd places of a quadrilateral's sorted list. Those
// lines themselves are still counted as broken (and not drawn as lines).
TEST_F(FacesTest, LineEndsThatGiveNoCornerMayLieOutsideTheModel) {
    struct case_lines {
        const char* what;
        line_list lines;
        std::vector<int> corners;
    };
    const case_lines cases[] = {
        {"triangle, third line to no vertex", {{0, 1}, {1, 2}, {2, 40}}, {0, 1, 2, -1}},
        {"triangle, third line from -1", {{0, 1}, {1, 2}, {-1, 0}}, {0, 1, 2, -1}},
        {"triangle, second line's end off the first", {{0, 1}, {2, 40}, {2, 0}}, {0, 1, 2, -1}},
        // sorted ends 1 2 2 3 3 4 4 40: 40 stands at place 7
        {"quadrilateral, largest end at an odd place", {{1, 2}, {2, 3}, {3, 4}, {4, 40}}, {1, 2, 3, 4}},
        // sorted ends 1 1 2 2 3 3 4 12: the end 12 stands at place 7
        {"quadrilateral, end past the vertices", {{1, 2}, {2, 3}, {3, 4}, {12, 1}}, {1, 2, 3, 4}},
    };
    for (const case_lines& c : cases) {
        SCOPED_TRACE(c.what);
        build_one_face(c.lines);
        unsigned bad_lines = 0, bad_faces = 0;
        mark_valid_records(&bad_lines, &bad_faces);
        EXPECT_EQ(bad_lines, 1u);
        EXPECT_EQ(bad_faces, 0u);
        prepare_faces();
        expect_corners(0, c.corners);
    }
    // The same ends where a corner comes from: the face is left out.
    const line_list left_out[] = {
        {{0, 40}, {40, 2}, {2, 0}},          // the first line's end is corner 1
        {{0, 1}, {40, 2}, {2, 0}},           // the second line's start is corner 2
        {{-1, 2}, {2, 3}, {3, 4}, {4, -1}},  // -1 sorts to place 0
        {{1, 2}, {2, 3}, {3, 40}, {40, 1}},  // 40 twice: places 6 and 7
    };
    for (const line_list& l : left_out) {
        build_one_face(l);
        unsigned bad_faces = 0;
        mark_valid_records(nullptr, &bad_faces);
        EXPECT_EQ(bad_faces, 1u) << "first line " << l[0].first << "," << l[0].second;
        prepare_faces();
        expect_corners(0, {-1, -1, -1, -1});
    }
}

// Without validity marks the ranges are still respected.
TEST_F(FacesTest, MissingMarksStillKeepReadsInBounds) {
    store_alloc(3, 2, 2);
    lines[0] = {0, 1};
    lines[1] = {1, 2};
    faces[0] = {0, {0, 1, 1, -1}};
    faces[1] = {0, {0, 5, 1, -1}};
    std::free(line_ok);
    std::free(face_ok);
    line_ok = face_ok = nullptr;
    prepare_faces();
    expect_corners(0, {0, 1, 2, -1});
    expect_corners(1, {-1, -1, -1, -1});
}

}  // namespace

// The example models load cleanly, every record points inside the store, and
// each fits the picture at the default zoom of 300 without any turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "model/rok.h"
#include "model/store.h"
#include "host/text.h"

namespace {

struct example {
    const char* file;
    int points, line_records, face_records;
};

class Examples : public ::testing::TestWithParam<example> {};

// Runs both passes in this process with the path as the one argument, so the model stays in the
// store for the caller to look at. The strings are copied into writable buffers because argv takes
// plain char pointers.
void load_example(const std::string& path) {
    std::string name = path;
    char program[] = "moxelfx";
    char* argv[] = {program, name.data(), nullptr};
    ::testing::internal::CaptureStdout();
    check_model(2, argv);
    load_model(2, argv);
    // Text still in the stdio buffer would otherwise come out after the capture ends.
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
}

TEST_P(Examples, LoadsWholeAndFitsTheDefaultView) {
    const example& e = GetParam();
    store_reset();
    host_set_encoding(host_encoding::utf8);
    load_example(std::string(EXAMPLES_DIR) + "/" + e.file);

    EXPECT_EQ(point_count, e.points);
    EXPECT_EQ(line_count, e.line_records);
    EXPECT_EQ(face_count, e.face_records);
    // Both start at 1, so a call that left them untouched would fail the checks for 0.
    unsigned bad_lines = 1, bad_faces = 1;
    mark_valid_records(&bad_lines, &bad_faces);
    EXPECT_EQ(bad_lines, 0u);
    EXPECT_EQ(bad_faces, 0u);

    // At zoom 300 the picture spans x -320/300 .. 319/300, y -120/300 .. 119/300.
    for (uint16_t i = 0; i < point_count; ++i) {
        // Coordinates count 1/512, so 512 comes to 300 pixels. With the division rounding down, x
        // may reach 544 (318) but not 545 (319), and y may reach 203 (118) but not 204 (119).
        EXPECT_LT(std::abs(vertices[i].x) * 300 / 512, 319) << e.file << " point " << i;
        EXPECT_LT(std::abs(vertices[i].y) * 300 / 512, 119) << e.file << " point " << i;
    }
    std::set<int> palettes;
    for (uint16_t f = 0; f < face_count; ++f) {
        palettes.insert(faces[f].palette);
        EXPECT_GE(faces[f].palette, 0);
        EXPECT_LT(faces[f].palette, 13);
    }
    EXPECT_GE(palettes.size(), 4u) << e.file;
    store_reset();
}

INSTANTIATE_TEST_SUITE_P(All, Examples,
                         ::testing::Values(example{"cube.rok", 8, 12, 6}, example{"pyramid.rok", 5, 8, 5},
                                           example{"torus.rok", 240, 600, 360}),
                         [](const auto& info) {
                             // Test names may not contain a dot, so "cube.rok" becomes "cube".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(ExampleTorus, MixesTrianglesAndQuadrilaterals) {
    store_reset();
    load_example(std::string(EXAMPLES_DIR) + "/torus.rok");
    int quads = 0, triangles = 0;
    // A fourth index of -1 marks a triangle. The two counts add up to the 360 faces expected of
    // the torus above.
    for (uint16_t f = 0; f < face_count; ++f) (faces[f].line_index[3] == -1 ? triangles : quads)++;
    EXPECT_EQ(quads, 120);
    EXPECT_EQ(triangles, 240);
    store_reset();
}

}  // namespace

// The converter from meshes to ROK files, from the outside: what it writes
// is read back with the viewer's loader, and the viewer itself opens it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/rok.h"
#include "model/store.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

const std::string BANNER = "\nMOXEL ver1.0 (c) the moxel port\n\n";

using coords = std::array<int32_t, 3>;

// What the loader put in the store, copied out.
struct snapshot {
    std::vector<coords> points;
    std::vector<line_record> lines;
    std::vector<face_record> faces;
    uint16_t entries = 0;
    std::vector<std::array<int16_t, 6>> palette;  // the entries read
    std::array<int16_t, 32> darkness{};
};

snapshot load(const std::string& path) {
    store_reset();
    std::string name = path;
    char program[] = "test";
    char* argv[] = {program, name.data(), nullptr};
    check_model(2, argv);
    load_model(2, argv);
    snapshot s;
    for (uint16_t i = 0; i < point_count; ++i) s.points.push_back({vertices[i].x, vertices[i].y, vertices[i].z});
    s.lines.assign(lines, lines + line_count);
    s.faces.assign(faces, faces + face_count);
    s.entries = palette_entries;
    for (uint16_t k = 0; k < palette_entries; ++k) {
        std::array<int16_t, 6> e;
        std::copy(palette_colour[k], palette_colour[k] + 6, e.begin());
        s.palette.push_back(e);
    }
    std::copy(palette_darkness, palette_darkness + 32, s.darkness.begin());
    store_reset();
    return s;
}

std::string scratch(const std::string& name) { return rok_temp_path(name); }

std::string write_scratch(const std::string& name, const std::string& bytes) { return rok_write_temp(name, bytes); }

// Model files for the viewer are named by relative paths: an absolute one
// starts with "/" and would be scanned as an option as well.
std::string relative(const std::string& path) {
    return std::filesystem::relative(path, std::filesystem::current_path()).string();
}

run_result rokconv(const std::vector<std::string>& args) { return run_program(ROKCONV_PATH, args); }

std::string loader_output(int points, int line_records, int face_records) {
    return "\nData Check Start\nROK Header Find\nPOINT data ok :" + std::to_string(points - 1) +
           "\nLINE  data ok :" + std::to_string(line_records - 1) + "\nFACE  data ok :" + std::to_string(face_records) +
           "\nData Read....done\n";
}

// The two end points of a line, as coordinates, in either direction.
std::pair<coords, coords> ends_of(const snapshot& s, int16_t line) {
    const coords a = s.points.at(s.lines.at(line).start), b = s.points.at(s.lines.at(line).end);
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

int corner_count(const face_record& f) { return f.line_index[3] == -1 ? 3 : 4; }

// The point shared by two lines of a face.
int16_t shared_point(const snapshot& s, int16_t l1, int16_t l2) {
    const line_record a = s.lines.at(l1), b = s.lines.at(l2);
    return (a.start == b.start || a.start == b.end) ? a.start : a.end;
}

// ---- ROK to OBJ and back --------------------------------------------------

// A model whose coordinates only read exactly in model units (-0.3 is
// stored as -153), a quadrilateral whose loop 1-2-4-3 is not its sorted
// corner order, lines stored against the direction of the loop, a line on
// no face, a face whose palette number has no entry, and a palette with
// six different components in every entry.
rok_test_model round_trip_model() {
    rok_test_model m;
    m.points = {
        {{"0", "0", "0"}}, {{"1.5", "-0.3", "0.3"}}, {{"0.001953125", "2", "-1"}}, {{"-1234.5678", "0.25", "7"}},
        {{"3", "3", "3"}}, {{"-2", "0.1", "-0.1"}}};
    m.lines = {{{1, 2}}, {{4, 2}}, {{3, 4}}, {{1, 3}}, {{5, 4}}, {{2, 5}}, {{5, 6}}, {{6, 4}}, {{1, 6}}};
    m.faces = {{4, 3, {1, 2, 3, 4}}, {3, 12, {2, 5, 6}}, {3, 20, {7, 8, 5}}};
    for (int k = 0; k < 13; ++k) {
        m.palette.push_back({{k * 20, 255 - k * 20, (k * 37) % 256, k, 2 * k, 300 - k}});
    }
    return m;
}

TEST(ConvertRoundTrip, KeepsEveryCoordinateFaceAndPaletteEntry) {
    const std::string original = write_scratch("round.rok", rok_join(rok_lines(round_trip_model())));
    const std::string obj = scratch("round.obj"), back = scratch("round-back.rok");
    const run_result to_obj = rokconv({original, obj});
    ASSERT_EQ(to_obj.exit_status, 0) << to_obj.out << to_obj.err;
    EXPECT_TRUE(std::filesystem::exists(scratch("round.mtl")));
    const run_result to_rok = rokconv({"-k", obj, back});
    ASSERT_EQ(to_rok.exit_status, 0) << to_rok.out << to_rok.err;
    EXPECT_EQ(to_rok.err, "");

    const snapshot a = load(original), b = load(back);
    // Every point of the model is on a face or a line, so all of them come back.
    EXPECT_EQ(std::multiset<coords>(a.points.begin(), a.points.end()),
              std::multiset<coords>(b.points.begin(), b.points.end()));
    std::set<std::pair<coords, coords>> lines_a, lines_b;
    for (size_t l = 0; l < a.lines.size(); ++l) lines_a.insert(ends_of(a, static_cast<int16_t>(l)));
    for (size_t l = 0; l < b.lines.size(); ++l) lines_b.insert(ends_of(b, static_cast<int16_t>(l)));
    EXPECT_EQ(lines_a, lines_b);
    EXPECT_EQ(b.lines.size(), a.lines.size());

    // The same faces in the same order, each with its lines in the same
    // order round it, and the same palette numbers.
    ASSERT_EQ(b.faces.size(), a.faces.size());
    for (size_t f = 0; f < a.faces.size(); ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        EXPECT_EQ(b.faces[f].palette, a.faces[f].palette);
        ASSERT_EQ(corner_count(b.faces[f]), corner_count(a.faces[f]));
        for (int k = 0; k < corner_count(a.faces[f]); ++k) {
            EXPECT_EQ(ends_of(b, b.faces[f].line_index[k]), ends_of(a, a.faces[f].line_index[k])) << "slot " << k;
        }
        // The loop runs the same way: the first two lines meet at the same point.
        EXPECT_EQ(b.points.at(shared_point(b, b.faces[f].line_index[0], b.faces[f].line_index[1])),
                  a.points.at(shared_point(a, a.faces[f].line_index[0], a.faces[f].line_index[1])));
    }
    ASSERT_EQ(a.entries, 13);
    EXPECT_EQ(b.entries, 13);
    EXPECT_EQ(b.palette, a.palette);
    EXPECT_EQ(b.darkness, a.darkness);

    // The file itself: bare carriage returns only.
    EXPECT_EQ(read_file_bytes(back).find('\n'), std::string::npos);
}

// ---- meshes to ROK --------------------------------------------------------

// A pentagon of red material (255, 0, 0 has darkness 20) and a square
// sharing its edge 2-3 (no material of its own: the default entry).
const char* const PENTAGON_OBJ =
    "mtllib pentagon.mtl\n"
    "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 2 3 0\nv 0 2 0\nv 6 0 0\nv 6 2 0\n"
    "usemtl red\nf 1 2 3 4 5\n"
    "usemtl plain\nf 2 6 7 3\n";
const char* const PENTAGON_MTL = "newmtl red\nKd 1 0 0\nnewmtl plain\n";

TEST(ConvertMesh, PentagonIsSplitAndOpensInTheViewer) {
    write_scratch("pentagon.mtl", PENTAGON_MTL);
    const std::string obj = write_scratch("pentagon.obj", PENTAGON_OBJ);
    const std::string rok = scratch("pentagon.rok");
    // The flat palette and the fit of the unturned view, without the
    // tall-pixel compensation: the converter's steps that change the look
    // are turned off here (ConvertLooks checks them).
    const run_result r = rokconv({"--no-shade", "--no-aspect", "--no-sphere", obj, rok});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    const snapshot s = load(rok);
    // Seven points; 5 + 4 edges with one shared, plus the diagonal 1-4 of
    // the split; a quadrilateral and a triangle for the pentagon.
    EXPECT_EQ(s.points.size(), 7u);
    EXPECT_EQ(s.lines.size(), 9u);
    ASSERT_EQ(s.faces.size(), 3u);
    EXPECT_EQ(corner_count(s.faces[0]), 4);
    EXPECT_EQ(corner_count(s.faces[1]), 3);
    EXPECT_EQ(corner_count(s.faces[2]), 4);
    // The two pieces share the diagonal from the first corner.
    std::set<int16_t> quad_lines(s.faces[0].line_index, s.faces[0].line_index + 4);
    EXPECT_EQ(std::count_if(s.faces[1].line_index, s.faces[1].line_index + 3,
                            [&](int16_t l) { return quad_lines.count(l) != 0; }),
              1);

    // 13 greys of increasing darkness; red takes the grey of darkness 20.
    ASSERT_EQ(s.entries, 13);
    EXPECT_EQ(s.palette[0][0], 255);
    for (int k = 1; k < 13; ++k) EXPECT_GT(s.darkness[k], s.darkness[k - 1]) << k;
    EXPECT_EQ(s.darkness[s.faces[0].palette], 20);
    EXPECT_EQ(s.faces[1].palette, s.faces[0].palette);

    // Centred and scaled into the default view (zoom 300 about (320, 120)):
    // x within -320/300 .. 319/300 and y within -120/300 .. 119/300. The
    // mesh is 6 wide and 3 high, so its height limits the scale.
    int32_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;
    for (const coords& p : s.points) {
        low_x = std::min(low_x, p[0]);
        high_x = std::max(high_x, p[0]);
        low_y = std::min(low_y, p[1]);
        high_y = std::max(high_y, p[1]);
    }
    EXPECT_GE(low_x, -320 * 512 / 300);
    EXPECT_LE(high_x, 319 * 512 / 300);
    EXPECT_GE(low_y, -120 * 512 / 300);
    EXPECT_LE(high_y, 119 * 512 / 300);
    EXPECT_NEAR(low_x + high_x, 0, 2);
    EXPECT_NEAR(low_y + high_y, 0, 2);
    EXPECT_GT(high_y - low_y, 2 * 512 * 100 / 300) << "the model should nearly fill the height";
    EXPECT_NEAR(high_x - low_x, (high_y - low_y) * 2, 2) << "one scale for both axes";

    const run_result view = run_program(MOXELFX_PATH, {"--display=none", "--encoding=utf8", relative(rok)});
    EXPECT_EQ(view.exit_status, 0);
    EXPECT_EQ(view.out, BANNER + loader_output(7, 9, 3));
    EXPECT_EQ(view.err, "");
}

// Every turn round a face of four corners goes the same way: the corners in
// the order of its lines, as x and y (the faces here lie in z = 0).
bool convex(const snapshot& s, const face_record& f) {
    std::array<coords, 4> c;
    for (int k = 0; k < 4; ++k) c[k] = s.points.at(shared_point(s, f.line_index[(k + 3) % 4], f.line_index[k]));
    int positive = 0, negative = 0;
    for (int k = 0; k < 4; ++k) {
        const coords &a = c[(k + 3) % 4], &m = c[k], &z = c[(k + 1) % 4];
        const int64_t turn = int64_t{m[0] - a[0]} * (z[1] - m[1]) - int64_t{m[1] - a[1]} * (z[0] - m[0]);
        positive += turn > 0;
        negative += turn < 0;
    }
    return positive == 0 || negative == 0;
}

// The quadrilateral fill joins corners by where they lie, so a polygon with
// a notch must not become a quadrilateral with a notch (or one that crosses
// itself): L-shaped hexagons whose fan from the first corner would give
// one, and a star. Its area stays whole: the faces together cover the
// polygon, each inside it.
TEST(ConvertMesh, PolygonsWithANotchBecomeTrianglesInsideThem) {
    const struct {
        const char* name;
        const char* obj;
        double area;
    } cases[] = {
        {"l-shape", "v 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 0\nv 2 0 0\nf 1 2 3 4 5 6\n", 3.0},
        {"l-turned", "v 0 2 0\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nf 1 2 3 4 5 6\n", 3.0},
        {"star", "v 0 3 0\nv 1 1 0\nv 3 0 0\nv 1 -1 0\nv 0 -3 0\nv -1 -1 0\nv -3 0 0\nv -1 1 0\nf 1 2 3 4 5 6 7 8\n",
         12.0},
    };
    for (const auto& c : cases) {
        const std::string obj = write_scratch(std::string(c.name) + ".obj", c.obj);
        const std::string rok = scratch(std::string(c.name) + ".rok");
        const run_result r = rokconv({"-k", "--no-shade", "--no-aspect", obj, rok});
        ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        const snapshot s = load(rok);
        double area = 0;
        for (const face_record& f : s.faces) {
            const int n = corner_count(f);
            if (n == 4) {
                EXPECT_TRUE(convex(s, f)) << c.name << ": a quadrilateral with a notch";
            }
            std::vector<coords> p;
            for (int k = 0; k < n; ++k)
                p.push_back(s.points.at(shared_point(s, f.line_index[(k + n - 1) % n], f.line_index[k])));
            double twice = 0;
            for (int k = 0; k < n; ++k)
                twice += double(p[k][0]) * p[(k + 1) % n][1] - double(p[(k + 1) % n][0]) * p[k][1];
            area += std::abs(twice) / 2 / (512.0 * 512.0);
        }
        EXPECT_NEAR(area, c.area, 1e-6) << c.name;
    }
}

void put_float(std::string& out, float value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

// A binary STL file; its header starts with "solid" as some writers make
// it, which must not make it read as text.
std::string binary_stl(const std::vector<std::array<std::array<float, 3>, 3>>& triangles) {
    std::string out = "solid made by a test";
    out.resize(80, ' ');
    const uint32_t count = static_cast<uint32_t>(triangles.size());
    for (int k = 0; k < 4; ++k) out += static_cast<char>((count >> (8 * k)) & 0xff);
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k) put_float(out, 0.0f);
        for (const auto& corner : t) {
            for (float c : corner) put_float(out, c);
        }
        out += std::string(2, '\0');
    }
    return out;
}

// After "--" every argument is a file, even one that begins with "-"; the
// viewer opens such a mesh the same way.
TEST(ConvertMesh, NamesAfterTwoDashesAreFiles) {
    const std::array<float, 3> a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0}, d = {0, 0, 1};
    const std::string stl = binary_stl({{a, c, b}, {a, b, d}, {b, c, d}, {c, a, d}});
    const std::string dir = std::filesystem::path(write_scratch("-k.stl", stl)).parent_path().string();
    run_options in_dir;
    in_dir.cwd = dir;
    std::filesystem::remove(dir + "/-k.rok");
    const run_result r = run_program(ROKCONV_PATH, {"--", "-k.stl", "-k.rok"}, in_dir);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(load(dir + "/-k.rok").faces.size(), 4u);
    const run_result view = run_program(MOXELFX_PATH, {"--display=none", "--", "-k.stl"}, in_dir);
    EXPECT_EQ(view.exit_status, 0) << view.err;
    EXPECT_EQ(view.out, BANNER + loader_output(4, 6, 4));
}

TEST(ConvertMesh, BinaryStlTetrahedronSharesItsPointsAndEdges) {
    const std::array<float, 3> a = {0, 0, 0}, b = {1.25f, 0, 0}, c = {0, -0.5f, 0}, d = {0, 0, 2};
    const std::string stl = write_scratch("tetra.stl", binary_stl({{a, c, b}, {a, b, d}, {b, c, d}, {c, a, d}}));
    const std::string rok = scratch("tetra.rok");
    const run_result r = rokconv({stl, rok, "-k", "--no-shade", "--no-aspect"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

    const snapshot s = load(rok);
    // Every corner appears three times in the file, every edge twice. STL
    // meshes are z-up: mesh z becomes ROK -y (up the screen), and mesh y
    // becomes ROK z, so that the mesh's -y side faces the viewer.
    const std::multiset<coords> expected = {{0, 0, 0}, {640, 0, 0}, {0, 0, -256}, {0, -1024, 0}};
    EXPECT_EQ(std::multiset<coords>(s.points.begin(), s.points.end()), expected);
    EXPECT_EQ(s.lines.size(), 6u);
    ASSERT_EQ(s.faces.size(), 4u);
    for (const face_record& f : s.faces) {
        EXPECT_EQ(corner_count(f), 3);
        EXPECT_EQ(f.palette, s.faces[0].palette) << "one entry for a mesh without colours";
    }
}

TEST(ConvertMesh, OffAndAsciiStlFiles) {
    struct format_case {
        const char* name;
        const char* text;
        size_t points, lines, quads, triangles;
    };
    const format_case cases[] = {
        // A hexagon splits into two quadrilaterals from its first corner.
        {"hexagon.off", "OFF\n6 1 0\n0 0 0\n2 0 0\n3 1 0\n2 2 0\n0 2 0\n-1 1 0\n6 0 1 2 3 4 5\n", 6, 7, 2, 0},
        {"pair.stl",
         "solid pair\n"
         "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 1 1 0\n endloop\nendfacet\n"
         "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 1 0\n  vertex 0 1 0\n endloop\nendfacet\n"
         "endsolid pair\n",
         4, 5, 0, 2},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rok = scratch(std::string(c.name) + ".rok");
        const run_result r = rokconv({write_scratch(c.name, c.text), rok});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const snapshot s = load(rok);
        EXPECT_EQ(s.points.size(), c.points);
        EXPECT_EQ(s.lines.size(), c.lines);
        size_t quads = 0, triangles = 0;
        for (const face_record& f : s.faces) (corner_count(f) == 4 ? quads : triangles)++;
        EXPECT_EQ(quads, c.quads);
        EXPECT_EQ(triangles, c.triangles);
    }
}

// A grid of n x n squares: (n + 1)^2 points, 2n(n + 1) lines, n^2 faces.
std::string grid_obj(int n) {
    std::string out;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) out += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    }
    auto index = [n](int x, int y) { return std::to_string(y * (n + 1) + x + 1); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            out += "f " + index(x, y) + " " + index(x + 1, y) + " " + index(x + 1, y + 1) + " " + index(x, y + 1);
            out += "\n";
        }
    }
    return out;
}

TEST(ConvertMesh, MeshOverTheLimitsIsRefusedAndNothingIsWritten) {
    // 72 x 72 squares: 5329 points and 5184 faces fit, 10512 lines do not.
    const std::string obj = write_scratch("grid.obj", grid_obj(72));
    const std::string rok = scratch("grid.rok");
    const run_result r = rokconv({"--no-simplify", obj, rok});
    EXPECT_NE(r.exit_status, 0);
    EXPECT_THAT(r.err, ::testing::HasSubstr("10512 lines (272 too many)"));
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("points (")));
    EXPECT_THAT(r.err, ::testing::HasSubstr("ecimate"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(rok));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(rok).parent_path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("grid.rok", 0), std::string::npos) << entry.path();
    }

    // 71 x 71 fits: 10224 lines.
    const run_result fits = rokconv({write_scratch("grid71.obj", grid_obj(71)), scratch("grid71.rok")});
    EXPECT_EQ(fits.exit_status, 0) << fits.err;
    EXPECT_EQ(load(scratch("grid71.rok")).lines.size(), 10224u);
}

TEST(ConvertMesh, BadCommandLinesWriteNothing) {
    const std::string obj = write_scratch("cli.obj", PENTAGON_OBJ);
    const std::vector<std::vector<std::string>> cases = {
        {},                               // no files
        {obj},                            // no output
        {obj, scratch("cli.rok"), "-q"},  // unknown option
        {obj, scratch("cli.txt")},        // unknown output kind
        {obj, scratch("cli.obj.obj")},    // a mesh is not a ROK file
    };
    for (const auto& args : cases) {
        const run_result r = rokconv(args);
        EXPECT_EQ(r.exit_status, 2) << ::testing::PrintToString(args);
        EXPECT_THAT(r.err, ::testing::StartsWith("rokconv: "));
    }
    EXPECT_FALSE(std::filesystem::exists(scratch("cli.rok")));
    EXPECT_FALSE(std::filesystem::exists(scratch("cli.obj.obj")));

    const run_result unreadable = rokconv({scratch("missing.stl"), scratch("missing.rok")});
    EXPECT_EQ(unreadable.exit_status, 1);
    EXPECT_FALSE(std::filesystem::exists(scratch("missing.rok")));
}

// ---- how the model looks ----------------------------------------------------

// A sphere of radius 1 about (cx, cy, cz), its faces wound counter-clockwise
// seen from outside: quadrilaterals between the rings and triangles at the
// poles.
std::string sphere_obj(int rings, int slices, const std::string& material = "") {
    std::string out = material.empty() ? "" : "mtllib " + material + ".mtl\nusemtl " + material + "\n";
    out += "v 0 1 0\n";
    for (int r = 1; r < rings; ++r) {
        const double polar = M_PI * r / rings;
        for (int k = 0; k < slices; ++k) {
            const double around = 2 * M_PI * k / slices;
            out += "v " + std::to_string(std::sin(polar) * std::cos(around)) + " " + std::to_string(std::cos(polar)) +
                   " " + std::to_string(-std::sin(polar) * std::sin(around)) + "\n";
        }
    }
    out += "v 0 -1 0\n";
    auto at = [&](int r, int k) { return std::to_string(2 + (r - 1) * slices + (k % slices)); };
    const std::string bottom = std::to_string(2 + (rings - 1) * slices);
    for (int k = 0; k < slices; ++k) out += "f 1 " + at(1, k) + " " + at(1, k + 1) + "\n";
    for (int r = 1; r + 1 < rings; ++r) {
        for (int k = 0; k < slices; ++k) {
            out += "f " + at(r, k) + " " + at(r + 1, k) + " " + at(r + 1, k + 1) + " " + at(r, k + 1) + "\n";
        }
    }
    for (int k = 0; k < slices; ++k) out += "f " + at(rings - 1, k) + " " + bottom + " " + at(rings - 1, k + 1) + "\n";
    return out;
}

// The centre of a face's corners, in stored units.
std::array<double, 3> face_centre(const snapshot& s, const face_record& f) {
    std::array<double, 3> c{};
    const int n = corner_count(f);
    for (int k = 0; k < n; ++k) {
        const coords& p = s.points.at(s.lines.at(f.line_index[k]).start);
        for (int a = 0; a < 3; ++a) c[a] += p[a] / static_cast<double>(n);
    }
    return c;
}

// The darkness of the face whose centre lies farthest toward a direction
// (in ROK axes: x right, y down, z away from the viewer).
int darkness_toward(const snapshot& s, std::array<double, 3> d) {
    double best = -1e300;
    int darkness = -1;
    for (const face_record& f : s.faces) {
        const std::array<double, 3> c = face_centre(s, f);
        // y was halved for the tall pixels: undo it to find the direction.
        const double along = c[0] * d[0] + 2 * c[1] * d[1] + c[2] * d[2];
        if (along > best) {
            best = along;
            darkness = s.darkness.at(f.palette);
        }
    }
    return darkness;
}

TEST(ConvertLooks, SphereIsShadedByALightFromTheUpperLeftFront) {
    write_scratch("half.mtl", "newmtl half\nKd 0.5 0.5 0.5\n");
    const std::string white = write_scratch("sphere.obj", sphere_obj(12, 24));
    const std::string grey = write_scratch("half-sphere.obj", sphere_obj(12, 24, "half"));
    for (const std::string& mesh : {white, grey}) {
        const run_result r = rokconv({mesh, mesh + ".rok"});
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    const snapshot s = load(white + ".rok"), g = load(grey + ".rok");
    // Every grey entry the palette can hold.
    EXPECT_EQ(s.entries, 14);
    std::set<int16_t> used;
    for (const face_record& f : s.faces) used.insert(f.palette);
    EXPECT_GE(used.size(), 8u) << "a sphere shows its roundness";
    // Upper left front is the brightest, the opposite side among the darkest.
    int darkest = 0;
    for (const face_record& f : s.faces) darkest = std::max<int>(darkest, s.darkness.at(f.palette));
    EXPECT_EQ(darkness_toward(s, {-1, -1, -1}), 0);
    EXPECT_EQ(darkness_toward(s, {1, 1, 1}), darkest);
    EXPECT_GT(darkness_toward(s, {1, -1, -1}), 0);
    EXPECT_LT(darkness_toward(s, {1, -1, -1}), darkest);
    // A material of half the brightness (darkness 15 of 30) halves the light.
    EXPECT_NEAR(darkness_toward(g, {-1, -1, -1}), 15, 1);
    ASSERT_EQ(g.faces.size(), s.faces.size());
    for (size_t f = 0; f < s.faces.size(); ++f)
        EXPECT_GE(g.darkness.at(g.faces[f].palette), s.darkness.at(s.faces[f].palette));

    // Shading off: one entry for a mesh without colours.
    const run_result flat = rokconv({"--no-shade", white, scratch("flat.rok")});
    ASSERT_EQ(flat.exit_status, 0) << flat.err;
    const snapshot f = load(scratch("flat.rok"));
    for (const face_record& face : f.faces) EXPECT_EQ(face.palette, f.faces[0].palette);
}

struct extent {
    int32_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    double radius = 0;  // largest distance of a point from the origin
};

extent extent_of(const snapshot& s) {
    extent e;
    for (const coords& p : s.points) {
        for (int a = 0; a < 3; ++a) {
            e.low[a] = std::min(e.low[a], p[a]);
            e.high[a] = std::max(e.high[a], p[a]);
        }
        e.radius = std::max(e.radius, std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]));
    }
    return e;
}

TEST(ConvertLooks, TallPixelsAreCompensatedAndNoTurnClips) {
    const std::string cube = write_scratch("cube.obj",
                                           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                           "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n");
    const std::string rod = write_scratch("rod.obj",
                                          "v 0 0 0\nv 10 0 0\nv 10 1 0\nv 0 1 0\nv 0 0 1\nv 10 0 1\nv 10 1 1\nv 0 1 1\n"
                                          "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n");
    // The picture's half height at zoom 300 is 119/300 units: a point
    // nearer the centre than that stays in the picture however it is turned.
    const double room = 119.0 * 512 / 300;
    for (const std::string& mesh : {cube, rod}) {
        SCOPED_TRACE(mesh);
        const run_result r = rokconv({mesh, mesh + ".rok"});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const extent e = extent_of(load(mesh + ".rok"));
        EXPECT_LE(e.radius, room);
        EXPECT_GE(e.radius, 0.8 * room) << "the model fills the room it has";
        // x and z as in the mesh, y at half: on the display's tall pixels
        // the cube is square again.
        const int32_t wide = e.high[0] - e.low[0], high = e.high[1] - e.low[1], deep = e.high[2] - e.low[2];
        if (mesh == cube) {
            EXPECT_NEAR(wide, deep, 2);
            EXPECT_NEAR(wide, 2 * high, 2);
        } else {
            EXPECT_NEAR(wide, 10 * deep, 10);
            EXPECT_NEAR(wide, 20 * high, 20);
        }
    }
    // Both off: the mesh's own proportions, fitted to the unturned view.
    const run_result plain = rokconv({"--no-aspect", "--no-sphere", cube, scratch("plain-cube.rok")});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const extent p = extent_of(load(scratch("plain-cube.rok")));
    EXPECT_NEAR(p.high[0] - p.low[0], p.high[1] - p.low[1], 2);
}

TEST(ConvertSimplify, MeshesOverTheLimitsAreSimplifiedToFit) {
    struct big_case {
        int squares;
        const char* faces_text;
    };
    // Just over (lines bind first), and far over the limits.
    const big_case cases[] = {{72, "5 184"}, {400, "160 000"}};
    for (const big_case& c : cases) {
        SCOPED_TRACE(c.squares);
        const std::string obj = write_scratch("big" + std::to_string(c.squares) + ".obj", grid_obj(c.squares));
        const std::string rok = obj + ".rok";
        const run_result r = rokconv({obj, rok});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_THAT(r.err, ::testing::HasSubstr(std::string("rokconv: simplified ") + c.faces_text + " faces to "));
        const snapshot s = load(rok);
        EXPECT_LE(s.points.size(), 10240u);
        EXPECT_LE(s.lines.size(), 10240u);
        EXPECT_LE(s.faces.size(), 10240u);
        EXPECT_GE(s.faces.size(), 1000u) << "simplified, not emptied";
        const run_result view = run_program(MOXELFX_PATH, {"--display=none", relative(rok)});
        EXPECT_EQ(view.exit_status, 0) << view.out;
    }
}

TEST(ConvertFormats, EveryFormatOfTheMeshLibraryIsListedAndRead) {
    const run_result r = rokconv({"--formats"});
    ASSERT_EQ(r.exit_status, 0);
    std::set<std::string> listed;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) listed.insert(line);
    for (const char* ending : {"obj", "off", "stl", "ply", "gltf", "glb", "3ds", "dae", "fbx"}) {
        EXPECT_EQ(listed.count(ending), 1u) << ending;
    }
    const std::string ply =
        write_scratch("tri.ply",
                      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                      "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const run_result p = rokconv({ply, scratch("tri.rok")});
    EXPECT_EQ(p.exit_status, 0) << p.err;
    EXPECT_EQ(load(scratch("tri.rok")).faces.size(), 1u);
}

TEST(ConvertInViewer, TheViewerOpensMeshesThroughTheConverter) {
    // The pentagon and square of above: 7 points, 9 lines, 3 faces.
    write_scratch("pentagon.mtl", PENTAGON_MTL);
    const std::string obj = relative(write_scratch("direct.obj", PENTAGON_OBJ));
    const run_result view = run_program(MOXELFX_PATH, {"--display=none", "--encoding=utf8", obj});
    EXPECT_EQ(view.exit_status, 0) << view.err;
    EXPECT_EQ(view.out, BANNER + loader_output(7, 9, 3));
    EXPECT_EQ(view.err, "");
    // A mesh the converter refuses: its message and its status.
    const std::string bad = relative(write_scratch("direct-bad.off", "OFF\n999999999 1 0\n"));
    const run_result refused = run_program(MOXELFX_PATH, {"--display=none", bad});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_THAT(refused.err, ::testing::StartsWith("rokconv: cannot read " + bad + ": "));
    EXPECT_EQ(refused.out, "");
}

}  // namespace

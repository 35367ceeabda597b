// The mesh's up axis (--up, and the default the file or its format gives)
// and the ROK files for the viewer's mesh view (--mesh-view), from the
// outside: meshes written here are converted by rokconv and read back with
// the viewer's loader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/rok.h"
#include "model/store.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

using coords = std::array<int32_t, 3>;

struct loaded_model {
    std::vector<coords> points;  // in 1/512 units, as stored
    std::vector<int> face_darkness;
    std::set<uint16_t> face_palettes;
};

loaded_model load(const std::string& path) {
    store_reset();
    std::string name = path;
    char program[] = "test";
    char* argv[] = {program, name.data(), nullptr};
    check_model(2, argv);
    load_model(2, argv);
    loaded_model m;
    for (uint16_t i = 0; i < point_count; ++i) m.points.push_back({vertices[i].x, vertices[i].y, vertices[i].z});
    for (uint16_t f = 0; f < face_count; ++f) {
        m.face_palettes.insert(faces[f].palette);
        m.face_darkness.push_back(palette_darkness[faces[f].palette & 31]);
    }
    store_reset();
    return m;
}

run_result rokconv(const std::vector<std::string>& args) { return run_program(ROKCONV_PATH, args); }

// The model's size along ROK x, y and z in model units, y doubled back to
// the mesh's own proportions (it is halved for the display's tall pixels).
std::array<double, 3> size_of(const loaded_model& m) {
    std::array<double, 3> low = {1e300, 1e300, 1e300}, high = {-1e300, -1e300, -1e300};
    for (const coords& p : m.points) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a] / 512.0);
            high[a] = std::max(high[a], p[a] / 512.0);
        }
    }
    return {high[0] - low[0], 2 * (high[1] - low[1]), high[2] - low[2]};
}

// ---- a box in the formats of the tests -------------------------------------

struct box {
    double x, y, z;  // its size along the mesh's axes, from the origin
};

std::array<double, 3> corner(const box& b, int k) { return {k & 1 ? b.x : 0, k & 2 ? b.y : 0, k & 4 ? b.z : 0}; }

// The six sides, counter-clockwise seen from outside, by corner number.
const int SIDES[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

std::string xyz(const std::array<double, 3>& p, const char* between = " ") {
    return std::to_string(p[0]) + between + std::to_string(p[1]) + between + std::to_string(p[2]);
}

std::string box_obj(const box& b) {
    std::string out;
    for (int k = 0; k < 8; ++k) out += "v " + xyz(corner(b, k)) + "\n";
    for (const auto& s : SIDES) {
        out += "f";
        for (int c : s) out += " " + std::to_string(c + 1);
        out += "\n";
    }
    return out;
}

std::string box_stl(const box& b) {
    std::string out = "solid box\n";
    for (const auto& s : SIDES) {
        for (const std::array<int, 3> t : {std::array<int, 3>{s[0], s[1], s[2]}, {s[0], s[2], s[3]}}) {
            out += "facet normal 0 0 0\nouter loop\n";
            for (int c : t) out += "vertex " + xyz(corner(b, c)) + "\n";
            out += "endloop\nendfacet\n";
        }
    }
    return out + "endsolid box\n";
}

std::string box_ply(const box& b) {
    std::string out =
        "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 6\nproperty list uchar int vertex_indices\nend_header\n";
    for (int k = 0; k < 8; ++k) out += xyz(corner(b, k)) + "\n";
    for (const auto& s : SIDES) {
        out += "4";
        for (int c : s) out += " " + std::to_string(c);
        out += "\n";
    }
    return out;
}

std::string box_off(const box& b) {
    std::string out = "OFF\n8 6 0\n";
    for (int k = 0; k < 8; ++k) out += xyz(corner(b, k)) + "\n";
    for (const auto& s : SIDES) {
        out += "4";
        for (int c : s) out += " " + std::to_string(c);
        out += "\n";
    }
    return out;
}

std::string box_amf(const box& b) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<amf>\n<object id=\"1\">\n<mesh>\n<vertices>\n";
    for (int k = 0; k < 8; ++k) {
        const auto p = corner(b, k);
        out += "<vertex><coordinates><x>" + std::to_string(p[0]) + "</x><y>" + std::to_string(p[1]) + "</y><z>" +
               std::to_string(p[2]) + "</z></coordinates></vertex>\n";
    }
    out += "</vertices>\n<volume>\n";
    for (const auto& s : SIDES) {
        for (const std::array<int, 3> t : {std::array<int, 3>{s[0], s[1], s[2]}, {s[0], s[2], s[3]}}) {
            out += "<triangle><v1>" + std::to_string(t[0]) + "</v1><v2>" + std::to_string(t[1]) + "</v2><v3>" +
                   std::to_string(t[2]) + "</v3></triangle>\n";
        }
    }
    return out + "</volume>\n</mesh>\n</object>\n</amf>\n";
}

// A text FBX file whose settings name an up axis (axis and sign, as the
// file has them: any number may stand there).
std::string box_fbx(const box& b, int up_axis, int up_sign) {
    std::string points, corners;
    for (int k = 0; k < 8; ++k) points += (k == 0 ? "" : ",") + xyz(corner(b, k), ",");
    for (const auto& s : SIDES) {
        // The last corner of a polygon is written as -(index + 1).
        for (int k = 0; k < 4; ++k) corners += (corners.empty() ? "" : ",") + std::to_string(k < 3 ? s[k] : -s[k] - 1);
    }
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
           "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\"," +
           std::to_string(up_axis) +
           "\n"
           "\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\"," +
           std::to_string(up_sign) +
           "\n\t}\n}\n"
           "Objects:  {\n\tGeometry: 100, \"Geometry::box\", \"Mesh\" {\n"
           "\t\tVertices: *24 {\n\t\t\ta: " +
           points + "\n\t\t}\n\t\tPolygonVertexIndex: *24 {\n\t\t\ta: " + corners +
           "\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n"
           "\tModel: 200, \"Model::box\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\n"
           "Connections:  {\n\tC: \"OO\",200,0\n\tC: \"OO\",100,200\n}\n";
}

// ---- the up axis ------------------------------------------------------------

TEST(ConvertUp, ABoxAlongZStandsInTheFormatsOfPrintingAndUpLaysItDown) {
    const box tall = {1, 1, 3};  // 3 along mesh z
    struct up_case {
        const char* name;
        std::string mesh;
        std::vector<std::string> options;
        std::array<double, 3> size;  // expected along ROK x, y (doubled back) and z
    };
    const std::array<double, 3> standing = {1, 3, 1}, lying = {1, 1, 3};
    const up_case cases[] = {
        {"tall.stl", box_stl(tall), {}, standing},
        {"tall.ply", box_ply(tall), {}, standing},
        {"tall.amf", box_amf(tall), {}, standing},
        {"tall-y.stl", box_stl(tall), {"--up=+y"}, lying},
        {"tall-plain.stl", box_stl(tall), {"--up=z"}, standing},
        {"tall-view.stl", box_stl(tall), {"--mesh-view"}, standing},
        {"tall-view-y.stl", box_stl(tall), {"--mesh-view", "--up=-y"}, lying},
        // Meshes of other formats are y-up unless told otherwise.
        {"tall.obj", box_obj(tall), {}, lying},
        {"tall.off", box_off(tall), {}, lying},
        {"tall-z.obj", box_obj(tall), {"--up=+Z"}, standing},
        {"tall-x.obj", box_obj({3, 1, 1}), {"--up=-x"}, standing},
        // An FBX file says its up axis in its settings; numbers that name
        // no axis leave the default.
        {"tall-z.fbx", box_fbx(tall, 2, 1), {}, standing},
        {"tall-y.fbx", box_fbx(tall, 1, 1), {}, lying},
        {"tall-over.fbx", box_fbx(tall, 7, 1), {}, lying},
        {"tall-sign.fbx", box_fbx(tall, 2, 0), {}, lying},
        {"tall-option.fbx", box_fbx(tall, 2, 1), {"--up=y"}, lying},
    };
    for (const up_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(c.options));
        const std::string rok = rok_temp_path(std::string(c.name) + ".rok");
        std::vector<std::string> args = c.options;
        args.push_back(rok_write_temp(c.name, c.mesh));
        args.push_back(rok);
        const run_result r = rokconv(args);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::array<double, 3> size = size_of(load(rok));
        // Within 2 %: the default fit makes the box small, a few hundred
        // 1/512 units, so rounding counts.
        for (int a = 1; a < 3; ++a) {
            const double want = c.size[a] / c.size[0];
            EXPECT_NEAR(size[a] / size[0], want, 0.02 * want) << "axis " << a;
        }
    }
}

// With every --up, the axis named points up the screen (ROK -y) and the
// front faces the viewer (ROK -z): the mesh's -y side when z is up or down,
// its +z side otherwise, and the model is turned, never mirrored.
TEST(ConvertUp, EveryAxisTurnsTheMeshWithoutMirroringIt) {
    // The origin and a point on each axis; ROK points come in the order the
    // faces first name them, so point k + 1 is the image of axis k.
    const std::string mesh = rok_write_temp("axes.obj",
                                            "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                            "f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n");
    struct axis_case {
        const char* up;
        int axis, sign;              // the mesh axis that goes up
        int front_axis, front_sign;  // the mesh axis that faces the viewer
    };
    const axis_case cases[] = {{"+x", 0, 1, 2, 1},  {"-x", 0, -1, 2, 1}, {"+y", 1, 1, 2, 1},
                               {"-y", 1, -1, 2, 1}, {"+z", 2, 1, 1, -1}, {"-z", 2, -1, 1, -1}};
    for (const axis_case& c : cases) {
        SCOPED_TRACE(c.up);
        const std::string rok = rok_temp_path(std::string("axes") + c.up + ".rok");
        const run_result r = rokconv({"-k", "--no-aspect", std::string("--up=") + c.up, mesh, rok});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const loaded_model m = load(rok);
        ASSERT_EQ(m.points.size(), 4u);
        EXPECT_EQ(m.points[0], (coords{0, 0, 0}));
        const coords up = m.points[1 + c.axis], front = m.points[1 + c.front_axis];
        EXPECT_EQ(up, (coords{0, -512 * c.sign, 0}));
        EXPECT_EQ(front, (coords{0, 0, -512 * c.front_sign}));
        // The images of x, y and z: a determinant of +1 keeps the handedness
        // of the mesh's half turn into ROK axes (x, -y, -z), itself a turn.
        const coords &ex = m.points[1], &ey = m.points[2], &ez = m.points[3];
        const double det = double(ex[0]) * (double(ey[1]) * ez[2] - double(ey[2]) * ez[1]) -
                           double(ex[1]) * (double(ey[0]) * ez[2] - double(ey[2]) * ez[0]) +
                           double(ex[2]) * (double(ey[0]) * ez[1] - double(ey[1]) * ez[0]);
        EXPECT_EQ(det, 512.0 * 512.0 * 512.0);
    }
}

TEST(ConvertUp, ABadAxisIsAUsageErrorThatNamesIt) {
    const std::string mesh = rok_write_temp("bad-up.stl", box_stl({1, 1, 1}));
    const std::string rok = rok_temp_path("bad-up.rok");
    for (const char* value : {"w", "", "++z", "+zz", "xy", "1", "up"}) {
        SCOPED_TRACE(value);
        const run_result r = rokconv({std::string("--up=") + value, mesh, rok});
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, std::string("rokconv: --up takes +x, -x, +y, -y, +z or -z, not \"") + value +
                             "\" (see rokconv --help)\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(rokconv({"--up", mesh, rok}).exit_status, 2);
    EXPECT_FALSE(std::filesystem::exists(rok));
}

// ---- the mesh view ------------------------------------------------------------

TEST(ConvertMeshView, NoLightIsBakedInAndTheBoundingSphereIsOf256Units) {
    const box cube = {1, 1, 1};
    rok_write_temp("grey.mtl", "newmtl grey\nKd 0.5 0.5 0.5\n");
    const std::string white = rok_write_temp("white-cube.obj", box_obj(cube));
    const std::string grey = rok_write_temp("grey-cube.obj", "mtllib grey.mtl\nusemtl grey\n" + box_obj(cube));
    const std::string rok = rok_temp_path("white-cube.rok");
    const run_result r = rokconv({"--mesh-view", white, rok});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const loaded_model m = load(rok);
    // One entry for all six sides, whichever way they face: white, the
    // lightest, as the box has no colour of its own.
    EXPECT_EQ(m.face_palettes, (std::set<uint16_t>{0}));
    EXPECT_EQ(m.face_darkness, std::vector<int>(6, 0));
    // Centred, every corner 256 units from the centre in true proportions
    // (y doubled back), at half y on file.
    for (const coords& p : m.points) {
        const double x = p[0] / 512.0, y = 2 * p[1] / 512.0, z = p[2] / 512.0;
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 256.0, 0.01);
    }
    const std::array<double, 3> size = size_of(m);
    EXPECT_NEAR(size[0], size[1], 0.01);
    EXPECT_NEAR(size[0], size[2], 0.01);

    // A material takes the grey nearest its own darkness (half grey: 15 of 30).
    ASSERT_EQ(rokconv({"--mesh-view", grey, rok_temp_path("grey-cube.rok")}).exit_status, 0);
    const loaded_model g = load(rok_temp_path("grey-cube.rok"));
    EXPECT_EQ(g.face_palettes.size(), 1u);
    EXPECT_NEAR(g.face_darkness[0], 15, 1);

    // --no-shade is the mesh view's palette already; the descriptor gets the
    // same file.
    const std::string flat = rok_temp_path("white-cube-flat.rok"), given = rok_temp_path("white-cube-fd.rok");
    ASSERT_EQ(rokconv({"--mesh-view", "--no-shade", white, flat}).exit_status, 0);
    EXPECT_EQ(read_file_bytes(flat), read_file_bytes(rok));
    const run_result fd = run_program(
        "/bin/sh", {"-c", "exec \"$0\" --mesh-view --output-fd=3 -- \"$1\" 3>\"$2\"", ROKCONV_PATH, white, given});
    ASSERT_EQ(fd.exit_status, 0) << fd.err;
    EXPECT_EQ(read_file_bytes(given), read_file_bytes(rok));
}

TEST(ConvertMeshView, KeepsTheMeshsOwnScaleAndSizeWhenAsked) {
    const std::string brick = rok_write_temp("brick.obj", box_obj({4, 2, 1}));
    struct fit_case {
        std::vector<std::string> options;
        double x_size;  // expected along ROK x, in model units
    };
    // The sphere of the 4 x 2 x 1 brick has a radius of sqrt(21)/2, its
    // longest half side is 2; -k keeps the mesh's units.
    const fit_case cases[] = {{{"--mesh-view"}, 4 * 256 / (std::sqrt(21.0) / 2)},
                              {{"--mesh-view", "--no-sphere"}, 4 * 256 / 2.0},
                              {{"--mesh-view", "-k"}, 4}};
    for (const fit_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const std::string rok = rok_temp_path("brick.rok");
        std::vector<std::string> args = c.options;
        args.push_back(brick);
        args.push_back(rok);
        ASSERT_EQ(rokconv(args).exit_status, 0);
        const std::array<double, 3> size = size_of(load(rok));
        EXPECT_NEAR(size[0], c.x_size, 0.01);
        EXPECT_NEAR(size[1], size[0] / 2, 0.01);
        EXPECT_NEAR(size[2], size[0] / 4, 0.01);
    }
}

}  // namespace

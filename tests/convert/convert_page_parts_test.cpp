// The parts of the converter that the web page's build uses in its own way,
// tested natively: the page's list of endings against the mesh library's,
// the mesh bytes in which the page hands the converter what the mesh
// library's WebAssembly build read (a conversion through them is the
// conversion of the mesh itself; bytes that do not hold together are
// refused, whatever they are), and the vertex clustering that stands in for
// the grid simplifier on the page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "convert/cluster.h"
#include "convert/convert.h"
#include "convert/mesh.h"
#include "convert/mesh_endings.h"
#include "convert/mesh_scene.h"

namespace {

TEST(PageEndings, AreTheEndingsOfTheNativeConverter) {
    std::vector<std::string> page;
    for (const char* ending : MESH_PAGE_ENDINGS) page.push_back(std::string(".") + ending);
    EXPECT_EQ(page, mesh_formats());
}

// A mesh with something of everything the bytes hold: two materials (one
// with colours), a polygon of five corners, a line, lone points, the up
// axis, and coordinates that need all their bits.
mesh_data sample_mesh() {
    mesh_data mesh;
    mesh.materials = {mesh_material{"DefaultMaterial", false, {}, false, {}},
                      mesh_material{"dark \xC3\xA9", true, {0.1, 0.2, 0.3}, true, {0.05, 0.0, 1.0}}};
    mesh.points = {{0, 0, 0}, {1.0 / 3, 0, 0}, {1, 1, 0}, {0, 1, 1e-300}, {-2.5, 0.5, 7}, {0.1, -0.7, 3}};
    mesh.polygons = {{{0, 1, 2}, 1}, {{0, 2, 3, 4, 5}, 0}, {{1, 5, 4}, 1}};
    mesh.lines = {{{0, 4}}};
    mesh.lone_points = 2;
    mesh.up = mesh_axis::minus_x;
    return mesh;
}

void expect_same_mesh(const mesh_data& a, const mesh_data& b) {
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t k = 0; k < a.materials.size(); ++k) {
        EXPECT_EQ(a.materials[k].name, b.materials[k].name);
        EXPECT_EQ(a.materials[k].has_colour, b.materials[k].has_colour);
        EXPECT_EQ(a.materials[k].diffuse, b.materials[k].diffuse);
        EXPECT_EQ(a.materials[k].has_ambient, b.materials[k].has_ambient);
        EXPECT_EQ(a.materials[k].ambient, b.materials[k].ambient);
    }
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t k = 0; k < a.points.size(); ++k) {
        EXPECT_EQ(std::memcmp(&a.points[k], &b.points[k], sizeof(mesh_point)), 0) << "point " << k;
    }
    ASSERT_EQ(a.polygons.size(), b.polygons.size());
    for (size_t k = 0; k < a.polygons.size(); ++k) {
        EXPECT_EQ(a.polygons[k].corners, b.polygons[k].corners);
        EXPECT_EQ(a.polygons[k].material, b.polygons[k].material);
    }
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.lone_points, b.lone_points);
    EXPECT_EQ(a.up, b.up);
}

TEST(PageMeshBytes, HoldTheWholeMesh) {
    const mesh_data mesh = sample_mesh();
    mesh_data read;
    std::string error;
    ASSERT_TRUE(mesh_from_scene_bytes(mesh_scene_bytes(mesh), &read, &error)) << error;
    expect_same_mesh(mesh, read);
}

TEST(PageMeshBytes, ConvertAsTheMeshItself) {
    std::string error;
    for (const bool mesh_view : {false, true}) {
        convert_options options;
        options.mesh_view = mesh_view;
        rok_conversion direct, through;
        ASSERT_TRUE(mesh_rok_conversion(sample_mesh(), "sample.glb", options, &direct, &error)) << error;
        mesh_data read;
        ASSERT_TRUE(mesh_from_scene_bytes(mesh_scene_bytes(sample_mesh()), &read, &error)) << error;
        ASSERT_TRUE(mesh_rok_conversion(read, "sample.glb", options, &through, &error)) << error;
        EXPECT_EQ(direct.text, through.text) << "mesh view " << mesh_view;
    }
}

std::string with_u32_at(std::string bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

TEST(PageMeshBytes, ThatDoNotHoldTogetherAreRefused) {
    const std::string good = mesh_scene_bytes(sample_mesh());
    // Where the counts are: after the magic, the materials' count; the
    // points' count after the two materials.
    const size_t materials_at = 8;
    const size_t points_at = 8 + 4 + (4 + 15 + 1 + 48) + (4 + 7 + 1 + 48);
    const size_t first_point_at = points_at + 4;
    const size_t polygons_at = first_point_at + 24 * 6;
    const size_t first_corner_at = polygons_at + 4 + 8;
    double nan = std::numeric_limits<double>::quiet_NaN();
    std::string nan_point = good;
    std::memcpy(&nan_point[first_point_at + 8], &nan, sizeof nan);
    std::string bad_magic = good;
    bad_magic[7] = '2';
    std::string bad_up = good;
    bad_up.back() = 7;
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"no bytes", "", "the mesh library's result is not a mesh"},
        {"another magic", bad_magic, "the mesh library's result is not a mesh"},
        {"a byte more", good + '\0', "the mesh library's result does not hold together"},
        {"materials beyond the bytes", with_u32_at(good, materials_at, 0xFFFFFFFF),
         "the mesh library's result does not hold together"},
        {"points beyond the bytes", with_u32_at(good, points_at, 0x10000000),
         "the mesh library's result does not hold together"},
        {"a corner of no point", with_u32_at(good, first_corner_at, 6),
         "the mesh library's result does not hold together"},
        {"a coordinate not a number", nan_point, "a coordinate is not a finite number"},
        {"an up axis of none of the six", bad_up, "the mesh library's result does not hold together"},
    };
    for (const auto& c : cases) {
        mesh_data read = sample_mesh();
        std::string error;
        EXPECT_FALSE(mesh_from_scene_bytes(c.bytes, &read, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        EXPECT_TRUE(read.points.empty() && read.polygons.empty()) << c.what;
    }
    // Every shorter piece of the bytes is refused.
    for (size_t size = 0; size < good.size(); ++size) {
        mesh_data read;
        std::string error;
        EXPECT_FALSE(mesh_from_scene_bytes(good.substr(0, size), &read, &error)) << size << " bytes";
    }
}

// A grid of (n x n) squares, two triangles each, in the plane z = 0,
// counter-clockwise seen from +z.
void grid(int n, std::vector<float>* xyz, std::vector<unsigned>* triangles) {
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) xyz->insert(xyz->end(), {float(x), float(y), 0.0f});
    }
    const auto at = [n](int x, int y) { return static_cast<unsigned>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            triangles->insert(triangles->end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            triangles->insert(triangles->end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    }
}

TEST(ClusterKeepingPoints, GivesAboutTheTargetOverTheMeshsOwnPoints) {
    std::vector<float> xyz;
    std::vector<unsigned> triangles;
    grid(120, &xyz, &triangles);  // 28 800 triangles
    const size_t count = triangles.size() / 3, target = 2000;
    const std::vector<unsigned> kept = cluster_keeping_points(xyz, triangles.data(), count, target);
    ASSERT_EQ(kept.size() % 3, 0u);
    const size_t made = kept.size() / 3;
    EXPECT_GE(made, target / 2);
    EXPECT_LE(made, 2 * target);
    std::set<std::vector<unsigned>> seen;
    for (size_t t = 0; t < made; ++t) {
        const unsigned* c = &kept[3 * t];
        for (int k = 0; k < 3; ++k) ASSERT_LT(c[k], xyz.size() / 3);
        EXPECT_TRUE(c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) << "triangle " << t;
        // Still facing +z, as every triangle of the grid did.
        const float* a = &xyz[3 * c[0]];
        const float* b = &xyz[3 * c[1]];
        const float* d = &xyz[3 * c[2]];
        const float facing = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
        EXPECT_GE(facing, 0.0f) << "triangle " << t;
        EXPECT_TRUE(seen.insert({c[0], c[1], c[2]}).second) << "triangle " << t << " twice";
    }
    // A mesh already within the target is given back as it is.
    EXPECT_EQ(cluster_keeping_points(xyz, triangles.data(), count, count), triangles);
}

}  // namespace

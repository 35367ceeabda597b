// Big meshes: one far too big for a ROK file is reduced by vertex
// clustering in the import's child and then simplified to fit; the
// clustering keeps the count near its target and the triangles facing the
// way they faced; and the import's memory ceiling is raised with --memory
// or ROKCONV_MEMORY_MIB, and every refusal for size says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/cluster.h"
#include "convert/mesh.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

run_result rokconv(const std::vector<std::string>& args, const run_options& options = {}) {
    return run_program(ROKCONV_PATH, args, options);
}

// A torus of n x m quadrilaterals round its two circles, each made two
// triangles wound counter-clockwise seen from outside.
struct torus {
    std::vector<float> xyz;
    std::vector<unsigned> triangles;
};

torus make_torus(int n, int m) {
    torus t;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / m;
            t.xyz.insert(t.xyz.end(),
                         {static_cast<float>((2 + std::cos(v)) * std::cos(u)),
                          static_cast<float>((2 + std::cos(v)) * std::sin(u)), static_cast<float>(std::sin(v))});
        }
    }
    auto at = [&](int i, int j) { return static_cast<unsigned>((i % n) * m + (j % m)); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            t.triangles.insert(t.triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            t.triangles.insert(t.triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return t;
}

std::string binary_stl(const torus& t) {
    std::string out(80, ' ');
    const uint32_t count = static_cast<uint32_t>(t.triangles.size() / 3);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (size_t k = 0; k < t.triangles.size(); k += 3) {
        out.append(12, '\0');
        for (int c = 0; c < 3; ++c) out.append(reinterpret_cast<const char*>(&t.xyz[3 * t.triangles[k + c]]), 12);
        out.append(2, '\0');
    }
    return out;
}

// The share of triangles whose normal points away from the torus's inner
// circle (radius 2 about the z axis), as an outward one does.
double facing_out(const std::vector<float>& xyz, const std::vector<unsigned>& triangles) {
    size_t out = 0;
    for (size_t k = 0; k < triangles.size(); k += 3) {
        const float* a = &xyz[3 * triangles[k]];
        const float* b = &xyz[3 * triangles[k + 1]];
        const float* c = &xyz[3 * triangles[k + 2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double mid[3] = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
        const double ring = std::hypot(mid[0], mid[1]);
        const double away[3] = {mid[0] - 2 * mid[0] / ring, mid[1] - 2 * mid[1] / ring, mid[2]};
        out += n[0] * away[0] + n[1] * away[1] + n[2] * away[2] > 0;
    }
    return static_cast<double>(out) / static_cast<double>(triangles.size() / 3);
}

// Clustering the mesh's points, and the same triangles as a soup whose
// corners are given by their coordinates.
TEST(ConvertBigMeshes, ClusteringComesNearItsTargetAndKeepsTheWayTrianglesFace) {
    const struct {
        int n, m;
        size_t target;
    } cases[] = {{400, 200, 20480}, {600, 40, 5000}, {1000, 500, 20480}};
    for (const auto& c : cases) {
        const torus t = make_torus(c.n, c.m);
        const soup_corners corners = [&](size_t k, float out[9]) {
            for (int i = 0; i < 3; ++i) std::memcpy(out + 3 * i, &t.xyz[3 * t.triangles[3 * k + i]], 12);
        };
        const clustered_mesh results[] = {
            cluster_triangles(t.xyz, t.triangles.data(), t.triangles.size() / 3, c.target),
            cluster_soup(t.triangles.size() / 3, corners, c.target)};
        for (const clustered_mesh& r : results) {
            SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.m) + " to " + std::to_string(c.target) +
                         (&r == &results[0] ? ", points" : ", soup"));
            const size_t made = r.triangles.size() / 3;
            EXPECT_GE(made, c.target / 2);
            EXPECT_LE(made, 2 * c.target);
            for (unsigned i : r.triangles) ASSERT_LT(i, r.xyz.size() / 3);
            EXPECT_GT(facing_out(r.xyz, r.triangles), 0.98);
        }
    }
}

std::string text_stl(const torus& t) {
    std::string out = "solid torus\n";
    char line[128];
    for (size_t k = 0; k < t.triangles.size(); k += 3) {
        out += "facet normal 0 0 0\nouter loop\n";
        for (int c = 0; c < 3; ++c) {
            const float* p = &t.xyz[3 * t.triangles[k + c]];
            std::snprintf(line, sizeof line, "vertex %.9g %.9g %.9g\n", p[0], p[1], p[2]);
            out += line;
        }
        out += "endloop\nendfacet\n";
    }
    return out + "endsolid torus\n";
}

std::string binary_ply(const torus& t) {
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(t.xyz.size() / 3) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(t.triangles.size() / 3) + "\nproperty list uchar int vertex_indices\nend_header\n";
    out.append(reinterpret_cast<const char*>(t.xyz.data()), t.xyz.size() * 4);
    for (size_t k = 0; k < t.triangles.size(); k += 3) {
        out += '\3';
        out.append(reinterpret_cast<const char*>(&t.triangles[k]), 12);
    }
    return out;
}

// The counts of the mesh the import's child read, sent back as text.
struct mesh_counts {
    size_t polygons_read = 0, polygons = 0, points = 0;
};

bool imported_counts(const std::string& path, const mesh_import_settings& settings, mesh_counts* counts,
                     std::string* error) {
    std::string result;
    const mesh_child_work work = [](mesh_data* m) {
        return std::to_string(m->polygons_read) + " " + std::to_string(m->polygons.size()) + " " +
               std::to_string(m->points.size());
    };
    if (!mesh_import(path.c_str(), work, &result, error, {}, settings)) return false;
    return std::sscanf(result.c_str(), "%zu %zu %zu", &counts->polygons_read, &counts->polygons, &counts->points) == 3;
}

// Read whole, or reduced while it is read: binary STL clustered as a soup,
// text STL after its facets are read, PLY without its points joined.
TEST(ConvertBigMeshes, AMeshFarTooBigIsReducedInTheChildThenSimplifiedToFit) {
    const torus t = make_torus(400, 200);  // 160 000 triangles
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"big-torus.stl", binary_stl(t)}, {"big-text-torus.stl", text_stl(t)}, {"big-torus.ply", binary_ply(t)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mesh = rok_write_temp(c.name, c.bytes);
        std::string error;
        mesh_counts reduced, whole;
        ASSERT_TRUE(imported_counts(mesh, {true, 0}, &reduced, &error)) << error;
        EXPECT_EQ(reduced.polygons_read, 160000u);
        EXPECT_LE(reduced.polygons, 2 * MESH_REDUCE_TO);
        EXPECT_GE(reduced.polygons, MESH_REDUCE_TO / 2);
        ASSERT_TRUE(imported_counts(mesh, {}, &whole, &error)) << error;
        EXPECT_EQ(whole.polygons_read, 0u);
        EXPECT_EQ(whole.polygons, 160000u);
        EXPECT_EQ(whole.points, 80000u);

        const std::string rok = rok_temp_path(std::string(c.name) + ".rok");
        const run_result r = rokconv({mesh, rok});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_THAT(r.err, ::testing::HasSubstr("rokconv: simplified 160 000 faces to "));
        EXPECT_THAT(read_file_bytes(rok), ::testing::StartsWith("ROKU4"));
        const run_result refused = rokconv({"--no-simplify", mesh, rok_temp_path("big-torus-whole.rok")});
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_THAT(refused.err, ::testing::HasSubstr("80000 points (69760 too many)"));
    }
}

TEST(ConvertBigMeshes, TheMemoryCeilingIsRaisedByOptionOrEnvironment) {
    // A sparse file of 3 GiB: refused for its size under the default
    // ceiling of 1 GiB; under a raised one its header is checked instead.
    const std::string big = rok_write_temp("big-sparse.stl", "");
    fs::resize_file(big, size_t{3} << 30);
    const std::string out = rok_temp_path("big-sparse.rok");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* message;
    } cases[] = {
        {{big, out},
         {},
         1,
         "it is 3072 MiB; meshes of up to 768 MiB are read; rokconv --memory=MIB or "
         "ROKCONV_MEMORY_MIB=MIB raises the limit"},
        {{"--memory=8192", big, out}, {}, 1, "its binary STL header claims 0 triangles"},
        {{big, out}, {"ROKCONV_MEMORY_MIB=8192"}, 1, "its binary STL header claims 0 triangles"},
        {{"--memory=2048", big, out}, {"ROKCONV_MEMORY_MIB=8192"}, 1, "meshes of up to 1536 MiB are read"},
        {{big, out}, {"ROKCONV_MEMORY_MIB=lots"}, 1, "meshes of up to 768 MiB are read"},
        {{"--memory=lots", big, out}, {}, 2, "--memory takes a whole number of MiB from 64 to 1048576, not \"lots\""},
        {{"--memory=63", big, out}, {}, 2, "not \"63\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + ::testing::PrintToString(c.env));
        run_options options;
        options.env = c.env;
        const run_result r = rokconv(c.args, options);
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    fs::remove(big);
}

TEST(ConvertBigMeshes, ARefusalForMemorySaysHowToRaiseTheCeiling) {
    // A material makes the mesh library read the file, which takes far more
    // than 64 MiB for 160 000 triangles.
    const torus t = make_torus(400, 200);
    std::string obj = "usemtl grey\n";
    for (size_t k = 0; k < t.xyz.size(); k += 3) {
        obj += "v " + std::to_string(t.xyz[k]) + " " + std::to_string(t.xyz[k + 1]) + " " +
               std::to_string(t.xyz[k + 2]) + "\n";
    }
    for (size_t k = 0; k < t.triangles.size(); k += 3) {
        obj += "f " + std::to_string(t.triangles[k] + 1) + " " + std::to_string(t.triangles[k + 1] + 1) + " " +
               std::to_string(t.triangles[k + 2] + 1) + "\n";
    }
    const std::string mesh = rok_write_temp("big-material.obj", obj);
    const run_result r = rokconv({"--memory=64", mesh, rok_temp_path("big-material.rok")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "rokconv: cannot read " + mesh +
                         ": the mesh library ran out of memory (64 MiB) reading it; rokconv --memory=MIB or "
                         "ROKCONV_MEMORY_MIB=MIB raises the limit\n");
}

}  // namespace

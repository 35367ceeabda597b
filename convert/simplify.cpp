// Mesh simplification through meshoptimizer. Polygons are made triangle
// fans, the points are given to the library centred on their box and in
// single precision, and the triangles it keeps replace the polygons.
#include "convert/simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace {

std::vector<float> centred_positions(const mesh_data& mesh) {
    mesh_point low = mesh.points.empty() ? mesh_point{0, 0, 0} : mesh.points[0], high = low;
    for (const mesh_point& p : mesh.points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    std::vector<float> out;
    out.reserve(mesh.points.size() * 3);
    for (const mesh_point& p : mesh.points) {
        out.push_back(static_cast<float>(p.x - (low.x + high.x) / 2));
        out.push_back(static_cast<float>(p.y - (low.y + high.y) / 2));
        out.push_back(static_cast<float>(p.z - (low.z + high.z) / 2));
    }
    return out;
}

// The triangles of one material, as an index list.
std::map<int, std::vector<unsigned>> triangles_by_material(const mesh_data& mesh) {
    std::map<int, std::vector<unsigned>> out;
    for (const mesh_polygon& p : mesh.polygons) {
        std::vector<unsigned>& list = out[p.material];
        for (size_t k = 1; k + 1 < p.corners.size(); ++k) {
            list.push_back(static_cast<unsigned>(p.corners[0]));
            list.push_back(static_cast<unsigned>(p.corners[k]));
            list.push_back(static_cast<unsigned>(p.corners[k + 1]));
        }
    }
    return out;
}

// A list of more than this many times its target is brought down to
// LINEAR_TO times it first.
constexpr size_t LINEAR_OVER = 4, LINEAR_TO = 3;

std::vector<unsigned> simplified(const std::vector<unsigned>& all, const std::vector<float>& positions,
                                 size_t target_triangles) {
    const size_t vertex_count = positions.size() / 3, target = std::max<size_t>(1, target_triangles) * 3;
    std::vector<unsigned> reduced;
    if (all.size() > LINEAR_OVER * target) reduced = simplify_sloppy(all, positions, LINEAR_TO * target / 3);
    const std::vector<unsigned>& indices = reduced.empty() ? all : reduced;
    std::vector<unsigned> out(indices.size());
    float error = 0;
    size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), vertex_count,
                                3 * sizeof(float), target, 0.05f, 0, &error);
    out.resize(n);
    if (n > target) {
        std::vector<unsigned> sloppy(n);
        n = meshopt_simplifySloppy(sloppy.data(), out.data(), out.size(), positions.data(), vertex_count,
                                   3 * sizeof(float), target, 1.0f, &error);
        sloppy.resize(n);
        out.swap(sloppy);
    }
    return out;
}

}  // namespace

std::vector<unsigned> simplify_sloppy(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                      size_t target_triangles) {
    if (indices.size() <= 3 * target_triangles) return indices;
    std::vector<unsigned> out(indices.size());
    float error = 0;
    const size_t n =
        meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(), positions.size() / 3,
                               3 * sizeof(float), 3 * target_triangles, 1.0f, &error);
    out.resize(n);
    return out;
}

size_t simplify_mesh(mesh_data* mesh, size_t target_triangles) {
    const std::vector<float> positions = centred_positions(*mesh);
    const std::map<int, std::vector<unsigned>> groups = triangles_by_material(*mesh);
    size_t total = 0;
    for (const auto& g : groups) total += g.second.size() / 3;
    std::vector<mesh_polygon> polygons;
    for (const auto& [material, indices] : groups) {
        const size_t share = total == 0 ? 0 : target_triangles * (indices.size() / 3) / total;
        const std::vector<unsigned> kept = simplified(indices, positions, share);
        for (size_t k = 0; k + 2 < kept.size(); k += 3) {
            polygons.push_back(
                {{static_cast<int>(kept[k]), static_cast<int>(kept[k + 1]), static_cast<int>(kept[k + 2])}, material});
        }
    }
    mesh->polygons.swap(polygons);
    return mesh->polygons.size();
}

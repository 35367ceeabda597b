// Mesh simplification with meshoptimizer's two simplifiers
// (simplify_library.h). Polygons are made triangle fans, triangles with two corners alike and repeats of a triangle
// before them are dropped (the simplifier's work grows with the square of the copies of one face), the points are given
// to the library centred on their box and in single precision, and the triangles it keeps replace the polygons.
#include "convert/simplify.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "convert/simplify_library.h"

namespace {

// The midpoint of the box is subtracted before the narrowing to float, so a mesh far from the
// origin keeps its fine detail. Only the simplifiers see these shifted copies; mesh.points stays
// as it is.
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

struct triangle {
    std::array<unsigned, 3> corners;
    int material;
};

// The triangle fans of the polygons, in their order.
std::vector<triangle> fans(const mesh_data& mesh) {
    std::vector<triangle> out;
    for (const mesh_polygon& p : mesh.polygons) {
        for (size_t k = 1; k + 1 < p.corners.size(); ++k) {
            out.push_back({{static_cast<unsigned>(p.corners[0]), static_cast<unsigned>(p.corners[k]),
                            static_cast<unsigned>(p.corners[k + 1])},
                           p.material});
        }
    }
    return out;
}

// The corners turned to start at the lowest, keeping their turn: the same
// triangle from any corner gives the same key.
std::array<unsigned, 3> turned(const std::array<unsigned, 3>& c) {
    const size_t low = (c[0] <= c[1] && c[0] <= c[2]) ? 0 : (c[1] <= c[2] ? 1 : 2);
    return {c[low], c[(low + 1) % 3], c[(low + 2) % 3]};
}

// Leaves out triangles with two corners alike, and every triangle that
// repeats one before it (its material aside), the first one staying.
std::vector<triangle> distinct(const std::vector<triangle>& all) {
    std::vector<std::pair<std::array<unsigned, 3>, size_t>> keys;
    keys.reserve(all.size());
    for (size_t k = 0; k < all.size(); ++k) {
        const std::array<unsigned, 3>& c = all[k].corners;
        if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) keys.push_back({turned(c), k});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<bool> keep(all.size(), false);
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k == 0 || keys[k].first != keys[k - 1].first) keep[keys[k].second] = true;
    }
    std::vector<triangle> out;
    for (size_t k = 0; k < all.size(); ++k) {
        if (keep[k]) out.push_back(all[k]);
    }
    return out;
}

// The triangles of one material, as an index list.
std::map<int, std::vector<unsigned>> triangles_by_material(const std::vector<triangle>& triangles) {
    std::map<int, std::vector<unsigned>> out;
    for (const triangle& t : triangles) {
        std::vector<unsigned>& list = out[t.material];
        list.insert(list.end(), t.corners.begin(), t.corners.end());
    }
    return out;
}

// A list of more than this many times its target is brought down to
// LINEAR_TO times it first.
constexpr size_t LINEAR_OVER = 4, LINEAR_TO = 3;

std::vector<unsigned> simplified(const std::vector<unsigned>& all, const std::vector<float>& positions,
                                 size_t target_triangles) {
    const size_t target = std::min(all.size(), std::max<size_t>(1, target_triangles) * 3);
    std::vector<unsigned> reduced;
    if (all.size() > LINEAR_OVER * target) reduced = simplify_sloppy(all, positions, LINEAR_TO * target / 3);
    const std::vector<unsigned>& indices = reduced.empty() ? all : reduced;
    std::vector<unsigned> out = simplify_shape_keeping(indices, positions, target, 0.05f);
    if (out.size() > target) out = simplify_grid(out, positions, target);
    return out;
}

}  // namespace

std::vector<unsigned> simplify_sloppy(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                      size_t target_triangles) {
    if (indices.size() <= 3 * target_triangles) return indices;
    return simplify_grid(indices, positions, 3 * target_triangles);
}

size_t simplify_mesh(mesh_data* mesh, size_t target_triangles) {
    const std::vector<float> positions = centred_positions(*mesh);
    const std::map<int, std::vector<unsigned>> groups = triangles_by_material(distinct(fans(*mesh)));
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

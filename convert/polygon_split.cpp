// Turns of a polygon's corners as seen along its normal (Newell's sum), and
// ear clipping in the two axes that normal leans on least.
#include "convert/polygon_split.h"

#include <cmath>

#include "convert/mesh.h"

namespace {

struct flat_point {
    double u, v;
};

// The polygon in the plane of the two axes its normal leans on least, the
// pair kept in the order that leaves the polygon's turn positive.
std::vector<flat_point> flattened(const mesh_data& mesh, const std::vector<int>& c) {
    const mesh_point n = polygon_normal(mesh, c);
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    std::vector<flat_point> out;
    for (int i : c) {
        const mesh_point& p = mesh.points[i];
        if (az >= ax && az >= ay) {
            out.push_back(n.z >= 0 ? flat_point{p.x, p.y} : flat_point{p.y, p.x});
        } else if (ax >= ay) {
            out.push_back(n.x >= 0 ? flat_point{p.y, p.z} : flat_point{p.z, p.y});
        } else {
            out.push_back(n.y >= 0 ? flat_point{p.z, p.x} : flat_point{p.x, p.z});
        }
    }
    return out;
}

double turn(const flat_point& a, const flat_point& b, const flat_point& c) {
    return (b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u);
}

// How much a turn must be to count, for the size of the sides about it.
double least_turn(const flat_point& a, const flat_point& b, const flat_point& c) {
    const double s1 = std::hypot(b.u - a.u, b.v - a.v), s2 = std::hypot(c.u - b.u, c.v - b.v);
    return 1e-9 * s1 * s2;
}

// p lies in the triangle a, b, c (turning positive), edges included.
bool inside(const flat_point& p, const flat_point& a, const flat_point& b, const flat_point& c) {
    return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

}  // namespace

mesh_point polygon_normal(const mesh_data& mesh, const std::vector<int>& c) {
    mesh_point n = {0, 0, 0};
    for (size_t k = 0; k < c.size(); ++k) {
        const mesh_point& a = mesh.points[c[k]];
        const mesh_point& b = mesh.points[c[(k + 1) % c.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

bool polygon_convex(const mesh_data& mesh, const std::vector<int>& corners) {
    const std::vector<flat_point> p = flattened(mesh, corners);
    const size_t n = p.size();
    for (size_t k = 0; k < n; ++k) {
        const flat_point &a = p[(k + n - 1) % n], &b = p[k], &c = p[(k + 1) % n];
        if (turn(a, b, c) < -least_turn(a, b, c)) return false;
    }
    return true;
}

std::vector<std::array<int, 3>> polygon_triangles(const mesh_data& mesh, const std::vector<int>& corners) {
    const std::vector<flat_point> p = flattened(mesh, corners);
    std::vector<size_t> left;
    for (size_t k = 0; k < corners.size(); ++k) left.push_back(k);
    std::vector<std::array<int, 3>> out;
    while (left.size() > 3) {
        const size_t n = left.size();
        size_t ear = n;
        for (size_t k = 0; k < n && ear == n; ++k) {
            const size_t a = left[(k + n - 1) % n], b = left[k], c = left[(k + 1) % n];
            if (turn(p[a], p[b], p[c]) <= least_turn(p[a], p[b], p[c])) continue;
            bool empty = true;
            for (size_t j = 0; j < n && empty; ++j) {
                const size_t q = left[j];
                if (q != a && q != b && q != c && inside(p[q], p[a], p[b], p[c])) empty = false;
            }
            if (empty) ear = k;
        }
        if (ear == n) break;
        out.push_back({corners[left[(ear + n - 1) % n]], corners[left[ear]], corners[left[(ear + 1) % n]]});
        left.erase(left.begin() + static_cast<long>(ear));
    }
    for (size_t k = 1; k + 1 < left.size(); ++k) {
        out.push_back({corners[left[0]], corners[left[k]], corners[left[k + 1]]});
    }
    return out;
}

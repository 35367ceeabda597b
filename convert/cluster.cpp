// Vertex clustering: one pass over the triangles gives each corner its
// cube (each point of a mesh once, every corner of a soup) and keeps the
// triangles of three cubes, and a table of kept corner triples drops the
// repeats. A sample of the triangles gives the area and the box first. Each
// try is linear in the mesh's size; a count far from the target makes the
// cubes larger or smaller, a few times at most.
#include "convert/cluster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr int TRIES = 6;
constexpr uint64_t CELLS_A_SIDE = uint64_t{1} << 21;  // cube numbers in 21 bits an axis
constexpr uint64_t FREE = ~uint64_t{0};
constexpr uint32_t NONE = ~uint32_t{0};  // a point no triangle has named yet

uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
}

// An open table from 64-bit keys to numbers given in the order keys come.
struct key_table {
    std::vector<uint64_t> keys;
    std::vector<uint32_t> numbers;
    uint32_t count = 0;
};

void table_reset(key_table* t, size_t expected) {
    size_t size = 1024;
    while (size < 2 * expected) size *= 2;
    t->keys.assign(size, FREE);
    t->numbers.assign(size, 0);
    t->count = 0;
}

// The key's number, and whether it was new.
uint32_t table_number(key_table* t, uint64_t key, bool* added) {
    if (2 * (size_t{t->count} + 1) > t->keys.size()) {
        key_table bigger;
        table_reset(&bigger, t->keys.size());
        for (size_t k = 0; k < t->keys.size(); ++k) {
            if (t->keys[k] == FREE) continue;
            size_t at = mix(t->keys[k]) & (bigger.keys.size() - 1);
            while (bigger.keys[at] != FREE) at = (at + 1) & (bigger.keys.size() - 1);
            bigger.keys[at] = t->keys[k];
            bigger.numbers[at] = t->numbers[k];
        }
        bigger.count = t->count;
        *t = std::move(bigger);
    }
    const size_t mask = t->keys.size() - 1;
    size_t at = mix(key) & mask;
    while (t->keys[at] != FREE) {
        if (t->keys[at] == key) {
            *added = false;
            return t->numbers[at];
        }
        at = (at + 1) & mask;
    }
    t->keys[at] = key;
    t->numbers[at] = t->count;
    *added = true;
    return t->count++;
}

struct box {
    std::array<float, 3> low{}, high{};
};

// Triangle t's corners, in the mesh's points or in a soup.
using corner_fetch = std::function<void(size_t t, const float* corners[3], float room[9])>;

double triangle_area(const float* const c[3]) {
    const double u[3] = {double{c[1][0]} - c[0][0], double{c[1][1]} - c[0][1], double{c[1][2]} - c[0][2]};
    const double v[3] = {double{c[2][0]} - c[0][0], double{c[2][1]} - c[0][1], double{c[2][2]} - c[0][2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

// The mesh's area, and the box of its corners, from runs of triangles
// spread over it (runs, so that a soup read from a file is read in few
// places).
double sample(const corner_fetch& fetch, size_t count, box* b) {
    constexpr size_t RUNS = 256, RUN = 256;
    double sum = 0;
    size_t sampled = 0;
    bool first = true;
    for (size_t r = 0; r < RUNS; ++r) {
        const size_t start = count <= RUNS * RUN ? r * RUN : r * (count / RUNS);
        for (size_t t = start; t < std::min(count, start + RUN); ++t, ++sampled) {
            const float* c[3];
            float room[9];
            fetch(t, c, room);
            sum += triangle_area(c);
            for (const float* p : c) {
                for (int a = 0; a < 3; ++a) {
                    b->low[a] = first ? p[a] : std::min(b->low[a], p[a]);
                    b->high[a] = first ? p[a] : std::max(b->high[a], p[a]);
                }
                first = false;
            }
        }
    }
    return sampled == 0 ? 0 : sum * static_cast<double>(count) / static_cast<double>(sampled);
}

struct clustering {
    std::vector<uint32_t> cube_of;  // of each point (of the mesh's points, not of a soup)
    std::vector<double> sums;       // coordinates summed, three a cube
    std::vector<uint32_t> members;  // points in each cube
    std::vector<uint32_t> first;    // the first point of each cube (of the mesh's points)
    std::vector<unsigned> triangles;
};

// A kept triangle's cubes as one key: exact while the cube numbers take
// 21 bits, a mix of them (whose rare clashes drop a triangle) beyond.
uint64_t triple_key(const uint32_t q[3]) {
    if (q[0] < CELLS_A_SIDE && q[1] < CELLS_A_SIDE && q[2] < CELLS_A_SIDE)
        return (uint64_t{q[0]} << 42) | (uint64_t{q[1]} << 21) | q[2];
    return mix(mix(mix(q[0]) ^ q[1]) ^ q[2]);
}

// The cube of a corner at these coordinates. Cubes are counted from the
// box's low corner, with room on every side, since a soup's box is only
// that of the triangles sampled.
uint32_t cube_at(const float* p, uint32_t point, const box& b, double scale, key_table* cubes, clustering* c) {
    uint64_t key = 0;
    for (int a = 0; a < 3; ++a) {
        // Rounded down by hand: the library's floor is a call per corner.
        const double at =
            std::clamp((double{p[a]} - b.low[a]) * scale + double(CELLS_A_SIDE / 2), 0.0, double(CELLS_A_SIDE - 1));
        key = key * CELLS_A_SIDE + static_cast<uint64_t>(at);
    }
    bool added = false;
    const uint32_t cube = table_number(cubes, key, &added);
    if (added) {
        c->sums.insert(c->sums.end(), {0.0, 0.0, 0.0});
        c->members.push_back(0);
        c->first.push_back(point);
    }
    for (int a = 0; a < 3; ++a) c->sums[3 * size_t{cube} + a] += p[a];
    c->members[cube]++;
    return cube;
}

// One try with cubes of this side. With points, a point counts toward its
// cube's mean once, on its first corner; in a soup every corner counts.
void cluster(const corner_fetch& fetch, const unsigned* triangles, size_t count, size_t points, const box& b,
             double side, size_t target, clustering* c) {
    const double scale = 1.0 / side;
    key_table cubes, kept;
    table_reset(&cubes, target);
    table_reset(&kept, target);
    c->cube_of.assign(triangles != nullptr ? points : 0, NONE);
    c->sums.clear();
    c->members.clear();
    c->first.clear();
    c->triangles.clear();
    for (size_t t = 0; t < count; ++t) {
        const float* corners[3];
        float room[9];
        fetch(t, corners, room);
        uint32_t q[3];
        for (int k = 0; k < 3; ++k) {
            if (triangles == nullptr) {
                q[k] = cube_at(corners[k], NONE, b, scale, &cubes, c);
                continue;
            }
            uint32_t& known = c->cube_of[triangles[3 * t + k]];
            if (known == NONE) known = cube_at(corners[k], triangles[3 * t + k], b, scale, &cubes, c);
            q[k] = known;
        }
        if (q[0] == q[1] || q[1] == q[2] || q[0] == q[2]) continue;
        // The same triangle whichever corner it starts from.
        std::rotate(q, std::min_element(q, q + 3), q + 3);
        bool added = false;
        table_number(&kept, triple_key(q), &added);
        if (added) c->triangles.insert(c->triangles.end(), q, q + 3);
    }
}

// The cubes the kept triangles name, numbered again, at the means of their
// points.
clustered_mesh compact(const clustering& c) {
    clustered_mesh out;
    std::vector<int64_t> number(c.members.size(), -1);
    out.triangles.reserve(c.triangles.size());
    for (unsigned q : c.triangles) {
        if (number[q] < 0) {
            number[q] = static_cast<int64_t>(out.xyz.size() / 3);
            for (int a = 0; a < 3; ++a) out.xyz.push_back(static_cast<float>(c.sums[3 * size_t{q} + a] / c.members[q]));
        }
        out.triangles.push_back(static_cast<unsigned>(number[q]));
    }
    return out;
}

// The tries: the cube's side from the area, made larger or smaller while
// the count is far from the target.
clustering search(const corner_fetch& fetch, const unsigned* triangles, size_t count, size_t points, size_t target) {
    box b;
    const double area = sample(fetch, count, &b);
    double extent = 0;
    for (int a = 0; a < 3; ++a) extent = std::max(extent, double{b.high[a]} - b.low[a]);
    if (!(extent > 0)) extent = 1;
    // The smallest side the cube numbers allow, and a start from the area.
    const double least = extent / static_cast<double>(CELLS_A_SIDE / 4);
    double side = std::max(least, area > 0 ? std::sqrt(3.0 * area / static_cast<double>(target))
                                           : extent / std::sqrt(static_cast<double>(target)));
    clustering c;
    for (int attempt = 1;; ++attempt) {
        cluster(fetch, triangles, count, points, b, side, target, &c);
        const double made = static_cast<double>(c.triangles.size() / 3), want = static_cast<double>(target);
        const bool too_many = made > 2 * want, too_few = made < want / 2 && side > least;
        if (attempt == TRIES || (!too_many && !too_few)) break;
        side = std::max(least, side * std::sqrt(std::max(made, 1.0) / want));
    }
    return c;
}

corner_fetch mesh_corners(const std::vector<float>& xyz, const unsigned* triangles) {
    return [&xyz, triangles](size_t t, const float* corners[3], float*) {
        for (int k = 0; k < 3; ++k) corners[k] = &xyz[3 * size_t{triangles[3 * t + k]}];
    };
}

}  // namespace

clustered_mesh cluster_triangles(const std::vector<float>& xyz, const unsigned* triangles, size_t count,
                                 size_t target) {
    target = std::max<size_t>(target, 16);
    if (count <= target) return {xyz, std::vector<unsigned>(triangles, triangles + 3 * count)};
    return compact(search(mesh_corners(xyz, triangles), triangles, count, xyz.size() / 3, target));
}

std::vector<unsigned> cluster_keeping_points(const std::vector<float>& xyz, const unsigned* triangles, size_t count,
                                             size_t target) {
    target = std::max<size_t>(target, 16);
    if (count <= target) return std::vector<unsigned>(triangles, triangles + 3 * count);
    const clustering c = search(mesh_corners(xyz, triangles), triangles, count, xyz.size() / 3, target);
    std::vector<unsigned> out;
    out.reserve(c.triangles.size());
    for (unsigned q : c.triangles) out.push_back(c.first[q]);
    return out;
}

clustered_mesh cluster_soup(size_t count, const soup_corners& corners, size_t target) {
    target = std::max<size_t>(target, 16);
    const corner_fetch fetch = [&](size_t t, const float* out[3], float room[9]) {
        corners(t, room);
        for (int k = 0; k < 3; ++k) out[k] = room + 3 * k;
    };
    return compact(search(fetch, nullptr, count, 0, target));
}

// Reducing a triangle mesh far too big for a ROK file in time linear in its
// size, by vertex clustering: the box of the points is cut into cubes, the
// points in each cube become one at their mean, and the triangles whose
// corners fall in three different cubes stay, once each. The cube's side
// comes from the mesh's area (a surface cut into cubes of side s meets
// about area / s^2 of them, and a closed mesh has twice as many triangles
// as points), and is corrected when the count comes out far from the
// target. The conversion's shape-keeping simplifier then takes the reduced
// mesh the rest of the way.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>

struct clustered_mesh {
    std::vector<float> xyz;           // three coordinates a point
    std::vector<unsigned> triangles;  // three indices into xyz's points a triangle, wound as before
};

// About target triangles (between half and twice as many, where the mesh
// allows) from the triangles over the points xyz. Triangles keep the
// order of their corners, and so the way they face.
clustered_mesh cluster_triangles(const std::vector<float>& xyz, const unsigned* triangles, size_t triangle_count,
                                 size_t target);

// The same, each cube kept as the first of its points rather than their
// mean: triangles over the points xyz, as a simplifier gives them.
std::vector<unsigned> cluster_keeping_points(const std::vector<float>& xyz, const unsigned* triangles, size_t count,
                                             size_t target);

// The same on a triangle soup of count triangles, whose corners are named
// by their coordinates (as a binary STL file names them): corners(t, out)
// gives the nine coordinates of triangle t. Every corner counts toward its
// cube's mean, and triangles are read again for each try, so nothing of the
// soup is held.
using soup_corners = std::function<void(size_t t, float out[9])>;
clustered_mesh cluster_soup(size_t count, const soup_corners& corners, size_t target);

// Simplifying a mesh that is too big for a ROK file, with meshoptimizer:
// a mesh of many times the target is first brought down to a few times it
// by the sloppy simplifier, whose time is linear in the mesh's size; then
// the shape-keeping simplifier goes the rest of the way, and where that
// stops short of the target, the sloppy one again on what it made.
#pragma once
#include <cstddef>
#include <vector>

#include "convert/mesh.h"

// Replaces the polygons of mesh with about target_triangles triangles
// (fewer where the simplifiers can reach no closer). Triangles with two
// corners alike, and repeats of one before them, are dropped first, so
// that the work stays near linear in the mesh's size. The triangles of each
// material are simplified apart, each to its share of the target; line
// elements stay. Returns the number of triangles made.
size_t simplify_mesh(mesh_data* mesh, size_t target_triangles);

// The sloppy simplifier alone on a triangle list (three indices a triangle
// into positions, three coordinates a point): about target_triangles
// triangles, or all of them when there are no more. The shape is kept only
// roughly, by joining the points in each cell of a grid.
std::vector<unsigned> simplify_sloppy(const std::vector<unsigned>& indices, const std::vector<float>& positions,
                                      size_t target_triangles);

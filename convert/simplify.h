// Simplifying a mesh that is too big for a ROK file, with meshoptimizer:
// its shape-keeping simplifier first, and where that stops short of the
// target, its sloppy one on what the first made.
#pragma once
#include <cstddef>

#include "convert/mesh.h"

// Replaces the polygons of mesh with about target_triangles triangles
// (fewer where the simplifiers can reach no closer). Triangles with two
// corners alike, and repeats of one before them, are dropped first, so
// that the work stays near linear in the mesh's size. The triangles of each
// material are simplified apart, each to its share of the target; line
// elements stay. Returns the number of triangles made.
size_t simplify_mesh(mesh_data* mesh, size_t target_triangles);

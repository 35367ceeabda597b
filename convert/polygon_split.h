// The shape of a mesh's polygons where the ROK faces need it: the
// quadrilateral fill joins a face's corners by where they lie on the
// picture, so it draws every face as if it had no notch. A polygon of more
// than four corners with a notch is therefore cut into triangles, each
// inside it, where a fan of quadrilaterals could reach outside it. (A face
// of four corners stays as the file has it: a ROK model read back from its
// OBJ file keeps its faces.)
#pragma once
#include <array>
#include <vector>

struct mesh_data;
struct mesh_point;

// The polygon's normal by Newell's sum, in mesh coordinates (y up, z toward
// the viewer), not of unit length; zero for a polygon without area. It
// points the way the corners turn round it, counterclockwise seen from it.
mesh_point polygon_normal(const mesh_data& mesh, const std::vector<int>& corners);

// True when every corner of the polygon (corner indices into the mesh's
// points, in order round it) turns the same way as seen along its normal;
// corners on a straight line count as either way.
bool polygon_convex(const mesh_data& mesh, const std::vector<int>& corners);

// The polygon cut into triangles that lie inside it and cover it, by
// cutting off one ear (a corner whose triangle holds no other corner) at a
// time, in the plane the polygon faces. A polygon too bent to have an ear
// left is fanned from a corner.
std::vector<std::array<int, 3>> polygon_triangles(const mesh_data& mesh, const std::vector<int>& corners);

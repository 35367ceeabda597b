// Meshes for the tests of the mesh view, as the text of mesh files: a
// sphere of rings and segments, and a box.
#pragma once
#include <string>

// A sphere of radius 1 about the origin, its poles on y, rings x segments
// quadrilaterals (triangles at the poles), as Wavefront OBJ.
std::string sphere_obj(int rings, int segments);

// A box from the origin to (x, y, z), twelve triangles, as ASCII STL.
std::string box_stl(double x, double y, double z);

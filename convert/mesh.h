// A polygon mesh as read from an OBJ, OFF or STL file: points shared between
// polygons (equal coordinates are one point), polygons with their corners in
// order around them, lone line segments, and the materials of the file.
#pragma once
#include <array>
#include <string>
#include <vector>

struct mesh_point {
    double x, y, z;
};

struct mesh_material {
    std::string name;
    bool has_colour = false;          // a diffuse colour of the file's own
    std::array<double, 3> diffuse{};  // 0 to 1 per component
    bool has_ambient = false;
    std::array<double, 3> ambient{};
};

struct mesh_polygon {
    std::vector<int> corners;   // indices into points
    int material;               // index into materials
};

struct mesh_data {
    std::vector<mesh_point> points;
    std::vector<mesh_polygon> polygons;
    std::vector<std::array<int, 2>> lines;   // segments of line elements
    std::vector<mesh_material> materials;
    unsigned lone_points = 0;                // point elements, which have no place in a ROK file
};

// Reads the mesh file; false with a message in error when it cannot.
bool mesh_import(const char* path, mesh_data* mesh, std::string* error);

// Building ROK models in code, for the tools that make models: points, faces
// given by their corners with the lines between them made once per shared
// edge, faces lit by a fixed light, a palette of greys, and the records and
// text of the finished model (through the ROK writer of convert/).
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/rok_writer.h"

constexpr double PI = 3.14159265358979323846;
constexpr int PALETTE_ENTRIES = 13;

struct point3 {
    double x, y, z;
};

struct model_face {
    std::vector<int> corners;  // 0-based point indices, in order around the face
    int palette;
};

struct model_build {
    std::string name;
    std::vector<point3> points;
    std::vector<std::pair<int, int>> lines;      // 0-based point indices
    std::map<std::pair<int, int>, int> line_of;  // lower point index first
    std::vector<model_face> faces;
    int greys[PALETTE_ENTRIES];  // one grey level per palette entry
};

point3 turn_x(point3 p, double degrees);
point3 turn_y(point3 p, double degrees);

// Adds a point; returns its index.
int add_point(model_build& m, point3 p);
// The line between two points, made on first use so shared edges appear once.
int line_between(model_build& m, int a, int b);
// A face and the lines round it.
void add_face(model_build& m, std::vector<int> corners, int palette);

// The palette entry for a face turned towards `normal`: entry 0 faces a
// light above, left of and in front of the viewer (small z is near, small y
// is up on the screen) squarely, entry 12 faces away.
int lit_palette_entry(point3 normal);
// Unit normal of a flat face, turned to point away from `inside`.
point3 face_normal(const model_build& m, const std::vector<int>& corners, point3 inside);
// A face lit by the light of lit_palette_entry, its normal away from `inside`.
void add_lit_face(model_build& m, std::vector<int> corners, point3 inside);

// Palette entries from light (entry 0) to dark (entry 12).
void light_to_dark_palette(model_build& m, int lightest, int darkest);

// The model as the ROK writer's records: faces by their lines, each palette
// entry its grey in the three colour components.
rok_out_model rok_records(const model_build& m);

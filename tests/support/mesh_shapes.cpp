/*
 * Builds mesh text in memory, one point or face line at a time, through a shared helper that
 * writes coordinates. The sphere writes its points first, because its faces refer to them by
 * number; the box repeats its corners in every facet.
 */
#include "tests/support/mesh_shapes.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

std::string point_line(const char* lead, double x, double y, double z) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %.6f %.6f %.6f\n", lead, x, y, z);
    return text;
}

}  // namespace

// Needs at least 2 rings, since both caps join a pole to a ring between them.
std::string sphere_obj(int rings, int segments) {
    std::string out;
    out += point_line("v", 0, 1, 0);
    for (int r = 1; r < rings; ++r) {
        const double a = std::numbers::pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double b = 2 * std::numbers::pi * s / segments;
            out += point_line("v", std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b));
        }
    }
    out += point_line("v", 0, -1, 0);
    // Points: 1 the north pole, then ring after ring, the south pole last.
    const auto at = [&](int ring, int s) { return 2 + (ring - 1) * segments + (s % segments); };
    // With 3 rings of 4 segments the rings take 2 to 5 and 6 to 9, so this is 10.
    const int south = 2 + (rings - 1) * segments;
    for (int s = 0; s < segments; ++s) {
        // Going from s + 1 back to s makes the face counter-clockwise seen from outside, as the
        // other faces are.
        out += "f 1 " + std::to_string(at(1, s + 1)) + " " + std::to_string(at(1, s)) + "\n";
        // With 2 rings this loop adds nothing and the caps meet at the equator.
        for (int r = 1; r + 1 < rings; ++r) {
            out += "f " + std::to_string(at(r, s)) + " " + std::to_string(at(r, s + 1)) + " " +
                   std::to_string(at(r + 1, s + 1)) + " " + std::to_string(at(r + 1, s)) + "\n";
        }
        out += "f " + std::to_string(south) + " " + std::to_string(at(rings - 1, s)) + " " +
               std::to_string(at(rings - 1, s + 1)) + "\n";
    }
    return out;
}

std::string box_stl(double x, double y, double z) {
    const double c[8][3] = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
    // For positive sizes each triangle runs counter-clockwise seen from outside.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string out = "solid box\n";
    for (const auto& f : faces) {
        // The zero normal carries no direction, so only the corner order tells which side is
        // outside.
        out += " facet normal 0 0 0\n  outer loop\n";
        for (int k : f) out += point_line("   vertex", c[k][0], c[k][1], c[k][2]);
        out += "  endloop\n endfacet\n";
    }
    return out + "endsolid box\n";
}

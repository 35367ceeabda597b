// The up axis of a mesh: parsed, taken from the file or its format, and
// turned to mesh y.
#include "convert/mesh_axis.h"

#include <cstring>

#include "convert/mesh.h"

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool mesh_axis_from_text(const char* text, mesh_axis* axis) {
    bool minus = false;
    if (*text == '+' || *text == '-') minus = *text++ == '-';
    if (*text == '\0' || text[1] != '\0') return false;
    switch (lower_ascii(*text)) {
        case 'x': *axis = minus ? mesh_axis::minus_x : mesh_axis::plus_x; return true;
        case 'y': *axis = minus ? mesh_axis::minus_y : mesh_axis::plus_y; return true;
        case 'z': *axis = minus ? mesh_axis::minus_z : mesh_axis::plus_z; return true;
        default: return false;
    }
}

mesh_axis mesh_axis_from_library(int32_t axis, int32_t sign) {
    if (sign != 1 && sign != -1) return mesh_axis::none;
    const bool minus = sign < 0;
    switch (axis) {
        case 0: return minus ? mesh_axis::minus_x : mesh_axis::plus_x;
        case 1: return minus ? mesh_axis::minus_y : mesh_axis::plus_y;
        case 2: return minus ? mesh_axis::minus_z : mesh_axis::plus_z;
        default: return mesh_axis::none;
    }
}

mesh_axis mesh_up_of(const std::string& path, mesh_axis from_file) {
    if (from_file != mesh_axis::none) return from_file;
    for (const char* ending : {".stl", ".3mf", ".amf", ".ply", ".blend"}) {
        if (mesh_name_ends_with(path, ending)) return mesh_axis::plus_z;
    }
    // The library turns a 3DS file's z to y as it reads it, for the z-up
    // world of the program the format comes from; the 3DS files that reach
    // a viewer are mostly the models of y-up programs and games, whose up,
    // their own y, the turn leaves on -z.
    if (mesh_name_ends_with(path, ".3ds")) return mesh_axis::minus_z;
    return mesh_axis::plus_y;
}

void mesh_turn_up(mesh_data* mesh, mesh_axis up) {
    if (up == mesh_axis::none || up == mesh_axis::plus_y) return;
    for (mesh_point& p : mesh->points) {
        const mesh_point was = p;
        switch (up) {
            case mesh_axis::minus_y: p = {-was.x, -was.y, was.z}; break;
            case mesh_axis::plus_z: p = {was.x, was.z, -was.y}; break;
            case mesh_axis::minus_z: p = {-was.x, -was.z, -was.y}; break;
            case mesh_axis::plus_x: p = {-was.y, was.x, was.z}; break;
            case mesh_axis::minus_x: p = {was.y, -was.x, was.z}; break;
            default: break;
        }
    }
}

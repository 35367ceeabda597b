// Which axis of a mesh points up. A mesh becomes a ROK model with its up
// axis as mesh y, so that it stands on the screen; formats and files say
// which one it is, and --up overrides them.
#pragma once
#include <cstdint>
#include <string>

struct mesh_data;

enum class mesh_axis : uint8_t { none, plus_x, minus_x, plus_y, minus_y, plus_z, minus_z };

// An axis as --up gives it: +x, -x, +y, -y, +z or -z, or the letter alone
// for its plus side, in either case. False when the text is none of them.
bool mesh_axis_from_text(const char* text, mesh_axis* axis);

// An axis as the mesh library's scene metadata gives it: 0, 1 or 2 for x,
// y or z, and a sign of 1 or -1; anything else (a file may hold any
// number) is no axis.
mesh_axis mesh_axis_from_library(int32_t axis, int32_t sign);

// The up axis of a mesh named path, when neither the file nor the command
// line names one: +z for the formats of 3D printing and CAD (STL, 3MF, AMF,
// PLY) and for Blender's files, whose world is z-up; -z for 3DS files, whose
// own y the library leaves there; +y for every other
// format (OBJ, OFF, glTF, ...). from_file, when it is an axis, comes first.
mesh_axis mesh_up_of(const std::string& path, mesh_axis from_file);

// Turns the mesh's points so that up becomes +y, by a proper rotation (the
// mesh is not mirrored). With z up, the mesh's -y side comes to face the
// viewer (+z), as the front view of a part; with x up, z keeps facing the
// viewer; y down is a half turn about z.
void mesh_turn_up(mesh_data* mesh, mesh_axis up);

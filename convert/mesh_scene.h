// A mesh as bytes, for meshes that the mesh library reads outside the
// converter: on the web page, the library's WebAssembly build reads the
// file and the page hands the converter the mesh it made (web/scene.js)
// in this form, which holds exactly what mesh_data holds. Little-endian:
//
//   "MOXMESH1"
//   u32 materials, each: u32 name bytes, the name, u8 flags (1: diffuse,
//       2: ambient), f64 diffuse[3], f64 ambient[3]
//   u32 points, each f64 x, y, z
//   u32 polygons, each: i32 material, u32 corners, u32 point each
//   u32 lines, each u32 point, u32 point
//   u32 lone points
//   u8 the up axis the file names (mesh_axis, 0 for none)
#pragma once
#include <string>

#include "convert/mesh.h"

// False with the reason in error when the bytes are not such a mesh: a
// count beyond the bytes, a corner that names no point, a point not of
// finite coordinates, or bytes left over.
bool mesh_from_scene_bytes(const std::string& bytes, mesh_data* mesh, std::string* error);

// The bytes of a mesh, for tests and tools.
std::string mesh_scene_bytes(const mesh_data& mesh);

// Fuzz target: the fast readers of STL, OBJ, PLY and OFF files, in this
// process (unlike the mesh library, they are ours, and must neither crash
// nor read out of bounds on any bytes). The first byte picks the format and
// whether a far too big mesh is reduced; the rest is the file. A mesh that
// is read is converted to ROK text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "convert/convert.h"
#include "convert/fast_mesh.h"
#include "convert/mesh.h"

namespace {

const char* const NAMES[] = {"fuzz.stl", "fuzz.obj", "fuzz.ply", "fuzz.off"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 20)) return 0;
    const uint8_t pick = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    mesh_data mesh;
    std::string error;
    if (fast_import_bytes(NAMES[pick & 3], bytes, (pick & 4) != 0, &mesh, &error) != fast_import_result::read) return 0;
    convert_options options;
    options.simplify = (pick & 8) == 0;
    rok_conversion conversion;
    mesh_rok_conversion(std::move(mesh), NAMES[pick & 3], options, &conversion, &error);
    return 0;
}

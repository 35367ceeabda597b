// Fuzz target: the converter's import path on an arbitrary file. The first
// byte picks what the rest is:
//   0-7   a mesh file of one of eight kinds (its ending picks the reader):
//         its header is checked against its size, and if that passes the
//         mesh library reads it in the contained child, whose end, whatever
//         it is, must come back as a result or a message; a mesh that comes
//         back is converted to ROK text
//   8-15  the bytes the child sends back through its pipe: decoded with
//         every count and index checked, and a mesh that decodes is
//         converted to ROK text, simplified when it is over the limits
// The library itself is not under test here: what it does in the child
// (even a crash) is contained by design, and its coverage is not seen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/convert.h"
#include "convert/mesh.h"
#include "process/contained.h"

#include <sanitizer/common_interface_defs.h>
#include <csignal>

namespace {

const char* const ENDINGS[] = {".obj", ".off", ".stl", ".ply", ".gltf", ".dae", ".3ds", ".x"};

void convert(const mesh_data& mesh, const char* name, uint8_t flags) {
    convert_options options;
    options.keep_scale = (flags & 0x10) != 0;
    options.shade = (flags & 0x20) == 0;
    options.aspect = (flags & 0x40) == 0;
    options.sphere = (flags & 0x80) == 0;
    std::string text, error;
    mesh_rok_text(mesh, name, options, &text, &error);
}

// In the child: a crash of the mesh library there is one of the ends the
// parent turns into a message, so neither libFuzzer nor the sanitizers may
// report it as a finding of their own.
void quiet_child() {
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, SIG_DFL);
}

void import_file(const std::string& bytes, const std::string& name, uint8_t flags) {
    std::string error;
    if (!mesh_header_check(name, bytes.substr(0, MESH_HEAD_BYTES), bytes.size(), &error)) return;
    const contained_limits limits = {mesh_import_memory_limit(bytes.size()), 2, 5, {}, quiet_child};
    std::string wire;
    bool child_failed = false;
    const bool read = contained_run(
        limits,
        [&](std::string* out) {
            mesh_data mesh;
            if (!mesh_import_bytes(name, bytes, &mesh, out)) return false;
            *out = mesh_to_wire(mesh);
            return true;
        },
        &wire, &error, &child_failed);
    if (!read) return;
    mesh_data mesh;
    if (!mesh_from_wire(wire, &mesh)) __builtin_trap();  // the child's own bytes must decode
    convert(mesh, name.c_str(), flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 20)) return 0;
    const uint8_t pick = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((pick & 0x0f) < 8) {
        import_file(bytes, std::string("fuzz") + ENDINGS[pick & 7], pick);
    } else {
        mesh_data mesh;
        if (mesh_from_wire(bytes, &mesh)) convert(mesh, "fuzz.obj", pick);
    }
    return 0;
}

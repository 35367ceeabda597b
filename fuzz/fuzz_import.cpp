// Fuzz target: the converter's import path on an arbitrary file. The first
// byte picks what the rest is:
//   0-7   a mesh file of one of eight kinds (its ending picks the reader):
//         its header is checked against its size, and if that passes the
//         mesh library reads it and the mesh is converted to ROK text in the
//         contained child, whose end, whatever it is, must come back as a
//         result or a message; a result must decode
//   8-15  the bytes the child sends back through its pipe, decoded; and a
//         mesh made of the same bytes (points of small integers, polygons
//         of up to six corners) converted to ROK text in this process,
//         simplified when it is over the limits, with an up axis and for
//         the mesh view as the low bits say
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

convert_options options_of(uint8_t flags) {
    convert_options options;
    options.keep_scale = (flags & 0x10) != 0;
    options.shade = (flags & 0x20) == 0;
    options.aspect = (flags & 0x40) == 0;
    options.sphere = (flags & 0x80) == 0;
    return options;
}

// A mesh from bytes: a point count, the points as three 16-bit numbers
// each, then polygons of a corner count, a material and the corners.
mesh_data mesh_of(const std::string& bytes) {
    mesh_data mesh;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < bytes.size() ? static_cast<uint8_t>(bytes[at++]) : 0; };
    const int points = next() % 64 + 1;
    for (int k = 0; k < points; ++k) {
        double c[3];
        for (double& v : c) v = static_cast<int16_t>(next() | (next() << 8)) / 64.0;
        mesh.points.push_back({c[0], c[1], c[2]});
    }
    for (int k = 0; k < 4; ++k) {
        mesh_material m;
        m.name = "m" + std::to_string(k);
        m.has_colour = (next() & 1) != 0;
        m.diffuse = {next() / 255.0, next() / 255.0, next() / 255.0};
        mesh.materials.push_back(m);
    }
    while (at < bytes.size()) {
        mesh_polygon p;
        const int corners = next() % 6 + 1;
        p.material = next() % 5;  // 4: a material the mesh lacks
        for (int c = 0; c < corners; ++c) p.corners.push_back(next() % points);
        if (corners >= 3) {
            mesh.polygons.push_back(p);
        } else if (corners == 2) {
            mesh.lines.push_back({p.corners[0], p.corners[1]});
        } else {
            mesh.lone_points++;
        }
    }
    return mesh;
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
    const contained_limits limits = {mesh_import_memory_limit(bytes.size()), 2, 5, {}, quiet_child, {}, ""};
    std::string wire;
    bool child_failed = false;
    const bool read = contained_run(
        limits,
        [&](std::string* out) {
            mesh_data mesh;
            if (!mesh_import_bytes(name, bytes, &mesh, out)) return false;
            rok_conversion conversion;
            const bool converted = mesh_rok_conversion(mesh, name.c_str(), options_of(flags), &conversion, &error);
            *out = rok_conversion_to_wire(converted, conversion, error);
            return true;
        },
        &wire, &error, &child_failed);
    if (!read) return;
    rok_conversion conversion;
    bool refused = false;
    // The child's own bytes must decode.
    if (!rok_conversion_from_wire(wire, &conversion, &refused, &error)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 20)) return 0;
    const uint8_t pick = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((pick & 0x0f) < 8) {
        import_file(bytes, std::string("fuzz") + ENDINGS[pick & 7], pick);
    } else {
        rok_conversion conversion;
        bool refused = false;
        std::string error;
        rok_conversion_from_wire(bytes, &conversion, &refused, &error);
        // The three low bits, free here: an up axis (none for 0 and 7), and
        // the mesh view for odd ones.
        convert_options options = options_of(pick);
        options.up = static_cast<mesh_axis>((pick & 7) % 7);
        options.mesh_view = (pick & 1) != 0;
        mesh_rok_conversion(mesh_of(bytes), "fuzz.obj", options, &conversion, &error);
    }
    return 0;
}

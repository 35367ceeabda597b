// Reading and writing the mesh bytes of mesh_scene.h, every count checked
// against the bytes left before anything is made of it.
#include "convert/mesh_scene.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr char MAGIC[] = "MOXMESH1";
// The length without the array's closing zero, which is neither written nor compared.
constexpr size_t MAGIC_BYTES = 8;

// A cursor over the bytes, which must outlive it. A failure sticks: every later read then gives 0
// and moves nothing, so callers may check failed once after several reads.
struct reader {
    const std::string& bytes;
    size_t at = 0;
    bool failed = false;

    // at never passes the end, so the subtraction cannot wrap, as at + n could for a huge n.
    bool has(size_t n) {
        if (failed || bytes.size() - at < n) failed = true;
        return !failed;
    }
    uint32_t u32() {
        if (!has(4)) return 0;
        uint32_t v = 0;
        // Lowest byte first in the file, so the loop starts from the highest: 01 02 00 00 gives
        // 513. The cast keeps a byte of 0x80 or more from being sign-extended.
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[at + k]);
        at += 4;
        return v;
    }
    double f64() {
        if (!has(8)) return 0;
        uint64_t v = 0;
        for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[at + k]);
        at += 8;
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    // A count of items of at least item_bytes each that the bytes left can hold.
    uint32_t count(size_t item_bytes) {
        const uint32_t n = u32();
        // Dividing the bytes left avoids an overflowing product: with 100 left and items of 53, a
        // count of 2 fails since 100 / 53 is 1. Reserving by the result is thus bounded by the
        // input's size.
        if (!failed && n > (bytes.size() - at) / item_bytes) failed = true;
        return failed ? 0 : n;
    }
};

void put_u32(std::string* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// Writes the double's bit pattern, so f64 gives back exactly the same value.
void put_f64(std::string* out, double d) {
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    for (int k = 0; k < 8; ++k) out->push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

bool read_materials(reader* r, mesh_data* mesh) {
    // The least a material takes: name length, flags and six doubles, 53 bytes. Names add to that,
    // so the bytes can still run out within the loop.
    const uint32_t n = r->count(4 + 1 + 48);
    for (uint32_t k = 0; k < n && !r->failed; ++k) {
        mesh_material m;
        const uint32_t name_bytes = r->count(1);
        if (r->failed) break;
        m.name = r->bytes.substr(r->at, name_bytes);
        r->at += name_bytes;
        if (!r->has(1)) break;
        const uint8_t flags = static_cast<uint8_t>(r->bytes[r->at++]);
        m.has_colour = (flags & 1) != 0;
        m.has_ambient = (flags & 2) != 0;
        for (double& c : m.diffuse) c = r->f64();
        for (double& c : m.ambient) c = r->f64();
        mesh->materials.push_back(std::move(m));
    }
    return !r->failed;
}

// Sets error only for a coordinate that is not finite; when bytes run out it stays empty and the
// caller gives its general message.
bool read_points(reader* r, mesh_data* mesh, std::string* error) {
    const uint32_t n = r->count(24);
    mesh->points.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        // Braces evaluate left to right, which keeps the reads in x, y, z order.
        const mesh_point p = {r->f64(), r->f64(), r->f64()};
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            *error = "a coordinate is not a finite number";
            return false;
        }
        mesh->points.push_back(p);
    }
    return !r->failed;
}

// A point number that names a point, or false.
bool point_number(reader* r, const mesh_data& mesh, int* out) {
    // Checked against the points already read, so read_points must come before read_elements.
    const uint32_t p = r->u32();
    if (r->failed || p >= mesh.points.size()) return false;
    *out = static_cast<int>(p);
    return true;
}

bool read_elements(reader* r, mesh_data* mesh) {
    const uint32_t polygons = r->count(8);
    mesh->polygons.reserve(polygons);
    for (uint32_t k = 0; k < polygons; ++k) {
        mesh_polygon polygon;
        // A negative number survives the trip: -1 is written as 0xFFFFFFFF and comes back as -1.
        polygon.material = static_cast<int32_t>(r->u32());
        polygon.corners.resize(r->count(4));
        for (int& c : polygon.corners) {
            if (!point_number(r, *mesh, &c)) return false;
        }
        // A failed count gives 0 corners and the loop above does not run, so the failure is caught
        // here.
        if (r->failed) return false;
        mesh->polygons.push_back(std::move(polygon));
    }
    const uint32_t lines = r->count(8);
    for (uint32_t k = 0; k < lines; ++k) {
        std::array<int, 2> line;
        if (!point_number(r, *mesh, &line[0]) || !point_number(r, *mesh, &line[1])) return false;
        mesh->lines.push_back(line);
    }
    mesh->lone_points = r->u32();
    // Also catches a failure in reading lone_points, as failed sticks.
    if (!r->has(1)) return false;
    const uint8_t up = static_cast<uint8_t>(r->bytes[r->at++]);
    if (up > static_cast<uint8_t>(mesh_axis::minus_z)) return false;
    mesh->up = static_cast<mesh_axis>(up);
    return true;
}

}  // namespace

// On failure the mesh is left empty, never half filled.
bool mesh_from_scene_bytes(const std::string& bytes, mesh_data* mesh, std::string* error) {
    *mesh = mesh_data{};
    reader r{bytes};
    if (bytes.size() < MAGIC_BYTES || bytes.compare(0, MAGIC_BYTES, MAGIC) != 0) {
        *error = "the mesh library's result is not a mesh";
        return false;
    }
    r.at = MAGIC_BYTES;
    std::string reason;
    const bool read = read_materials(&r, mesh) && read_points(&r, mesh, &reason) && read_elements(&r, mesh);
    // Bytes left over after the up axis are refused too.
    if (read && r.at == bytes.size()) return true;
    *error = reason.empty() ? "the mesh library's result does not hold together" : reason;
    *mesh = mesh_data{};
    return false;
}

// The order and widths here must match the read functions above; an empty mesh takes 29 bytes: 8
// of MAGIC, five numbers of 4, and the axis.
std::string mesh_scene_bytes(const mesh_data& mesh) {
    std::string out(MAGIC, MAGIC_BYTES);
    put_u32(&out, static_cast<uint32_t>(mesh.materials.size()));
    for (const mesh_material& m : mesh.materials) {
        put_u32(&out, static_cast<uint32_t>(m.name.size()));
        out += m.name;
        out.push_back(static_cast<char>((m.has_colour ? 1 : 0) | (m.has_ambient ? 2 : 0)));
        // Written even when the flags say there is no colour, since the reader takes all six
        // doubles regardless.
        for (double c : m.diffuse) put_f64(&out, c);
        for (double c : m.ambient) put_f64(&out, c);
    }
    put_u32(&out, static_cast<uint32_t>(mesh.points.size()));
    for (const mesh_point& p : mesh.points) {
        put_f64(&out, p.x);
        put_f64(&out, p.y);
        put_f64(&out, p.z);
    }
    put_u32(&out, static_cast<uint32_t>(mesh.polygons.size()));
    for (const mesh_polygon& p : mesh.polygons) {
        put_u32(&out, static_cast<uint32_t>(p.material));
        put_u32(&out, static_cast<uint32_t>(p.corners.size()));
        for (int c : p.corners) put_u32(&out, static_cast<uint32_t>(c));
    }
    put_u32(&out, static_cast<uint32_t>(mesh.lines.size()));
    for (const auto& l : mesh.lines) {
        put_u32(&out, static_cast<uint32_t>(l[0]));
        put_u32(&out, static_cast<uint32_t>(l[1]));
    }
    put_u32(&out, mesh.lone_points);
    out.push_back(static_cast<char>(mesh.up));
    return out;
}

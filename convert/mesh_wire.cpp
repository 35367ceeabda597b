// The mesh as bytes for the pipe from the import's child process: counts
// and values in the machine's own byte order (both ends are this program),
// read back with every count checked against the bytes and every index
// against the points.
#include <cstdint>
#include <cstring>

#include "convert/mesh.h"

namespace {

template <typename T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

struct reader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;

    template <typename T>
    T get() {
        T value{};
        if (!ok || bytes.size() - at < sizeof(T)) {
            ok = false;
            return value;
        }
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    // A count of items of at least item_bytes each, which the bytes left can hold.
    uint64_t count(size_t item_bytes) {
        const uint64_t n = get<uint64_t>();
        if (ok && n > (bytes.size() - at) / item_bytes) ok = false;
        return ok ? n : 0;
    }
};

void put_colour(std::string& out, bool has, const std::array<double, 3>& c) {
    put<uint8_t>(out, has ? 1 : 0);
    for (double v : c) put(out, v);
}

void get_colour(reader& r, bool* has, std::array<double, 3>* c) {
    *has = r.get<uint8_t>() != 0;
    for (double& v : *c) v = r.get<double>();
}

}  // namespace

std::string mesh_to_wire(const mesh_data& mesh) {
    std::string out;
    put<uint64_t>(out, mesh.points.size());
    for (const mesh_point& p : mesh.points) {
        put(out, p.x);
        put(out, p.y);
        put(out, p.z);
    }
    put<uint64_t>(out, mesh.polygons.size());
    for (const mesh_polygon& p : mesh.polygons) {
        put<int32_t>(out, p.material);
        put<uint64_t>(out, p.corners.size());
        for (int c : p.corners) put<int32_t>(out, c);
    }
    put<uint64_t>(out, mesh.lines.size());
    for (const auto& l : mesh.lines) {
        put<int32_t>(out, l[0]);
        put<int32_t>(out, l[1]);
    }
    put<uint64_t>(out, mesh.materials.size());
    for (const mesh_material& m : mesh.materials) {
        put<uint64_t>(out, m.name.size());
        out += m.name;
        put_colour(out, m.has_colour, m.diffuse);
        put_colour(out, m.has_ambient, m.ambient);
    }
    put<uint32_t>(out, mesh.lone_points);
    put<uint64_t>(out, mesh.polygons_read);
    return out;
}

bool mesh_from_wire(const std::string& bytes, mesh_data* mesh) {
    *mesh = mesh_data{};
    reader r{bytes};
    const uint64_t points = r.count(24);
    mesh->points.resize(points);
    for (mesh_point& p : mesh->points) p = {r.get<double>(), r.get<double>(), r.get<double>()};
    const int64_t point_limit = static_cast<int64_t>(points);
    auto in_range = [&](int32_t index) { return index >= 0 && index < point_limit; };
    const uint64_t polygons = r.count(12);
    mesh->polygons.resize(polygons);
    for (mesh_polygon& p : mesh->polygons) {
        p.material = r.get<int32_t>();
        p.corners.resize(r.count(4));
        for (int& c : p.corners) {
            c = r.get<int32_t>();
            if (!in_range(c)) r.ok = false;
        }
        if (!r.ok) return false;
    }
    mesh->lines.resize(r.count(8));
    for (auto& l : mesh->lines) {
        l = {r.get<int32_t>(), r.get<int32_t>()};
        if (!in_range(l[0]) || !in_range(l[1])) r.ok = false;
    }
    mesh->materials.resize(r.count(25));
    for (mesh_material& m : mesh->materials) {
        const uint64_t n = r.count(1);
        if (r.ok) m.name = bytes.substr(r.at, n);
        r.at += n;
        get_colour(r, &m.has_colour, &m.diffuse);
        get_colour(r, &m.has_ambient, &m.ambient);
    }
    mesh->lone_points = r.get<uint32_t>();
    mesh->polygons_read = r.get<uint64_t>();
    return r.ok && r.at == bytes.size();
}

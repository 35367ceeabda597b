// A mesh's conversion as bytes for the pipe from the child that made it:
// 'C', the counts as eight-byte numbers in the machine's own order (both
// ends are this program) and the ROK text; or 'F' and the message of a
// refusal. Read back with its length and every count checked.
#include <climits>
#include <cstdint>
#include <cstring>

#include "convert/mesh.h"

namespace {

constexpr size_t COUNTS = 8;

void put(std::string& out, uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

uint64_t get(const std::string& bytes, size_t k) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + 1 + k * sizeof value, sizeof value);
    return value;
}

bool fits(uint64_t value, size_t* out) {
    *out = static_cast<size_t>(value);
    return *out == value;
}

}  // namespace

std::string rok_conversion_to_wire(bool converted, const rok_conversion& c, const std::string& error) {
    if (!converted) return "F" + error;
    std::string out = "C";
    for (uint64_t n : {uint64_t{c.mesh_faces}, uint64_t{c.simplified}, uint64_t{c.points}, uint64_t{c.lines},
                       uint64_t{c.faces}, uint64_t{c.split}, uint64_t{c.degenerate}, uint64_t{c.lone_points}}) {
        put(out, n);
    }
    return out + c.text;
}

bool rok_conversion_from_wire(const std::string& bytes, rok_conversion* c, bool* refused, std::string* error) {
    *c = rok_conversion{};
    *refused = !bytes.empty() && bytes[0] == 'F';
    if (*refused) {
        *error = bytes.substr(1);
        return true;
    }
    if (bytes.empty() || bytes[0] != 'C' || bytes.size() < 1 + COUNTS * sizeof(uint64_t)) return false;
    uint64_t n[COUNTS];
    for (size_t k = 0; k < COUNTS; ++k) n[k] = get(bytes, k);
    if (n[1] > 1 || n[5] > UINT_MAX || n[6] > UINT_MAX || n[7] > UINT_MAX) return false;
    c->simplified = n[1] != 0;
    if (!fits(n[0], &c->mesh_faces) || !fits(n[2], &c->points) || !fits(n[3], &c->lines) || !fits(n[4], &c->faces)) {
        return false;
    }
    c->split = static_cast<unsigned>(n[5]);
    c->degenerate = static_cast<unsigned>(n[6]);
    c->lone_points = static_cast<unsigned>(n[7]);
    c->text = bytes.substr(1 + COUNTS * sizeof(uint64_t));
    return true;
}

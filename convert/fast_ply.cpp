// PLY files, text or binary of either byte order, of the common form: an
// element "vertex" whose properties are numbers, x, y and z among them as
// float or double, then an element "face" whose one property is the list
// vertex_indices (or vertex_index) of a whole-number count and whole-number
// numbers. Other elements, list properties of points, faces of fewer than
// three corners, corner numbers past the points, and files that end early
// are left to the mesh library.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/fast_mesh.h"
#include "convert/fast_text.h"

namespace {

// The two binary forms share one path and differ only in the flag that makes raw_bits swap bytes;
// text has readers of its own.
enum class encoding { text, little, big };

// Faces of more corners are left to the mesh library.
constexpr size_t MOST_CORNERS = 1000;

// The declared type of a property or of a list's count or index. Its size gives the step through a
// binary record, and its flags tell binary_value and text_number how to read it.
struct scalar {
    int bytes = 0;  // 1, 2, 4 or 8
    bool is_signed = false;
    bool is_float = false;
};

bool scalar_of(const std::string& type, scalar* out) {
    // Each row gives the two spellings a header may use for one type. The floating types are
    // marked signed too, but binary_value tests is_float first, so their sign flag plays no part.
    // The widest whole number here has 4 bytes, which a double holds exactly.
    static const struct {
        const char* names[2];
        scalar s;
    } types[] = {{{"char", "int8"}, {1, true, false}},    {{"uchar", "uint8"}, {1, false, false}},
                 {{"short", "int16"}, {2, true, false}},  {{"ushort", "uint16"}, {2, false, false}},
                 {{"int", "int32"}, {4, true, false}},    {{"uint", "uint32"}, {4, false, false}},
                 {{"float", "float32"}, {4, true, true}}, {{"double", "float64"}, {8, true, true}}};
    for (const auto& t : types) {
        if (type == t.names[0] || type == t.names[1]) {
            *out = t.s;
            return true;
        }
    }
    // An unknown type such as "int64" leaves out untouched, and the header is refused, since
    // without a size the properties after it could not be found.
    return false;
}

// What the header promises. Once read_header succeeds, all three axes have a place, faces is above
// zero, and both list types are whole-number types. The counts have at most nine digits.
struct ply_header {
    encoding format = encoding::text;
    uint32_t points = 0, faces = 0;
    // Kept in file order, with the properties that are not coordinates as well, because their
    // sizes and places are needed to step over them.
    std::vector<scalar> point_properties;
    int axis_property[3] = {-1, -1, -1};  // x, y and z among them
    scalar count_type, index_type;
};

// The joined point of point p of the file, as a face names it.
int32_t corner_of(fast_mesh* mesh, const std::vector<int32_t>& joined, const std::vector<float>& xyz, size_t p) {
    // A point marked -1 is sent through fast_point only here, so bad coordinates count against the
    // mesh only if a face names that point.
    return joined[p] >= 0 ? joined[p] : fast_point(mesh, xyz[3 * p], xyz[3 * p + 1], xyz[3 * p + 2]);
}

// The rest of the header line as words.
std::vector<std::string> line_words(text_cursor* c) {
    std::vector<std::string> words;
    for (;;) {
        text_skip_blanks(c);
        // An empty line, or the end of the data, gives an empty list of words.
        if (c->at == c->end || *c->at == '\n') break;
        const char* start = c->at;
        while (c->at < c->end && !text_space(*c->at)) c->at++;
        words.emplace_back(start, c->at);
    }
    // Exactly one newline is stepped over. After "end_header" the next byte may be binary data
    // that looks like a blank, so nothing more may be skipped.
    if (c->at < c->end) c->at++;
    return words;
}

bool whole(const std::string& s, uint32_t* v) {
    // Nine digits reach 999999999 at most, which fits 32 bits, so the sum below cannot overflow.
    // Signs and longer numbers are refused.
    if (s.empty() || s.size() > 9) return false;
    *v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        *v = *v * 10 + static_cast<uint32_t>(ch - '0');
    }
    return true;
}

bool point_property(ply_header* h, const std::vector<std::string>& w) {
    scalar s;
    // A plain property has three words, as in "property float x"; a list property has five and is
    // turned away here.
    if (w.size() != 3 || !scalar_of(w[1], &s)) return false;
    const char* axes[3] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        if (w[2] != axes[a]) continue;
        // A coordinate of a whole-number type, or an axis named twice, makes the file not ours.
        if (!s.is_float || h->axis_property[a] >= 0) return false;
        // The size before the push below is the index this property is about to get: with x, y, z
        // and then red, the axes get 0, 1 and 2.
        h->axis_property[a] = static_cast<int>(h->point_properties.size());
    }
    h->point_properties.push_back(s);
    return true;
}

bool face_property(ply_header* h, const std::vector<std::string>& w, bool* seen) {
    // The five words are like "property list uchar int vertex_indices": w[2] is the type of the
    // count and w[3] that of the corner numbers. A second property of the face element is refused
    // through seen.
    if (*seen || w.size() != 5 || w[1] != "list" || (w[4] != "vertex_indices" && w[4] != "vertex_index")) return false;
    if (!scalar_of(w[2], &h->count_type) || !scalar_of(w[3], &h->index_type)) return false;
    *seen = true;
    return !h->count_type.is_float && !h->index_type.is_float;
}

// Through "end_header" and its line end; c is left at the first element.
bool read_header(text_cursor* c, ply_header* h) {
    if (line_words(c) != std::vector<std::string>{"ply"}) return false;
    int element = 0;  // 1: vertex, 2: face
    bool format = false, face_list = false;
    for (;;) {
        // Without this test a header lacking "end_header" would loop forever, as line_words gives
        // empty lists at the end and those are skipped.
        if (c->at == c->end) return false;
        const std::vector<std::string> w = line_words(c);
        if (w.empty()) continue;
        if (w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "end_header" && w.size() == 1) break;
        if (w[0] == "format" && w.size() == 3 && !format && w[2] == "1.0") {
            format = true;
            if (w[1] == "ascii") {
                h->format = encoding::text;
            } else if (w[1] == "binary_little_endian") {
                h->format = encoding::little;
            } else if (w[1] == "binary_big_endian") {
                h->format = encoding::big;
            } else {
                return false;
            }
        } else if (w[0] == "element" && w.size() == 3 && element < 2) {
            element++;
            if (w[1] != (element == 1 ? "vertex" : "face") || !whole(w[2], element == 1 ? &h->points : &h->faces))
                return false;
        } else if (w[0] == "property" && element == 1) {
            if (!point_property(h, w)) return false;
        } else if (w[0] == "property" && element == 2) {
            if (!face_property(h, w, &face_list)) return false;
        } else {
            return false;
        }
    }
    // This also proves that a vertex element was seen and that a point's record is at least 12
    // bytes long, so binary_points never divides by zero.
    for (int a : h->axis_property) {
        if (a < 0) return false;
    }
    return format && face_list && h->faces > 0;
}

// ---- binary -------------------------------------------------------------------

// The bits of a value of so many bytes, in the machine's order.
uint64_t raw_bits(const char* p, int bytes, bool big) {
    uint64_t v = 0;
    switch (bytes) {
        case 1: return static_cast<uint8_t>(*p);
        case 2: {
            uint16_t b;
            std::memcpy(&b, p, 2);
            v = big ? __builtin_bswap16(b) : b;
            break;
        }
        case 4: {
            uint32_t b;
            std::memcpy(&b, p, 4);
            v = big ? __builtin_bswap32(b) : b;
            break;
        }
        default: {
            std::memcpy(&v, p, 8);
            if (big) v = __builtin_bswap64(v);
        }
    }
    return v;
}

double binary_value(const char* p, const scalar& s, bool big) {
    const uint64_t bits = raw_bits(p, s.bytes, big);
    if (s.is_float && s.bytes == 4) {
        float f;
        const uint32_t b32 = static_cast<uint32_t>(bits);
        std::memcpy(&f, &b32, 4);
        return f;
    }
    if (s.is_float) {
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    if (s.is_signed) {
        // Moves the value's top bit to bit 63 and back, so that the sign spreads: for one byte
        // 0xFF the shift is 56 and the result is -1.
        const int shift = 64 - 8 * s.bytes;
        return static_cast<double>(static_cast<int64_t>(bits << shift) >> shift);
    }
    return static_cast<double>(bits);
}

// Every point is a record of the same size; the coordinates are those of
// the mesh library, single precision.
bool binary_points(fast_input* in, size_t* at, const ply_header& h, bool big, std::vector<float>* xyz) {
    // Adds up the sizes in file order. Float x, y, z followed by three uchar colours give the
    // offsets 0, 4 and 8 and a record of 15 bytes.
    size_t record = 0, offset[3] = {0, 0, 0};
    for (size_t k = 0; k < h.point_properties.size(); ++k) {
        for (int a = 0; a < 3; ++a) {
            if (h.axis_property[a] == static_cast<int>(k)) offset[a] = record;
        }
        record += static_cast<size_t>(h.point_properties[k].bytes);
    }
    // The exact check that the promised records are there; the estimate in fast_read_ply counts
    // only one byte a number. No read in the loop below can then pass the end.
    if ((in->size - *at) / record < h.points) return false;
    fast_reserve(xyz, size_t{3} * h.points);
    xyz->resize(size_t{3} * h.points);
    for (size_t p = 0; p < h.points; ++p) {
        const char* base = in->data + *at + p * record;
        for (int a = 0; a < 3; ++a)
            (*xyz)[3 * p + a] =
                static_cast<float>(binary_value(base + offset[a], h.point_properties[h.axis_property[a]], big));
        // Once every 65536 points. The offset is the start of the current record, so nothing still
        // to be read lies before it.
        if ((p & 0xffff) == 0) fast_input_passed(in, *at + p * record);
    }
    *at += record * h.points;
    return true;
}

bool binary_faces(fast_input* in, size_t at, const ply_header& h, bool big, const std::vector<int32_t>& joined,
                  const std::vector<float>& xyz, fast_mesh* mesh) {
    int32_t corners[MOST_CORNERS];
    const size_t count_bytes = static_cast<size_t>(h.count_type.bytes),
                 index_bytes = static_cast<size_t>(h.index_type.bytes);
    for (uint32_t f = 0; f < h.faces; ++f) {
        if (in->size - at < count_bytes) return false;
        const double n = binary_value(in->data + at, h.count_type, big);
        at += count_bytes;
        // A negative count from a signed type fails the first test, and the second keeps corners
        // from overflowing. The last wants the whole list inside the file: with 10 bytes left and
        // 4-byte numbers only 2 fit, so a triangle is refused.
        if (n < 3 || n > MOST_CORNERS || (in->size - at) / index_bytes < n) return false;
        for (size_t k = 0; k < static_cast<size_t>(n); ++k, at += index_bytes) {
            const double p = binary_value(in->data + at, h.index_type, big);
            // Signed corner numbers can be negative, so both ends are checked before p indexes
            // joined and xyz.
            if (!(p >= 0 && p < h.points)) return false;
            corners[k] = corner_of(mesh, joined, xyz, static_cast<size_t>(p));
        }
        fast_face(mesh, corners, static_cast<size_t>(n));
        if ((f & 0xffff) == 0) fast_input_passed(in, at);
    }
    return true;
}

// ---- text ---------------------------------------------------------------------

bool text_number(text_cursor* c, const scalar& s, double* value) {
    if (!s.is_float) {
        uint32_t whole_number = 0;
        if (!text_count(c, &whole_number)) return false;
        *value = whole_number;
        return true;
    }
    float f;
    if (!text_float(c, &f)) return false;
    *value = f;
    return true;
}

bool text_points(text_cursor* c, const ply_header& h, std::vector<float>* xyz) {
    fast_reserve(xyz, size_t{3} * h.points);
    xyz->resize(size_t{3} * h.points);
    for (size_t p = 0; p < h.points; ++p) {
        // Each property is read, even one that is not kept, because reading is what moves the
        // cursor to the next number.
        for (size_t k = 0; k < h.point_properties.size(); ++k) {
            double v = 0;
            if (!text_number(c, h.point_properties[k], &v)) return false;
            for (int a = 0; a < 3; ++a) {
                if (h.axis_property[a] == static_cast<int>(k)) (*xyz)[3 * p + a] = static_cast<float>(v);
            }
        }
        if ((p & 0xffff) == 0) fast_input_passed(c->in, static_cast<size_t>(c->at - c->in->data));
    }
    return true;
}

bool text_faces(text_cursor* c, const ply_header& h, const std::vector<int32_t>& joined, const std::vector<float>& xyz,
                fast_mesh* mesh) {
    int32_t corners[MOST_CORNERS];
    for (uint32_t f = 0; f < h.faces; ++f) {
        uint32_t n = 0;
        if (!text_count(c, &n) || n < 3 || n > MOST_CORNERS) return false;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t p = 0;
            // The number is unsigned, so the upper bound alone keeps it within joined and xyz.
            if (!text_count(c, &p) || p >= h.points) return false;
            corners[k] = corner_of(mesh, joined, xyz, p);
        }
        fast_face(mesh, corners, n);
        if ((f & 0xffff) == 0) fast_input_passed(c->in, static_cast<size_t>(c->at - c->in->data));
    }
    return true;
}

}  // namespace

bool fast_read_ply(fast_input* in, fast_mesh* mesh) {
    text_cursor c = text_start(in);
    ply_header h;
    if (!read_header(&c, &h)) return false;
    // What the counts promise must fit the bytes before anything is taken
    // for them: a point's numbers take a byte each at least (two in text),
    // a face its count and three corners.
    const bool text = h.format == encoding::text;
    // Worked in double, so large counts cannot wrap. A text file with 3 properties, 8 points and
    // 12 faces needs at least 2*3*8 + 8*12 = 144 bytes after the header.
    const double per_number = text ? 2 : 1, left = static_cast<double>(c.end - c.at);
    // In binary, a uchar count with int numbers makes a triangle 1 + 3*4 = 13 bytes.
    const double face_bytes = text ? 8 : h.count_type.bytes + 3.0 * h.index_type.bytes;
    if (per_number * h.point_properties.size() * h.points + face_bytes * h.faces > left) return false;
    std::vector<float> xyz;
    std::vector<int32_t> joined(h.points);
    // Must come before fast_join_points, which follows the mesh's choice of whether to join.
    fast_plan_join(mesh, h.faces);
    fast_reserve(&mesh->ends, h.faces);
    // Room for triangles; faces with more corners make the array grow.
    fast_reserve(&mesh->corners, size_t{3} * h.faces);
    if (h.format == encoding::text) {
        if (!text_points(&c, h, &xyz)) return false;
        // All points must be read and joined before the first face, as corner_of looks up both
        // arrays.
        fast_join_points(mesh, xyz.data(), h.points, joined.data());
        return text_faces(&c, h, joined, xyz, mesh);
    }
    const bool big = h.format == encoding::big;
    // The binary readers go on from here with a plain byte offset, which binary_points moves past
    // the last record to the first face.
    size_t at = static_cast<size_t>(c.at - in->data);
    if (!binary_points(in, &at, h, big, &xyz)) return false;
    fast_join_points(mesh, xyz.data(), h.points, joined.data());
    return binary_faces(in, at, h, big, joined, xyz, mesh);
}

// Writes a torus mesh of about FACES triangles in one of the mesh formats
// people bring in bulk, for timing the converter and the viewer on big
// meshes (tools/bench-convert.sh, tools/vs-f3d.sh).
//
//   make_torus FORMAT FACES FILE
//     FORMAT  stl (binary), stl-ascii, obj, ply (binary, little-endian),
//             ply-be (binary, big-endian), ply-ascii, off
//     FACES   triangles wanted; the torus has 2 n m of them, n = 2 m, the
//             nearest count of that form
//
// The torus has n x m quadrilaterals round its two circles, each split in
// two triangles; coordinates are written with six decimals in the text
// formats and as 32-bit floats in the binary ones.
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Kept as float because the binary writers copy each member's bytes straight out, and both STL and
// the PLY header written here promise 32-bit coordinates.
struct point {
    float x, y, z;
};

struct torus {
    int n, m;
    std::vector<point> points;              // n * m, row after row
    std::vector<std::array<int, 3>> faces;  // 2 * n * m
};

// With n = 2 m the count is 4 m * m, so m is the rounded square root of faces / 4. Asking for 1000
// gives sqrt(250) = 15.8, so m = 16, n = 32 and 1024 triangles. The floor of 3 keeps the tube a
// closed ring, so small requests still yield 36 triangles.
torus make(long faces) {
    torus t;
    t.m = std::max(3, static_cast<int>(std::lround(std::sqrt(static_cast<double>(faces) / 4.0))));
    t.n = 2 * t.m;
    const double pi = 3.14159265358979;
    for (int i = 0; i < t.n; ++i) {
        for (int j = 0; j < t.m; ++j) {
            // u runs round the y axis and v round the tube, whose radius is 1 about a circle of
            // radius 2. Neither angle reaches a full turn, so no point is stored twice at the
            // seams.
            const double u = 2 * pi * i / t.n, v = 2 * pi * j / t.m;
            t.points.push_back({static_cast<float>((2 + std::cos(v)) * std::cos(u)), static_cast<float>(std::sin(v)),
                                static_cast<float>((2 + std::cos(v)) * std::sin(u))});
        }
    }
    for (int i = 0; i < t.n; ++i) {
        for (int j = 0; j < t.m; ++j) {
            // The remainders join the last row and column back to the first. With n = 6 and m = 3,
            // the cell i = 5, j = 2 has the corners 17, 2, 0 and 15.
            const int a = i * t.m + j, b = ((i + 1) % t.n) * t.m + j, c = ((i + 1) % t.n) * t.m + (j + 1) % t.m,
                      d = i * t.m + (j + 1) % t.m;
            // Both triangles share the diagonal a-c and run through it in opposite directions,
            // which keeps their winding consistent.
            t.faces.push_back({a, b, c});
            t.faces.push_back({a, c, d});
        }
    }
    return t;
}

// Takes the value to lie in memory with its low byte first: little-endian output is a plain copy,
// big-endian output the same bytes from last to first.
void put_bytes(std::string& out, const void* p, size_t n, bool big_endian) {
    const char* c = static_cast<const char*>(p);
    if (!big_endian) {
        out.append(c, n);
        return;
    }
    for (size_t k = n; k > 0; --k) out += c[k - 1];
}

// The size of T decides how many bytes go out, so callers name the type wherever a literal or an
// int would otherwise set the field's width.
template <typename T>
void put(std::string& out, T value, bool big_endian = false) {
    put_bytes(out, &value, sizeof value, big_endian);
}

// The attribute has the compiler check the arguments against the format string.
void put_text(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put_text(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // n is the length the whole text needs, even if it was cut to fit, and the append relies on
    // it. One call must therefore stay within 255 characters; the PLY header is the longest.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out.append(line, static_cast<size_t>(n));
}

std::string binary_stl(const torus& t) {
    std::string out = "binary torus";
    // The header is exactly 80 bytes, then come the count and 50 bytes a triangle: 1024 triangles
    // make 84 + 51200 = 51284 bytes.
    out.resize(80, ' ');
    put<uint32_t>(out, static_cast<uint32_t>(t.faces.size()));
    for (const auto& f : t.faces) {
        for (int k = 0; k < 3; ++k) put<float>(out, 0.0f);
        for (int c : f) {
            put(out, t.points[c].x);
            put(out, t.points[c].y);
            put(out, t.points[c].z);
        }
        put<uint16_t>(out, 0);
    }
    return out;
}

std::string ascii_stl(const torus& t) {
    std::string out = "solid torus\n";
    for (const auto& f : t.faces) {
        out += "facet normal 0 0 0\n outer loop\n";
        for (int c : f) put_text(out, "  vertex %.6f %.6f %.6f\n", t.points[c].x, t.points[c].y, t.points[c].z);
        out += " endloop\nendfacet\n";
    }
    out += "endsolid torus\n";
    return out;
}

std::string obj(const torus& t) {
    std::string out;
    for (const point& p : t.points) put_text(out, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    // OBJ counts vertices from 1, while the stored indices start at 0.
    for (const auto& f : t.faces) put_text(out, "f %d %d %d\n", f[0] + 1, f[1] + 1, f[2] + 1);
    return out;
}

std::string off(const torus& t) {
    std::string out;
    put_text(out, "OFF\n%zu %zu 0\n", t.points.size(), t.faces.size());
    for (const point& p : t.points) put_text(out, "%.6f %.6f %.6f\n", p.x, p.y, p.z);
    for (const auto& f : t.faces) put_text(out, "3 %d %d %d\n", f[0], f[1], f[2]);
    return out;
}

std::string ply(const torus& t, const char* format) {
    std::string out;
    put_text(out,
             "ply\nformat %s 1.0\nelement vertex %zu\nproperty float x\nproperty float y\nproperty float z\n"
             "element face %zu\nproperty list uchar int vertex_indices\nend_header\n",
             format, t.points.size(), t.faces.size());
    // The format name goes into the header and also picks the body's encoding, so the two agree;
    // any other name gives little-endian.
    const bool ascii = std::strcmp(format, "ascii") == 0, big = std::strcmp(format, "binary_big_endian") == 0;
    for (const point& p : t.points) {
        if (ascii) {
            put_text(out, "%.6f %.6f %.6f\n", p.x, p.y, p.z);
        } else {
            put(out, p.x, big);
            put(out, p.y, big);
            put(out, p.z, big);
        }
    }
    for (const auto& f : t.faces) {
        if (ascii) {
            put_text(out, "3 %d %d %d\n", f[0], f[1], f[2]);
        } else {
            // The corner count is a single byte, as the header's uchar says, so byte order does
            // not matter to it.
            put<uint8_t>(out, 3);
            for (int c : f) put<int32_t>(out, c, big);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // atol gives 0 for text that is not a number, so that ends here too.
    if (argc != 4 || std::atol(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make_torus stl|stl-ascii|obj|ply|ply-be|ply-ascii|off FACES FILE\n");
        return 2;
    }
    const std::string format = argv[1];
    const torus t = make(std::atol(argv[2]));
    std::string bytes;
    if (format == "stl") {
        bytes = binary_stl(t);
    } else if (format == "stl-ascii") {
        bytes = ascii_stl(t);
    } else if (format == "obj") {
        bytes = obj(t);
    } else if (format == "off") {
        bytes = off(t);
    } else if (format == "ply") {
        bytes = ply(t, "binary_little_endian");
    } else if (format == "ply-be") {
        bytes = ply(t, "binary_big_endian");
    } else if (format == "ply-ascii") {
        bytes = ply(t, "ascii");
    } else {
        // Returning before the file is opened leaves an existing one untouched when the format is
        // mistyped.
        std::fprintf(stderr, "make_torus: unknown format %s\n", argv[1]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    // fclose is part of the test because buffered bytes may only reach the disk, and fail, at that
    // point.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "make_torus: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s: %zu points, %zu triangles, %zu bytes\n", argv[3], t.points.size(), t.faces.size(), bytes.size());
    return 0;
}

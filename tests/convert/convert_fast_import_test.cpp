// The fast readers of STL, OBJ, PLY and OFF files against the mesh
// library's reading of the same bytes: the same points once joined, the
// same polygons with their corners in the same order, the same stand-in
// material. Files the fast readers leave alone still read as the mesh
// library reads them; the meshes of Debian's assimp-testmodels convert to
// the same ROK text, or at least to the same picture within 2 % of its
// pixels; and meshes far too big for a ROK file are reduced in the import's
// child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/cluster.h"
#include "convert/convert.h"
#include "convert/fast_mesh.h"
#include "convert/mesh.h"
#include "pictures/png.h"
#include "process/contained.h"
#include "tests/support/rok_text.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// ---- the meshes of the table ---------------------------------------------------

// A box of five quadrilaterals, its sixth side a roof of two triangles and
// a pentagon, in coordinates of several digits, and a point no face names.
struct shape {
    std::vector<std::array<double, 3>> points;
    // Each face lists zero-based indices into points, in corner order. The OFF and PLY writers use
    // them as they are, the OBJ writer renumbers them and the STL writers replace them with
    // coordinates.
    std::vector<std::vector<int>> faces;
};

// Point 9 is the one no face names. Point 10 lies on the straight edge between points 2 and 3,
// which gives the pentagon a corner there that its neighbours do not have.
shape test_shape() {
    shape s;
    s.points = {
        {-1.5, -0.25, 0.125}, {2.75, -0.25, 0.125}, {2.75, 1.0625, 0.125}, {-1.5, 1.0625, 0.125}, {-1.5, -0.25, 3.3},
        {2.75, -0.25, 3.3},   {2.75, 1.0625, 3.3},  {-1.5, 1.0625, 3.3},   {0.625, 2.5, 1.7},     {9, 9, 9},
        {0.5, 1.0625, 0.125}};
    s.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5},
               {3, 0, 4, 7}, {3, 7, 8},    {2, 3, 8},    {7, 6, 2, 8, 10}};
    return s;
}

std::string number(double v) {
    char text[64];
    // Six significant digits hold each coordinate of the test shape exactly as written, the
    // longest being 1.0625 with five, so text files lose nothing against the binary ones.
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string point_text(const std::array<double, 3>& p) {
    return number(p[0]) + " " + number(p[1]) + " " + number(p[2]);
}

// The faces as triangle fans, for STL.
std::vector<std::array<int, 3>> fans(const shape& s) {
    std::vector<std::array<int, 3>> out;
    for (const auto& f : s.faces) {
        // The pentagon {7, 6, 2, 8, 10} becomes (7, 6, 2), (7, 2, 8) and (7, 8, 10). Writing the
        // bound as k + 1 < size avoids an unsigned underflow for an empty face.
        for (size_t k = 1; k + 1 < f.size(); ++k) out.push_back({f[0], f[k], f[k + 1]});
    }
    return out;
}

// Appends the bytes of a value in the machine's own order, or reversed for big-endian. The STL and
// little-endian PLY writers thus count on a little-endian machine. T has to be given exactly, as
// its size sets the width in the file.
template <typename T>
void put(std::string& out, T value, bool big_endian = false) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (big_endian) std::reverse(bytes, bytes + sizeof(T));
    out.append(bytes, sizeof(T));
}

std::string binary_stl(const shape& s, const char* header) {
    std::string out = header;
    // Pads or cuts the header to the fixed 80 bytes. With the 4-byte count and 50 bytes for each
    // of the 15 triangles, the test file comes to 834 bytes.
    out.resize(80, ' ');
    const auto triangles = fans(s);
    put<uint32_t>(out, static_cast<uint32_t>(triangles.size()));
    for (const auto& t : triangles) {
        // The normal is left at zero; the mesh comparison below looks at corners and not at
        // normals.
        for (int k = 0; k < 3; ++k) put<float>(out, 0.0f);
        for (int c : t) {
            for (double v : s.points[c]) put<float>(out, static_cast<float>(v));
        }
        put<uint16_t>(out, 0);
    }
    return out;
}

std::string text_stl(const shape& s) {
    std::string out = "solid part\n";
    for (const auto& t : fans(s)) {
        out += "  facet normal 0 0 1\n    outer loop\n";
        // Every triangle repeats its coordinates in full, so a reader has to join equal points to
        // get back to the shared ones.
        for (int c : t) out += "      vertex " + point_text(s.points[c]) + "\n";
        out += "    endloop\n  endfacet\n";
    }
    return out + "endsolid part\n";
}

// Texture and normal numbers, faces counted back from the end, a group and
// an object.
std::string obj(const shape& s) {
    std::string out = "# a test part\no part\n";
    for (const auto& p : s.points) out += "v " + point_text(p) + "\n";
    out += "vt 0 0\nvt 1 0\nvn 0 0 1\ng sides\ns 1\n";
    // Faces rotate through three ways of naming a corner, so that one file covers plain numbers,
    // numbers with texture and normal, and negative numbers.
    for (size_t f = 0; f < s.faces.size(); ++f) {
        out += "f";
        for (int c : s.faces[f]) {
            if (f % 3 == 0) {
                out += " " + std::to_string(c + 1);
            } else if (f % 3 == 1) {
                out += " " + std::to_string(c + 1) + "/" + std::to_string(1 + c % 2) + "/1";
            } else {
                // Counts back from the last of the 11 points: index 10 becomes -1 and index 0
                // becomes -11. This holds because all points are written before the first face.
                // The normal -1 is the single one in the file.
                out += " " + std::to_string(c - static_cast<int>(s.points.size())) + "//-1";
            }
        }
        out += "\n";
        // The five quadrilaterals, faces 0 to 4, end the first group, and the roof follows in a
        // second one; the change must not disturb the order of the polygons.
        if (f == 4) out += "g roof\n";
    }
    return out;
}

std::string off(const shape& s) {
    // The third count is that of the edges, written as 0.
    std::string out = "OFF\n" + std::to_string(s.points.size()) + " " + std::to_string(s.faces.size()) + " 0\n";
    for (const auto& p : s.points) out += point_text(p) + "\n";
    for (const auto& f : s.faces) {
        out += std::to_string(f.size());
        for (int c : f) out += " " + std::to_string(c);
        out += "\n";
    }
    return out;
}

// Points with a normal and a colour besides their coordinates; binary
// files in double precision.
std::string ply(const shape& s, const std::string& format) {
    const bool text = format == "ascii", big = format == "binary_big_endian";
    // The width in the header has to agree with the put calls below, or every later value is read
    // from the wrong place.
    const std::string coordinate = text ? "float" : "double";
    std::string out = "ply\nformat " + format + " 1.0\ncomment made by a test\nelement vertex " +
                      std::to_string(s.points.size()) + "\nproperty " + coordinate + " x\nproperty " + coordinate +
                      " y\nproperty " + coordinate + " z\nproperty float nx\nproperty uchar red\nelement face " +
                      std::to_string(s.faces.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& p : s.points) {
        if (text) {
            out += point_text(p) + " 0.5 200\n";
            continue;
        }
        // A binary point takes 29 bytes: three doubles, a float and one byte. The last two make a
        // reader step over properties it does not need, and leave the following points unaligned.
        for (double v : p) put<double>(out, v, big);
        put<float>(out, 0.5f, big);
        put<uint8_t>(out, 200);
    }
    for (const auto& f : s.faces) {
        if (text) {
            out += std::to_string(f.size());
            for (int c : f) out += " " + std::to_string(c);
            out += "\n";
            continue;
        }
        // The corner count is a single byte, so a face may have at most 255 corners; it needs no
        // byte swap, unlike the indices after it.
        put<uint8_t>(out, static_cast<uint8_t>(f.size()));
        for (int c : f) put<int32_t>(out, c, big);
    }
    return out;
}

// ---- comparing meshes ------------------------------------------------------------

void expect_near(const mesh_point& a, const mesh_point& b) {
    for (auto [x, y] : {std::pair{a.x, b.x}, {a.y, b.y}, {a.z, b.z}}) {
        // The tolerance is relative to the library's value but never below 1e-6. A coordinate of
        // 3.3 may differ by 3.3e-6, while storing it as a float shifts it by about 5e-8.
        EXPECT_NEAR(x, y, 1e-6 * std::max(1.0, std::fabs(y)));
    }
}

// The same mesh, the coordinates within single-precision rounding.
void expect_same_mesh(const mesh_data& fast, const mesh_data& library) {
    EXPECT_EQ(fast.points.size(), library.points.size());
    EXPECT_EQ(fast.lines.size(), library.lines.size());
    EXPECT_EQ(fast.lone_points, library.lone_points);
    // The counts have to agree before the loop indexes both lists. A failed assertion leaves this
    // helper, not the test that called it.
    ASSERT_EQ(fast.polygons.size(), library.polygons.size());
    for (size_t k = 0; k < fast.polygons.size(); ++k) {
        SCOPED_TRACE("polygon " + std::to_string(k));
        const mesh_polygon &f = fast.polygons[k], &l = library.polygons[k];
        ASSERT_EQ(f.corners.size(), l.corners.size());
        // Corners are compared by position and not by index, so the two readers may number their
        // points differently as long as the polygons run alike.
        for (size_t c = 0; c < f.corners.size(); ++c)
            expect_near(fast.points[f.corners[c]], library.points[l.corners[c]]);
        // The cast turns a negative material into a huge number, so this one check catches both
        // ends of the range before the index is used.
        ASSERT_LT(static_cast<size_t>(l.material), library.materials.size());
        EXPECT_EQ(fast.materials.at(f.material).has_colour, library.materials[l.material].has_colour);
    }
}

// The mesh as bytes for the pipe from a test's child, in the machine's own
// order, and read back; false when the bytes do not hold together.
template <typename T>
void pack(std::string& out, const T& value) {
    // Copies the object as it lies in memory, which suits trivially copyable types; a string or
    // vector has to be packed as its size and then its contents.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The order and types here have to match those in unpacked exactly. Nothing in the bytes marks a
// field, so a change on one side alone shifts everything after it.
std::string packed(const mesh_data& m) {
    std::string out;
    pack(out, m.points.size());
    for (const mesh_point& p : m.points) pack(out, p);
    pack(out, m.polygons.size());
    for (const mesh_polygon& p : m.polygons) {
        pack(out, p.material);
        pack(out, p.corners.size());
        for (int c : p.corners) pack(out, c);
    }
    pack(out, m.lines.size());
    for (const auto& l : m.lines) pack(out, l);
    pack(out, m.materials.size());
    for (const mesh_material& mat : m.materials) {
        pack(out, mat.name.size());
        out += mat.name;
        pack(out, mat.has_colour);
        pack(out, mat.diffuse);
        pack(out, mat.has_ambient);
        pack(out, mat.ambient);
    }
    pack(out, m.lone_points);
    return out;
}

struct unpacker {
    // A reference, so the string has to outlive the unpacker.
    const std::string& bytes;
    size_t at = 0;
    // Once false it is never set back, so a caller may read several values in a row and check once
    // at the end.
    bool ok = true;
    template <typename T>
    T get() {
        T value{};
        // The subtraction cannot underflow, as the position only advances past bytes already found
        // to be there. A short rest gives a zero value and leaves the position alone.
        if (bytes.size() - at < sizeof value) {
            ok = false;
            return value;
        }
        // Values follow each other without padding, so one may start at an unaligned address;
        // memcpy reads it correctly where a cast pointer might not.
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    // A count of items of at least one byte each that the bytes left can hold.
    size_t count() {
        const size_t n = get<size_t>();
        // Stops a damaged count before it drives a loop: a count of 1000 with 40 bytes left clears
        // ok and comes back as 0.
        if (n > bytes.size() - at) ok = false;
        return ok ? n : 0;
    }
};

bool unpacked(const std::string& bytes, mesh_data* m) {
    unpacker r{bytes};
    *m = mesh_data{};
    for (size_t n = r.count(); n > 0 && r.ok; --n) m->points.push_back(r.get<mesh_point>());
    for (size_t n = r.count(); n > 0 && r.ok; --n) {
        // The material is packed before the corners, though corners is the first member; the empty
        // braces read nothing, so the bytes are taken in the right order.
        mesh_polygon p{{}, r.get<int>()};
        for (size_t c = r.count(); c > 0 && r.ok; --c) p.corners.push_back(r.get<int>());
        m->polygons.push_back(std::move(p));
    }
    for (size_t n = r.count(); n > 0 && r.ok; --n) m->lines.push_back(r.get<std::array<int, 2>>());
    for (size_t n = r.count(); n > 0 && r.ok; --n) {
        mesh_material mat;
        const size_t length = r.count();
        // A failed count comes back as 0, which looks like an empty name; leaving here keeps a
        // half-read material out of the mesh.
        if (!r.ok) break;
        mat.name = bytes.substr(r.at, length);
        r.at += length;
        mat.has_colour = r.get<bool>();
        mat.diffuse = r.get<std::array<double, 3>>();
        mat.has_ambient = r.get<bool>();
        mat.ambient = r.get<std::array<double, 3>>();
        m->materials.push_back(mat);
    }
    m->lone_points = r.get<unsigned>();
    // Bytes left over are as much an error as bytes missing, since both mean that the two sides
    // disagree on the layout.
    return r.ok && r.at == bytes.size();
}

// A read in a contained child, as the converter runs it: the mesh library
// crashes on some of these files. False with the message (the read's own,
// or the child's end) in error.
bool contained_read(bool (*read)(const std::string&, const std::string&, mesh_data*, std::string*),
                    const std::string& name, const std::string& bytes, mesh_data* mesh, std::string* error) {
    const contained_limits limits = {size_t{512} << 20, 20, 30, {}, {}, {}, name};
    std::string wire;
    bool child_failed = false;
    const bool done = contained_run(
        limits,
        [&](std::string* out) {
            // Filled in the child's own memory, which the parent does not see, so the mesh has to
            // travel back as packed bytes.
            mesh_data m;
            // The reader's error goes into the child's output, which contained_run hands to the
            // caller as the error when the work returns false.
            if (!read(name, bytes, &m, out)) return false;
            *out = packed(m);
            return true;
        },
        &wire, error, &child_failed);
    return done && unpacked(wire, mesh);
}

// The ROK text of a mesh's conversion, or false.
bool rok_text_of(const mesh_data& mesh, const convert_options& options, std::string* text) {
    rok_conversion conversion;
    std::string error;
    // The message is dropped: the caller compares whether both meshes convert, not why one does
    // not.
    if (!mesh_rok_conversion(mesh, "model", options, &conversion, &error)) return false;
    *text = conversion.text;
    return true;
}

TEST(ConvertFastImport, EachFormatReadsAsTheMeshLibraryReadsIt) {
    const shape s = test_shape();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"part.stl", binary_stl(s, "binary part")},
        // A binary file whose header starts as a text file does.
        {"solid.stl", binary_stl(s, "solid part, binary")},
        {"text.stl", text_stl(s)},
        {"part.obj", obj(s)},
        {"part.off", off(s)},
        {"text.ply", ply(s, "ascii")},
        {"little.ply", ply(s, "binary_little_endian")},
        {"big.ply", ply(s, "binary_big_endian")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data fast, library;
        std::string error;
        // Asks the fast reader directly, so a file it declines fails here instead of being read by
        // the library and passing unnoticed.
        ASSERT_EQ(fast_import_bytes(c.name, c.bytes, false, &fast, &error), fast_import_result::read);
        ASSERT_TRUE(mesh_import_library(c.name, c.bytes, &library, &error)) << error;
        expect_same_mesh(fast, library);
        // The shape's faces, or the triangles of their fans.
        EXPECT_EQ(fast.polygons.size(), std::string(c.name).find(".stl") != std::string::npos ? 15u : 8u);
    }
}

TEST(ConvertFastImport, FilesTheFastReadersLeaveReadAsTheMeshLibraryReadsThem) {
    const shape s = test_shape();
    // Points without a face, so that a row can put its special line before or after them.
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Each row has one thing the fast readers must decline, such as a line element, a material, a
    // face ahead of its points, the index 0, a comment, a two-corner face or a loop of four
    // vertices. The short PLY file loses 3 bytes, which leaves its last 4-byte index incomplete.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"lines.obj", triangle + "f 1 2 3\nl 1 2 3\n"},
        {"points.obj", triangle + "f 1 2 3\n  p 1\n"},
        {"material.obj", triangle + "usemtl red\nf 1 2 3\n"},
        {"later.obj", "f 1 2 3\n" + triangle},
        {"zero.obj", triangle + "f 0 1 2\n"},
        {"comment.off", "OFF\n# three points\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"colour.off", "COFF\n3 1 0\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n3 0 1 2\n"},
        {"line.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n2 0 1\n"},
        {"edges.ply",
         ply(s, "ascii").insert(ply(s, "ascii").find("end_header"), "element edge 0\nproperty int vertex1\n")},
        {"short.ply", ply(s, "binary_little_endian").substr(0, ply(s, "binary_little_endian").size() - 3)},
        {"odd.stl",
         "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n"
         "endloop\nendfacet\nendsolid x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data fast, library;
        std::string error;
        EXPECT_EQ(fast_import_bytes(c.name, c.bytes, false, &fast, &error), fast_import_result::not_ours);
        std::string library_error, error_now;
        const bool library_read = contained_read(mesh_import_library, c.name, c.bytes, &library, &library_error);
        mesh_data now;
        // The general import has to end just as the library alone does, whether that is a mesh, a
        // refusal or the end of the child, and with the same message.
        ASSERT_EQ(contained_read(mesh_import_bytes, c.name, c.bytes, &now, &error_now), library_read);
        EXPECT_EQ(error_now, library_error);
        if (library_read) expect_same_mesh(now, library);
    }
}

TEST(ConvertFastImport, APointThatIsNotFiniteIsRefusedOnlyWhenAFaceNamesIt) {
    std::string stl = binary_stl(test_shape(), "binary");
    const float nan = std::nanf("");
    // The first triangle starts at byte 84, after the 80-byte header and the count, and its normal
    // takes 12 more, so this overwrites the x coordinate of its first corner.
    std::memcpy(&stl[84 + 12], &nan, 4);
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"nan.stl", stl, true},
        {"unnamed.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n0 0 nan\n3 0 1 2\n", false},
        {"named.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 inf\n3 0 1 2\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data mesh;
        std::string error;
        const fast_import_result r = fast_import_bytes(c.name, c.bytes, false, &mesh, &error);
        // The unnamed row has its bad value in point 3 while its face names points 0, 1 and 2, so
        // it has to read normally.
        EXPECT_EQ(r, c.refused ? fast_import_result::refused : fast_import_result::read);
        if (c.refused) {
            EXPECT_EQ(error, "a coordinate is not a finite number");
        }
        mesh_data library;
        std::string library_error;
        EXPECT_EQ(mesh_import_library(c.name, c.bytes, &library, &library_error), !c.refused);
        if (c.refused) {
            EXPECT_EQ(library_error, error);
        }
    }
}

// ---- the test models ---------------------------------------------------------------

std::vector<fs::path> test_models() {
    std::vector<fs::path> out;
    for (const char* sub : {"OBJ", "OFF", "STL", "PLY", "invalid"}) {
        const fs::path dir = fs::path("/usr/share/assimp/models") / sub;
        // A folder that is not there is passed over, so the list may be partial or empty; the test
        // skips itself when it is empty.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file() && fast_format(entry.path().string())) out.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the models run, and fail, in the same order
    // each time.
    std::sort(out.begin(), out.end());
    return out;
}

// The share of pixels that differ between the pictures the viewer makes of
// two models.
double picture_difference(const std::string& a_text, const std::string& b_text) {
    // Each picture has 240 rows of 256 bytes with four pixels to a byte. A row of 640 pixels fills
    // the first 160 bytes, and the rest is not compared.
    uint8_t pictures[2][240 * 256] = {};
    const std::string texts[2] = {a_text, b_text};
    for (int k = 0; k < 2; ++k) {
        const std::string rok = rok_write_temp("fast-compare-" + std::to_string(k) + ".rok", texts[k]);
        const std::string png = rok + ".png";
        const std::string name = fs::relative(rok, fs::current_path()).string();
        // A viewer that fails marks the test as failed here, but the function still goes on to
        // return a number.
        EXPECT_EQ(run_program(MOXELFX_PATH, {"--display=none", "--output=" + png, name}).exit_status, 0);
        EXPECT_TRUE(png_read_display(png.c_str(), pictures[k]));
    }
    size_t differ = 0;
    for (size_t y = 0; y < 240; ++y) {
        for (size_t x = 0; x < 640; ++x) {
            // The leftmost pixel sits in the top two bits of its byte: x = 5 is in byte 1 of the
            // row with a shift of 4.
            const size_t at = y * 256 + x / 4, shift = 6 - 2 * (x % 4);
            differ += ((pictures[0][at] >> shift) & 3) != ((pictures[1][at] >> shift) & 3);
        }
    }
    return static_cast<double>(differ) / (640.0 * 240.0);
}

TEST(ConvertFastImport, TestModelsConvertAsTheMeshLibraryConvertsThem) {
    const std::vector<fs::path> models = test_models();
    if (models.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Counts the models the fast readers took on, so that the test cannot pass by declining them
    // all.
    size_t fast_read = 0;
    for (const fs::path& model : models) {
        SCOPED_TRACE(model.string());
        const std::string bytes = read_file_bytes(model.string());
        mesh_data fast, library;
        std::string fast_error, library_error;
        const fast_import_result r = fast_import_bytes(model.string(), bytes, false, &fast, &fast_error);
        if (r == fast_import_result::not_ours) continue;
        fast_read++;
        const bool library_read = contained_read(mesh_import_library, model.string(), bytes, &library, &library_error);
        // A model both sides turn down is fine, one that a single side reads is not; this ends the
        // whole test at the first such model.
        ASSERT_EQ(r == fast_import_result::read, library_read) << fast_error << " / " << library_error;
        if (!library_read) {
            EXPECT_EQ(fast_error, library_error);
            continue;
        }
        expect_same_mesh(fast, library);
        const convert_options options;
        std::string fast_text, library_text;
        const bool converts = rok_text_of(fast, options, &fast_text);
        ASSERT_EQ(rok_text_of(library, options, &library_text), converts);
        // Equal texts need no pictures, so the viewer runs only for models whose texts differ. Of
        // the 153600 pixels, 2 % allows 3072 to differ.
        if (converts && fast_text != library_text) {
            EXPECT_LE(picture_difference(fast_text, library_text), 0.02);
        }
    }
    EXPECT_GT(fast_read, 0u);
}

}  // namespace

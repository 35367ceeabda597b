// A polygon mesh as read from any file the mesh library reads: points
// shared between polygons (equal coordinates are one point), polygons with
// their corners in order around them, lone line segments, and the materials
// of the file.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/mesh_axis.h"

struct mesh_point {
    double x, y, z;
};

struct mesh_material {
    std::string name;
    bool has_colour = false;          // a diffuse colour of the file's own
    std::array<double, 3> diffuse{};  // 0 to 1 per component
    bool has_ambient = false;
    std::array<double, 3> ambient{};
};

struct mesh_polygon {
    std::vector<int> corners;  // indices into points
    int material;              // index into materials
};

struct mesh_data {
    std::vector<mesh_point> points;
    std::vector<mesh_polygon> polygons;
    std::vector<std::array<int, 2>> lines;  // segments of line elements
    std::vector<mesh_material> materials;
    unsigned lone_points = 0;  // point elements, which have no place in a ROK file
    // The polygons of the file, when the import reduced them (0: it did not).
    size_t polygons_read = 0;
    // The up axis the file names (the mesh library's scene metadata), or none.
    mesh_axis up = mesh_axis::none;
};

// A mesh of more polygons than this (four times the 10240 faces of a ROK
// file) is far too big: with simplification on, the import's child reduces
// one read by the fast readers to about MESH_REDUCE_TO triangles, in time
// linear in its size, before it is simplified (fast_mesh.h).
constexpr size_t MESH_REDUCE_OVER = 4 * 10240;
constexpr size_t MESH_REDUCE_TO = 2 * 10240;

// How the import's child reads a mesh.
struct mesh_import_settings {
    bool reduce = false;    // far too big meshes reduced in the child
    size_t memory_mib = 0;  // the child's memory ceiling; 0 for the default (mesh_import_memory_ceiling)
};

// What the child does with the mesh it read: the bytes it sends back.
using mesh_child_work = std::function<std::string(mesh_data* mesh)>;

// How the caller follows the child: waiting about four times a second,
// noted with each note the child sends (process/contained.h); either may
// be empty.
struct mesh_child_watch {
    std::function<void(double seconds)> waiting;
    std::function<void(const std::string& note)> noted;
};

// Reads the mesh file and works on it, contained: the file must be a
// regular file, and in a child process under a memory and a time limit,
// which may read only the file and its folder, its header counts must fit
// its size, the fast readers or the mesh library read it and work makes
// the result (mesh_import.cpp). False with a message in error when it
// cannot.
bool mesh_import(const char* path, const mesh_child_work& work, std::string* result, std::string* error,
                 const mesh_child_watch& watch = {}, const mesh_import_settings& settings = {});

// The read of a file's bytes, in this process: path names the file (its
// ending picks the reader, and files it names, such as an OBJ file's MTL
// file, are found beside it). The fast readers take the file when it is
// theirs, the mesh library otherwise. For the child, and for the fuzzer.
bool mesh_import_bytes(const std::string& path, const std::string& bytes, mesh_data* mesh, std::string* error);
// The mesh library's read alone, for comparing the two.
bool mesh_import_library(const std::string& path, const std::string& bytes, mesh_data* mesh, std::string* error);

// The memory the child may take for a file of this size: 64 times its size
// and 256 MiB more, and never above the ceiling.
size_t mesh_import_memory_limit(size_t file_size, size_t ceiling_mib = 0);
// The ceiling in MiB: the one given when it is not 0, else the environment's
// ROKCONV_MEMORY_MIB when that is a whole number, else 1024. Files of up to
// three quarters of it are read.
size_t mesh_import_memory_ceiling(size_t given_mib);
// A ceiling as --memory and ROKCONV_MEMORY_MIB give it: a whole number of
// MiB from 64 to 1048576 (1 TiB). False when the text is none.
bool mesh_memory_option(const char* text, size_t* mib);
constexpr size_t MESH_MEMORY_LEAST_MIB = 64, MESH_MEMORY_MOST_MIB = size_t{1} << 20;

// Checks what the start of a mesh file (head, the first bytes) says against
// the file's size, before anything is read: the counts in the headers of
// OFF, PLY and binary STL files must fit the bytes that follow them. False
// with a message in error (mesh_checks.cpp).
bool mesh_header_check(const std::string& path, const std::string& head, size_t file_size, std::string* error);
constexpr size_t MESH_HEAD_BYTES = 64 * 1024;

// The file endings the mesh library reads, lower case with their dots
// (".obj", ".stl", ...), and whether a name ends in one of them.
std::vector<std::string> mesh_formats();
bool mesh_format_known(const std::string& name);

// The name ends in the (lower-case) ending, in any case, after at least one
// other character.
bool mesh_name_ends_with(const std::string& name, const char* ending);

struct convert_options;

// A mesh converted to ROK text, with the counts the converter reports.
struct rok_conversion {
    std::string text;
    size_t mesh_faces = 0;  // the polygons of the file, before any reduction of the import
    bool simplified = false;
    size_t points = 0, lines = 0, faces = 0;  // of the model
    unsigned split = 0;                       // polygons of more than four corners split
    unsigned degenerate = 0;                  // faces without three distinct corners left out
    unsigned lone_points = 0;                 // point elements left out
};

// All of a mesh's conversion to ROK text but the reading and the writing:
// records, shading, simplification and placement (mesh_to_rok.cpp). False
// with the message in error; input names the mesh in messages and in the
// model's header. In the child, and for the fuzzer.
bool mesh_rok_conversion(mesh_data mesh, const char* input, const convert_options& options, rok_conversion* out,
                         std::string* error);

// The conversion as bytes for the pipe from the child and back: a
// conversion, or the message of a refusal (mesh_wire.cpp). Reading gives
// false when the bytes do not hold together; a refusal reads with *refused
// set and its message in error.
std::string rok_conversion_to_wire(bool converted, const rok_conversion& conversion, const std::string& error);
bool rok_conversion_from_wire(const std::string& bytes, rok_conversion* conversion, bool* refused, std::string* error);

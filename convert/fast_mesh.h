// The fast readers of the formats people bring in bulk: binary and text
// STL, OBJ, PLY and OFF. They stream through the file's bytes without the
// mesh library's scene, join points with equal coordinates as they come,
// and keep polygons in two flat arrays; only at the end do they make the
// mesh_data that the mesh library's reading makes, with the same points,
// polygons and material. A file with anything they do not read the
// way the mesh library does (a feature of the format they leave alone, a
// count that does not fit, a number they cannot read) is not theirs: the
// mesh library reads it instead, so that such files convert as they did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/mesh.h"

// The bytes of a mesh file, in memory or mapped from the file. The pages
// of a mapped file are given back as a reader passes them, so that a file
// of any size takes little resident memory.
struct fast_input {
    const char* data = nullptr;
    size_t size = 0;
    bool mapped = false;
    size_t given_back = 0;  // bytes from the start whose pages were given back
    size_t populated = 0;   // bytes from the start whose pages were mapped in
};

// The reader goes back to the start: the pages it passed are given back
// at once.
void fast_input_rewind(fast_input* in);

// The reader has read the bytes before offset and will not look at them
// again; a mapped file gives back their pages now and then.
void fast_input_passed(fast_input* in, size_t offset);

// A place of the table of points: the coordinates, so that a look-up
// reads one place of memory only, and the point + 1 (0: free).
struct fast_slot {
    float x, y, z;
    uint32_t point;
};

// A mesh as the readers make it. Points are numbered in the order the
// polygons first name them, as the mesh library's reading numbers them.
struct fast_mesh {
    std::vector<float> xyz;          // three coordinates a point
    std::vector<fast_slot> slots;    // a hash table of the points
    std::vector<int32_t> corners;    // every polygon's corners, one polygon after the other
    std::vector<uint32_t> ends;      // polygon k's corners end at corners[ends[k]]
    bool bad_coordinate = false;     // a point not of finite coordinates
    bool numbered_by_faces = false;  // every point made as a polygon first named it
    // The mesh is to be reduced when it is far too big (fast_finish); one
    // that will be needs no joined points, as its cubes join them.
    bool reduce = false;
    bool join = true;
    size_t reduced_from = 0;  // polygons the reader read, when it reduced them itself
};

// Room for count items in v, asking for huge pages for it: the readers'
// arrays are large and new, and a huge page spares the faults and the
// misses in the page tables of 512 small ones.
void fast_reserve_bytes(void* data, size_t bytes);
template <typename T>
void fast_reserve(std::vector<T>* v, size_t count) {
    if (count <= v->capacity()) return;
    std::vector<T> room;
    room.reserve(count);
    fast_reserve_bytes(room.data(), count * sizeof(T));
    room.insert(room.end(), v->begin(), v->end());
    v->swap(room);
}

// The point at these coordinates, made when it is new. Coordinates that are
// not finite become the origin and mark the mesh (the mesh library's
// reading refuses such a mesh).
int32_t fast_point(fast_mesh* mesh, float x, float y, float z);

// A hint of how many points the mesh will have, before the first: the
// table is made big enough for them at once.
void fast_expect_points(fast_mesh* mesh, size_t points);
// Brings the table's place for these coordinates into the cache, a little
// before fast_point asks for it, so that the waits for the memory overlap.
void fast_prefetch(const fast_mesh* mesh, float x, float y, float z);

// The points of a file whose faces name them by number, joined: joined[p]
// becomes point p's joined point, or -1 when its coordinates are not finite
// (fast_point marks the mesh when a face names it). Without join they are
// taken as they are, each its own point.
void fast_join_points(fast_mesh* mesh, const float* xyz, size_t count, int32_t* joined);

// A polygon of the file with these points as corners, three or more (the
// readers leave files with faces of fewer, lines or lone points in the
// mesh library's terms, to the mesh library).
void fast_face(fast_mesh* mesh, const int32_t* corners, size_t count);

// Whether the name's ending is one of the fast readers' formats.
bool fast_format(const std::string& path);

// Reads the file with the reader its name's ending picks. False when the
// file is not one the fast readers take; mesh is then left to be thrown
// away.
bool fast_read(const std::string& path, fast_input* in, fast_mesh* mesh);

// The mesh as mesh_data, with the one stand-in material the mesh library
// gives these formats. With reduce set, a mesh of more polygons than
// MESH_REDUCE_OVER is first reduced in time linear in its size to about
// MESH_REDUCE_TO triangles by vertex clustering (cluster.h), unless its
// reader reduced it already, and polygons_read keeps its count.
// False with the mesh library's message when a coordinate is not finite.
bool fast_finish(fast_mesh* mesh, bool reduce, mesh_data* out, std::string* error);

// The whole import of a file by the fast readers: the file mapped (up to
// max_bytes of it), read and finished as above.
enum class fast_import_result { read, refused, not_ours };
fast_import_result fast_import_file(const std::string& path, size_t max_bytes, bool reduce, mesh_data* mesh,
                                    std::string* error);
// The same on bytes in memory.
fast_import_result fast_import_bytes(const std::string& path, const std::string& bytes, bool reduce, mesh_data* mesh,
                                     std::string* error);

// Whether a reader that knows its face count before the faces can leave
// the points unjoined.
void fast_plan_join(fast_mesh* mesh, size_t faces);

// The readers, each on its own file (fast_stl.cpp, fast_ply.cpp,
// fast_off.cpp, fast_obj.cpp).
bool fast_read_stl(fast_input* in, fast_mesh* mesh);
bool fast_read_ply(fast_input* in, fast_mesh* mesh);
bool fast_read_off(fast_input* in, fast_mesh* mesh);
bool fast_read_obj(fast_input* in, fast_mesh* mesh);

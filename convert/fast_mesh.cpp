// What the fast readers share: the mapped file's pages given back as the
// reader passes them, points joined by their exact coordinates in an open
// hash table, the flat polygons, and the mesh_data made at the end,
// reduced first when it is far too big.
#include "convert/mesh.h"
#include "convert/fast_mesh.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/cluster.h"

namespace {

// The reader's window of a mapped file: pages up to two windows ahead are
// mapped in, and those more than one window behind given back.
constexpr size_t WINDOW_BYTES = size_t{8} << 20;

// The coordinates' bits, with -0 as 0: the two are equal coordinates.
uint32_t bits_of(float v) {
    // fast_point compares coordinates with ==, which takes -0 and 0 as equal, so both must hash
    // alike or one point could be entered twice.
    if (v == 0.0f) return 0;
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// The products carry their mixing upward, so the high half is returned; callers then mask its low
// bits to get a place.
uint32_t hash_of(float x, float y, float z) {
    uint64_t h = bits_of(x) * 0x9e3779b97f4a7c15ull;
    h = (h ^ bits_of(y)) * 0xc2b2ae3d27d4eb4full;
    h = (h ^ bits_of(z)) * 0x165667b19e3779f9ull;
    return static_cast<uint32_t>(h >> 32);
}

// A free table of this many places (its look-ups go anywhere in it).
void new_table(fast_mesh* m, size_t size) {
    // The size must be a power of two, since every look-up masks with size - 1. A point of 0 marks
    // a free place.
    std::vector<fast_slot> table;
    fast_reserve(&table, size);
    table.resize(size, fast_slot{0, 0, 0, 0});
    m->slots.swap(table);
}

// Doubles the table and enters the points again from xyz, so nothing is needed from the old slots.
// Equal points are not looked for here; each goes to the next free place after its hash.
void grow_table(fast_mesh* m) {
    const size_t size = std::max<size_t>(1024, m->slots.size() * 2);
    new_table(m, size);
    const size_t mask = size - 1;
    const size_t points = m->xyz.size() / 3;
    for (size_t p = 0; p < points; ++p) {
        const float* c = &m->xyz[3 * p];
        size_t at = hash_of(c[0], c[1], c[2]) & mask;
        while (m->slots[at].point != 0) at = (at + 1) & mask;
        // Stored as p + 1, because 0 means free; fast_point takes the 1 off again.
        m->slots[at] = {c[0], c[1], c[2], static_cast<uint32_t>(p + 1)};
    }
}

// ---- the mesh_data at the end -------------------------------------------------

size_t polygon_count(const fast_mesh& m) { return m.ends.size(); }

// The polygons as triangle fans from their first corners, as the simplifier
// takes them.
std::vector<unsigned> fan_triangles(const fast_mesh& m) {
    // A polygon of n corners gives n - 2 triangles: corners a b c d become a b c and a c d, wound
    // as the polygon was. One of fewer than three corners gives none. Three times the corner count
    // is therefore always room enough.
    std::vector<unsigned> out;
    fast_reserve(&out, m.corners.size() * 3);
    uint32_t start = 0;
    for (uint32_t end : m.ends) {
        for (uint32_t k = start + 1; k + 1 < end; ++k) {
            out.push_back(static_cast<unsigned>(m.corners[start]));
            out.push_back(static_cast<unsigned>(m.corners[k]));
            out.push_back(static_cast<unsigned>(m.corners[k + 1]));
        }
        start = end;
    }
    return out;
}

// Replaces the points and polygons with the triangles of the clustering.
void reduce(fast_mesh* m) {
    clustered_mesh c;
    if (m->corners.size() == 3 * m->ends.size()) {
        // Triangles already: their corners are the list.
        c = cluster_triangles(m->xyz, reinterpret_cast<const unsigned*>(m->corners.data()), m->ends.size(),
                              MESH_REDUCE_TO);
    } else {
        const std::vector<unsigned> fans = fan_triangles(*m);
        c = cluster_triangles(m->xyz, fans.data(), fans.size() / 3, MESH_REDUCE_TO);
    }
    m->xyz.swap(c.xyz);
    m->corners.assign(c.triangles.begin(), c.triangles.end());
    m->ends.clear();
    // Every polygon is a triangle now, so the ends are simply 3, 6, 9 and so on.
    for (size_t k = 3; k <= m->corners.size(); k += 3) m->ends.push_back(static_cast<uint32_t>(k));
}

// Numbers the points again in the order the polygons name them, leaving
// out the points none names (the mesh library's reading keeps only the
// points its faces name).
void renumber_points(fast_mesh* m) {
    // The new number of each old point, -1 until a polygon names it. Corners 5, 2, 5 become 0, 1,
    // 0, and old points 5 and 2 move to places 0 and 1.
    std::vector<int32_t> number(m->xyz.size() / 3, -1);
    std::vector<float> xyz;
    for (int32_t& c : m->corners) {
        if (number[c] < 0) {
            number[c] = static_cast<int32_t>(xyz.size() / 3);
            xyz.insert(xyz.end(), &m->xyz[3 * size_t(c)], &m->xyz[3 * size_t(c)] + 3);
        }
        c = number[c];
    }
    m->xyz.swap(xyz);
}

// Maps the next window's pages in one call, ahead of the reader, rather
// than a fault at a time.
void populate_ahead(fast_input* in, size_t offset) {
#ifdef MADV_POPULATE_READ
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // madvise wants a start on a page boundary, hence the rounding down. Starting from the larger
    // of the two offsets skips what was asked for before, and also any stretch the reader has
    // jumped over. The call's result is not needed: a page not mapped in here comes by a fault
    // when it is read.
    const size_t from = std::max(in->populated, offset) / page * page;
    const size_t to = std::min(in->size, offset + 2 * WINDOW_BYTES);
    if (to > from) madvise(const_cast<char*>(in->data) + from, to - from, MADV_POPULATE_READ);
    in->populated = std::max(in->populated, to);
#else
    (void)in;
    (void)offset;
#endif
}

}  // namespace

// Readers call this with the offset they have reached. With windows of 8 MiB, the call at 0 maps 0
// to 16 MiB, and the one at 8 MiB maps on to 24. Giving back starts at 16 MiB, when the first 8
// go, so a full window always stays behind the reader.
void fast_input_passed(fast_input* in, size_t offset) {
    if (!in->mapped) return;
    if (offset + WINDOW_BYTES >= in->populated && in->populated < in->size) populate_ahead(in, offset);
    if (offset < in->given_back + 2 * WINDOW_BYTES) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t to = (offset - WINDOW_BYTES) / page * page;
    // The mapping is of a file and is only read, so a page given back is read from the file again
    // if touched: looking far back costs time but gives the same bytes.
    madvise(const_cast<char*>(in->data) + in->given_back, to - in->given_back, MADV_DONTNEED);
    in->given_back = to;
}

void fast_input_rewind(fast_input* in) {
    if (!in->mapped) return;
    madvise(const_cast<char*>(in->data), in->size, MADV_DONTNEED);
    // Both marks must return to 0 with the pages, or a second pass would get no mapping ahead and
    // no giving back until it passed the old marks.
    in->given_back = in->populated = 0;
    fast_input_passed(in, 0);
}

// Advises only the whole 2 MiB blocks inside the range, rounding the start up and the end down.
// For 6 MiB at address 3 MiB that is 4 to 8 MiB; a range holding no whole block gets no advice.
void fast_reserve_bytes(void* data, size_t bytes) {
    const uintptr_t huge = uintptr_t{2} << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + huge - 1) / huge * huge;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) / huge * huge;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void fast_expect_points(fast_mesh* m, size_t points) {
    // Large enough that fast_point, which grows a table over half full, need not grow it for this
    // many points: 1000 points need 2002 places and get 2048. A new table is empty, so it may
    // replace the old one only while there are no points.
    size_t size = 1024;
    while (size < 2 * points + 2 && size < (size_t{1} << 31)) size *= 2;
    if (size > m->slots.size() && m->xyz.empty()) new_table(m, size);
}

// Joining is wasted work when the mesh will be clustered, since points with equal coordinates fall
// in the same cube anyway. To have effect this must come before fast_join_points.
void fast_plan_join(fast_mesh* m, size_t faces) { m->join = !(m->reduce && faces > MESH_REDUCE_OVER); }

void fast_join_points(fast_mesh* m, const float* xyz, size_t count, int32_t* joined) {
    // The points are copied as they stand and keep their own numbers, which is right only while
    // xyz is empty; otherwise they are joined below. A point with a non-finite coordinate gets -1
    // on both paths, and bad_coordinate is left alone, so such a point does not by itself make
    // fast_finish refuse the mesh.
    if (!m->join && m->xyz.empty()) {
        m->xyz.assign(xyz, xyz + 3 * count);
        for (size_t p = 0; p < count; ++p) {
            const float* c = xyz + 3 * p;
            const bool finite = std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
            joined[p] = finite ? static_cast<int32_t>(p) : -1;
        }
        return;
    }
    constexpr size_t AHEAD = 8;
    fast_expect_points(m, count);
    fast_reserve(&m->xyz, m->xyz.size() + 3 * count);
    for (size_t p = 0; p < count; ++p) {
        // Look-ups land all over the table, so the place for a point eight ahead is fetched into
        // the cache while the nearer ones are joined.
        if (p + AHEAD < count) {
            const float* a = xyz + 3 * (p + AHEAD);
            fast_prefetch(m, a[0], a[1], a[2]);
        }
        const float* c = xyz + 3 * p;
        const bool finite = std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
        joined[p] = finite ? fast_point(m, c[0], c[1], c[2]) : -1;
    }
}

void fast_prefetch(const fast_mesh* m, float x, float y, float z) {
    if (!m->slots.empty()) __builtin_prefetch(&m->slots[hash_of(x, y, z) & (m->slots.size() - 1)]);
}

int32_t fast_point(fast_mesh* m, float x, float y, float z) {
    // A NaN equals nothing, itself included, so it could never be found again. The origin stands
    // in to give the reader a valid number, and the flag makes fast_finish refuse the mesh.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        m->bad_coordinate = true;
        x = y = z = 0.0f;
    }
    const size_t points = m->xyz.size() / 3;
    // Growing before the search keeps at least half the places free, so the loop below always
    // meets a free one and ends. It also makes the first table, and must precede the mask, which
    // depends on the size.
    if (2 * (points + 1) > m->slots.size()) grow_table(m);
    const size_t mask = m->slots.size() - 1;
    size_t at = hash_of(x, y, z) & mask;
    for (;;) {
        const fast_slot& s = m->slots[at];
        if (s.point == 0) break;
        if (s.x == x && s.y == y && s.z == z) return static_cast<int32_t>(s.point - 1);
        at = (at + 1) & mask;
    }
    m->slots[at] = {x, y, z, static_cast<uint32_t>(points + 1)};
    m->xyz.push_back(x);
    m->xyz.push_back(y);
    m->xyz.push_back(z);
    return static_cast<int32_t>(points);
}

// Each end is the running total of corners: a triangle and then a quad give ends 3 and 7, and a
// polygon starts where the one before it ended.
void fast_face(fast_mesh* m, const int32_t* corners, size_t count) {
    m->corners.insert(m->corners.end(), corners, corners + count);
    m->ends.push_back(static_cast<uint32_t>(m->corners.size()));
}

bool fast_format(const std::string& path) {
    return mesh_name_ends_with(path, ".stl") || mesh_name_ends_with(path, ".ply") ||
           mesh_name_ends_with(path, ".off") || mesh_name_ends_with(path, ".obj");
}

bool fast_read(const std::string& path, fast_input* in, fast_mesh* mesh) {
    if (mesh_name_ends_with(path, ".stl")) return fast_read_stl(in, mesh);
    if (mesh_name_ends_with(path, ".ply")) return fast_read_ply(in, mesh);
    if (mesh_name_ends_with(path, ".off")) return fast_read_off(in, mesh);
    if (mesh_name_ends_with(path, ".obj")) return fast_read_obj(in, mesh);
    return false;
}

bool fast_finish(fast_mesh* m, bool reduce_it, mesh_data* out, std::string* error) {
    *out = mesh_data{};
    if (m->bad_coordinate) {
        *error = "a coordinate is not a finite number";
        return false;
    }
    m->slots = {};
    // A reader that has already reduced the mesh leaves its polygon count in reduced_from, and the
    // mesh is then taken as it is.
    if (m->reduced_from != 0) {
        out->polygons_read = m->reduced_from;
    } else if (reduce_it && polygon_count(*m) > MESH_REDUCE_OVER) {
        // The clustering numbers its points as its triangles name them.
        out->polygons_read = polygon_count(*m);
        reduce(m);
    } else if (!m->numbered_by_faces) {
        renumber_points(m);
    }
    out->points.resize(m->xyz.size() / 3);
    for (size_t p = 0; p < out->points.size(); ++p)
        out->points[p] = {m->xyz[3 * p], m->xyz[3 * p + 1], m->xyz[3 * p + 2]};
    out->polygons.resize(m->ends.size());
    uint32_t start = 0;
    for (size_t k = 0; k < m->ends.size(); ++k) {
        out->polygons[k] = {std::vector<int>(m->corners.begin() + start, m->corners.begin() + m->ends[k]), 0};
        start = m->ends[k];
    }
    // The stand-in material the mesh library gives a file without materials
    // of its own: uncoloured.
    out->materials = {mesh_material{"DefaultMaterial", false, {}, false, {}}};
    return true;
}

fast_import_result fast_import_bytes(const std::string& path, const std::string& bytes, bool reduce_it, mesh_data* mesh,
                                     std::string* error) {
    fast_input in;
    in.data = bytes.data();
    in.size = bytes.size();
    fast_mesh m;
    m.reduce = reduce_it;
    // Only fast_finish writes to mesh and error, so after not_ours both are as the caller left
    // them.
    if (!fast_read(path, &in, &m)) return fast_import_result::not_ours;
    return fast_finish(&m, reduce_it, mesh, error) ? fast_import_result::read : fast_import_result::refused;
}

fast_import_result fast_import_file(const std::string& path, size_t max_bytes, bool reduce_it, mesh_data* mesh,
                                    std::string* error) {
    if (!fast_format(path)) return fast_import_result::not_ours;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the S_ISREG test then turns both away. Empty
    // files go too, as mmap takes no zero length.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        if (fd >= 0) close(fd);
        return fast_import_result::not_ours;
    }
    fast_input in;
    // Of a file longer than max_bytes, only the first max_bytes are mapped and seen by the reader.
    in.size = std::min(max_bytes, static_cast<size_t>(st.st_size));
    void* mapped = mmap(nullptr, in.size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (mapped == MAP_FAILED) return fast_import_result::not_ours;
    madvise(mapped, in.size, MADV_SEQUENTIAL);
    in.data = static_cast<const char*>(mapped);
    in.mapped = true;
    fast_input_passed(&in, 0);
    fast_mesh m;
    m.reduce = reduce_it;
    const bool ours = fast_read(path, &in, &m);
    // The fast_mesh holds its own copies of coordinates and corners, so the file can be unmapped
    // before fast_finish builds the mesh_data, and the two never take up memory together.
    munmap(mapped, in.size);
    if (!ours) return fast_import_result::not_ours;
    return fast_finish(&m, reduce_it, mesh, error) ? fast_import_result::read : fast_import_result::refused;
}

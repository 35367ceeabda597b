// The model store's arrays and counts, and the validity marks the renderers
// use to leave out records whose indices point outside the arrays.
#include "model/store.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "host/cpus.h"

uint16_t point_count = 0;
uint16_t line_count = 0;
uint16_t face_count = 0;

vertex* vertices = nullptr;
line_record* lines = nullptr;
face_record* faces = nullptr;
face_corner_refs* face_corners = nullptr;
int32_t* depth_keys = nullptr;
uint16_t* draw_order = nullptr;

int16_t palette_darkness[32] = {};
int16_t palette_colour[32][6] = {};
uint16_t palette_entries = 0;

uint8_t* line_ok = nullptr;
uint8_t* face_ok = nullptr;

// ---- the room for a big store ----------------------------------------------

namespace {

// The arrays in the order they lie in the room, each in whole pages.
constexpr size_t ROOM_RECORD_BYTES[STORE_ROOM_ARRAYS] = {sizeof(vertex),
                                                         sizeof(line_record),
                                                         sizeof(face_record),
                                                         sizeof(face_corner_refs),
                                                         sizeof(int32_t),
                                                         sizeof(uint16_t),
                                                         1,
                                                         1};
constexpr size_t ROOM_PAGE = 4096;

// The most records of a kind: a face section that never closes is counted
// one beyond the limit.
constexpr size_t ROOM_RECORDS = static_cast<size_t>(ROK_MAX_ITEMS) + 1;

size_t whole_pages(size_t bytes) { return (bytes + ROOM_PAGE - 1) / ROOM_PAGE * ROOM_PAGE; }

size_t room_array_size(int k) { return whole_pages(ROOM_RECORD_BYTES[k] * ROOM_RECORDS); }

struct store_room {
    uint8_t* base;
    size_t size;
    size_t offset[STORE_ROOM_ARRAYS];
    bool placed;  // the store's arrays lie in it
};
store_room room = {};

bool in_room(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return room.base != nullptr && b >= room.base && b < room.base + room.size;
}

// An array of the store, allocated alone or lying in the room.
void release(void* p) {
    if (!in_room(p)) std::free(p);
}

}  // namespace

bool store_make_room() {
    if (room.base != nullptr) return !room.placed;
    size_t size = 0;
    for (int k = 0; k < STORE_ROOM_ARRAYS; ++k) {
        room.offset[k] = size;
        size += room_array_size(k);
    }
    room.base = static_cast<uint8_t*>(host_map_zeroed(size));
    if (room.base == nullptr) return false;
    room.size = size;
    room.placed = false;
    return true;
}

store_room_part store_room_part_of(int array, uint16_t records) {
    if (room.base == nullptr || room.placed || array < 0 || array >= STORE_ROOM_ARRAYS) return {nullptr, 0, 0};
    const size_t bytes = std::min(whole_pages(ROOM_RECORD_BYTES[array] * records), room_array_size(array));
    return {room.base + room.offset[array], bytes, ROOM_RECORD_BYTES[array]};
}

bool store_place_in_room() {
    if (room.base == nullptr || room.placed || point_count == 0 || line_count == 0 || face_count == 0 ||
        point_count > ROOM_RECORDS || line_count > ROOM_RECORDS || face_count > ROOM_RECORDS)
        return false;
    room.placed = true;
    uint8_t* const b = room.base;
    vertices = reinterpret_cast<vertex*>(b + room.offset[0]);
    lines = reinterpret_cast<line_record*>(b + room.offset[1]);
    faces = reinterpret_cast<face_record*>(b + room.offset[2]);
    face_corners = reinterpret_cast<face_corner_refs*>(b + room.offset[3]);
    depth_keys = reinterpret_cast<int32_t*>(b + room.offset[4]);
    draw_order = reinterpret_cast<uint16_t*>(b + room.offset[5]);
    line_ok = b + room.offset[6];
    face_ok = b + room.offset[7];
    return true;
}

static bool names_a_line(int16_t index) { return index >= 0 && static_cast<uint16_t>(index) < line_count; }

static bool names_a_point(int16_t index) { return index >= 0 && static_cast<uint16_t>(index) < point_count; }

static void triangle_corner_indices(const face_record& r, int16_t corner[4]) {
    const line_record& a = lines[r.line_index[0]];
    const line_record& b = lines[r.line_index[1]];
    if (a.start == a.end) {
        corner[0] = b.start;
        corner[2] = b.end;
    } else {
        corner[0] = a.start;
        corner[2] = (b.start == a.start || b.start == a.end) ? b.end : b.start;
    }
    corner[1] = a.end;
    corner[3] = -1;
}

// A full bubble sort of the eight end points, as face preparation does it.
static void quad_corner_indices(const face_record& r, int16_t corner[4]) {
    int16_t ends[8];
    for (int s = 0; s < 4; ++s) {
        const line_record& l = lines[r.line_index[s]];
        ends[2 * s] = l.start;
        ends[2 * s + 1] = l.end;
    }
    for (int p = 0; p < 7; ++p) {
        for (int k = 0; k < 7 - p; ++k) {
            if (ends[k] > ends[k + 1]) {
                const int16_t t = ends[k];
                ends[k] = ends[k + 1];
                ends[k + 1] = t;
            }
        }
    }
    for (int c = 0; c < 4; ++c) corner[c] = ends[2 * c];
}

bool face_corner_indices(const face_record& r, int16_t corner[4]) {
    const bool quad = r.line_index[3] != -1;
    for (int s = 0; s < (quad ? 4 : 3); ++s) {
        if (!names_a_line(r.line_index[s])) return false;
    }
    if (quad)
        quad_corner_indices(r, corner);
    else
        triangle_corner_indices(r, corner);
    for (int c = 0; c < (quad ? 4 : 3); ++c) {
        if (!names_a_point(corner[c])) return false;
    }
    return true;
}

bool store_alloc_marks() {
    release(line_ok);
    release(face_ok);
    line_ok = static_cast<uint8_t*>(std::calloc(line_count ? line_count : 1, 1));
    face_ok = static_cast<uint8_t*>(std::calloc(face_count ? face_count : 1, 1));
    return line_ok && face_ok;
}

unsigned mark_line_records(uint16_t from, uint16_t to) {
    unsigned bad = 0;
    for (uint16_t i = from; i < to; ++i) {
        const bool ok = line_ends_exist(lines[i]);
        line_ok[i] = ok;
        bad += !ok;
    }
    return bad;
}

static void set_face_corners(uint16_t f, bool ok, const int16_t corner[4]) {
    face_corner_refs& out = face_corners[f];
    for (int k = 0; k < 4; ++k)
        out.corner[k] = ok && corner[k] >= 0 ? corner_ref(static_cast<uint16_t>(corner[k])) : uint16_t{0};
    draw_order[f] = f;
}

// The checks are made here as well as by the marks, so that missing or
// stale marks cannot send a read out of bounds.
void prepare_face_records(uint16_t from, uint16_t to) {
    for (uint16_t f = from; f < to; ++f) {
        int16_t corner[4];
        const bool ok = (!face_ok || face_ok[f]) && face_corner_indices(faces[f], corner);
        set_face_corners(f, ok, corner);
    }
}

// The marks of faces from..to - 1, and with prepare their corners as well,
// each face's corners derived once.
static unsigned mark_faces(uint16_t from, uint16_t to, bool prepare) {
    unsigned bad = 0;
    for (uint16_t f = from; f < to; ++f) {
        int16_t corner[4];
        const bool ok = face_corner_indices(faces[f], corner);
        face_ok[f] = ok;
        bad += !ok;
        if (prepare) set_face_corners(f, ok, corner);
    }
    return bad;
}

unsigned mark_face_records(uint16_t from, uint16_t to) { return mark_faces(from, to, false); }

unsigned mark_and_prepare_face_records(uint16_t from, uint16_t to) { return mark_faces(from, to, true); }

static bool faces_prepared = false;

bool take_faces_prepared() {
    const bool was = faces_prepared;
    faces_prepared = false;
    return was;
}

void set_faces_prepared(bool prepared) { faces_prepared = prepared; }

void mark_valid_records(unsigned* bad_lines, unsigned* bad_faces) {
    const unsigned nl = mark_line_records(0, line_count);
    const unsigned nf = mark_face_records(0, face_count);
    if (bad_lines) *bad_lines = nl;
    if (bad_faces) *bad_faces = nf;
}

void store_alloc(uint16_t points, uint16_t line_records, uint16_t face_records) {
    store_reset();
    point_count = points;
    line_count = line_records;
    face_count = face_records;
    vertices = static_cast<vertex*>(std::calloc(points ? points : 1, sizeof(vertex)));
    lines = static_cast<line_record*>(std::calloc(line_records ? line_records : 1, sizeof(line_record)));
    faces = static_cast<face_record*>(std::calloc(face_records ? face_records : 1, sizeof(face_record)));
    face_corners =
        static_cast<face_corner_refs*>(std::calloc(face_records ? face_records : 1, sizeof(face_corner_refs)));
    depth_keys = static_cast<int32_t*>(std::calloc(face_records ? face_records : 1, sizeof(int32_t)));
    draw_order = static_cast<uint16_t*>(std::calloc(face_records ? face_records : 1, sizeof(uint16_t)));
    store_alloc_marks();
}

void store_reset() {
    faces_prepared = false;
    release(vertices);
    release(lines);
    release(faces);
    release(face_corners);
    release(depth_keys);
    release(draw_order);
    release(line_ok);
    release(face_ok);
    if (room.base != nullptr) host_unmap(room.base, room.size);
    room = {};
    vertices = nullptr;
    lines = nullptr;
    faces = nullptr;
    face_corners = nullptr;
    depth_keys = nullptr;
    draw_order = nullptr;
    line_ok = face_ok = nullptr;
    point_count = line_count = face_count = 0;
    for (int16_t& d : palette_darkness) d = 0;
    for (auto& entry : palette_colour) {
        for (int16_t& c : entry) c = 0;
    }
    palette_entries = 0;
}

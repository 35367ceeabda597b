// The model store: the one model a run shows. Sized by the check pass, filled
// by the load pass, completed by face preparation, turned in place by the
// vertex transform and read by the renderers. Nothing is freed before exit.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int16_t ROK_MAX_ITEMS = 10240;

struct vertex {
    int32_t x, y, z;
};
struct line_record {
    int16_t start, end;
};
struct face_record {
    int16_t palette;
    int16_t line_index[4];
};
// The corners face preparation found for a face, each as one more than
// its vertex's index (vertices[corner - 1]; the in-place transform moves
// them too), 0 for none: the fourth of a triangle, and all four of a face
// left out, so that a zero-filled array has no corners. Indices rather
// than addresses: a quarter of the memory.
struct face_corner_refs {
    uint16_t corner[4];
};

extern uint16_t point_count;
extern uint16_t line_count;
extern uint16_t face_count;

extern vertex* vertices;
extern line_record* lines;
extern face_record* faces;
extern face_corner_refs* face_corners;
extern int32_t* depth_keys;
extern uint16_t* draw_order;

// Vertex index v as a corner reference, and corner k of a face's corners
// (null for none).
inline uint16_t corner_ref(uint16_t v) { return static_cast<uint16_t>(v + 1u); }
inline vertex* corner_vertex(const face_corner_refs& refs, int k) {
    return refs.corner[k] != 0 ? &vertices[refs.corner[k] - 1] : nullptr;
}

extern int16_t palette_darkness[32];
// The six colour components of each palette entry as the load pass read
// them, and how many entries it read (0 to 14). The viewer draws with
// palette_darkness alone; these keep the colours for the model converter.
extern int16_t palette_colour[32][6];
extern uint16_t palette_entries;

// Per record: 1 when the renderers may draw it. Filled by mark_valid_records
// after loading. A line: both its end points exist. A face: every line slot
// it uses names a line, and every corner face preparation derives from
// those lines exists (face_corner_indices); an end point the derivation
// does not take as a corner may lie anywhere, as it is never read.
extern uint8_t* line_ok;
extern uint8_t* face_ok;

// Both ends of the line are points of the store.
inline bool line_ends_exist(const line_record& l) {
    return l.start >= 0 && static_cast<uint16_t>(l.start) < point_count && l.end >= 0 &&
           static_cast<uint16_t>(l.end) < point_count;
}

// The corners face preparation derives for a face, as indices into
// vertices; corner[3] is -1 for a triangle (slot 3 of its line_index is -1).
// Triangle: the two ends of the line in slot 0 in stored order, then the
// end of the line in slot 1 that is not on the first (both ends of slot 1
// when the first line's ends coincide); the line in slot 2 is not read.
// Quadrilateral: the eight end points of its four lines sorted ascending,
// and every second one from the first. False when a line slot names no line
// or a derived corner lies outside vertices.
bool face_corner_indices(const face_record& face, int16_t corner[4]);

// Allocates line_ok and face_ok (zeroed) for the current counts.
bool store_alloc_marks();
// Fills line_ok and face_ok from the loaded records and counts the records
// left out. The load pass calls it once the model is in the store.
void mark_valid_records(unsigned* bad_lines, unsigned* bad_faces);

// Face preparation of every face: its corner references
// (face_corner_indices, as face_corner_refs holds them) and its place in
// the first drawing order (draw_order[f] = f). A face marked left out, or
// whose corners cannot be derived, gets no corners (all four 0); the shaded
// renderer leaves it out. A line end that no rule takes as a corner is never
// read, so it may lie outside the vertices.
void prepare_face_records();

// For tests, tools and fuzzers: allocate every array zero-filled for the
// given counts (a count of 0 still gets a block of one record).
void store_alloc(uint16_t points, uint16_t line_records, uint16_t face_records);
// Back to the empty state (releases the arrays).
void store_reset();

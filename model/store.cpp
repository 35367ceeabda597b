// The model store's arrays and counts, and the validity marks the renderers
// use to leave out records whose indices point outside the arrays.
#include "model/store.h"

#include <cstddef>
#include <cstdlib>

// Keeps one model in zero-filled heap arrays sized by three global counts, and works out each
// face's corner points from the lines the face names. The counts and arrays come first, then the
// records are loaded, and only then can marking and face preparation give useful results. Both of
// those go through face_corner_indices, so they agree on which faces can be drawn.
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

// The sign test comes first because the cast would turn -1 into 65535. With a count of 0 no index
// passes.
static bool names_a_line(int16_t index) { return index >= 0 && static_cast<uint16_t>(index) < line_count; }

static bool names_a_point(int16_t index) { return index >= 0 && static_cast<uint16_t>(index) < point_count; }

static void triangle_corner_indices(const face_record& r, int16_t corner[4]) {
    const line_record& a = lines[r.line_index[0]];
    const line_record& b = lines[r.line_index[1]];
    // A first line of 5-5 gives only one point, so both ends of the second are taken: with 7-9 the
    // corners are 7, 5, 9.
    if (a.start == a.end) {
        corner[0] = b.start;
        corner[2] = b.end;
    } else {
        corner[0] = a.start;
        // Takes the end of b that a does not have: for a = 3-8, both b = 8-12 and b = 12-8 give
        // 12.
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
    // In a closed outline each point ends two lines, so sorting puts equal indices in pairs: 4-7,
    // 7-9, 9-5, 5-4 sorts to 4 4 5 5 7 7 9 9 and gives 4, 5, 7, 9. That is index order, not the
    // order around the outline.
    for (int c = 0; c < 4; ++c) corner[c] = ends[2 * c];
}

bool face_corner_indices(const face_record& r, int16_t corner[4]) {
    const bool quad = r.line_index[3] != -1;
    // Must precede the derivation, which indexes lines with these slots unchecked. A triangle's
    // slot 2 has to name a line too.
    for (int s = 0; s < (quad ? 4 : 3); ++s) {
        if (!names_a_line(r.line_index[s])) return false;
    }
    if (quad)
        quad_corner_indices(r, corner);
    else
        triangle_corner_indices(r, corner);
    // A triangle's corner[3] is -1 and would fail the test, so it is skipped.
    for (int c = 0; c < (quad ? 4 : 3); ++c) {
        if (!names_a_point(corner[c])) return false;
    }
    return true;
}

bool store_alloc_marks() {
    std::free(line_ok);
    std::free(face_ok);
    // Asking for at least one byte keeps a null result meaning failure, since calloc of size 0 may
    // return null.
    line_ok = static_cast<uint8_t*>(std::calloc(line_count ? line_count : 1, 1));
    face_ok = static_cast<uint8_t*>(std::calloc(face_count ? face_count : 1, 1));
    return line_ok && face_ok;
}

static unsigned mark_line_records() {
    unsigned bad = 0;
    for (uint16_t i = 0; i < line_count; ++i) {
        const bool ok = line_ends_exist(lines[i]);
        line_ok[i] = ok;
        bad += !ok;
    }
    return bad;
}

// The face records' marks read every line record.
static unsigned mark_face_records() {
    unsigned bad = 0;
    for (uint16_t f = 0; f < face_count; ++f) {
        int16_t corner[4];
        // Reads lines, not line_ok, so a face can pass while the line in a triangle's slot 2 is
        // marked bad.
        const bool ok = face_corner_indices(faces[f], corner);
        face_ok[f] = ok;
        bad += !ok;
    }
    return bad;
}

void mark_valid_records(unsigned* bad_lines, unsigned* bad_faces) {
    const unsigned nl = mark_line_records();
    const unsigned nf = mark_face_records();
    if (bad_lines) *bad_lines = nl;
    if (bad_faces) *bad_faces = nf;
}

// The checks are made here as well as by the marks, so that missing or
// stale marks cannot send a read out of bounds.
void prepare_face_records() {
    for (uint16_t f = 0; f < face_count; ++f) {
        int16_t corner[4];
        // Without marks the derivation alone decides. When ok is false corner may be unset, so ok
        // is tested before corner is read below.
        const bool ok = (!face_ok || face_ok[f]) && face_corner_indices(faces[f], corner);
        face_corner_refs& out = face_corners[f];
        for (int k = 0; k < 4; ++k)
            out.corner[k] = ok && corner[k] >= 0 ? corner_ref(static_cast<uint16_t>(corner[k])) : uint16_t{0};
        draw_order[f] = f;
    }
}

void store_alloc(uint16_t points, uint16_t line_records, uint16_t face_records) {
    // Has to come before the counts are set, because it zeroes them.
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
    std::free(vertices);
    std::free(lines);
    std::free(faces);
    std::free(face_corners);
    std::free(depth_keys);
    std::free(draw_order);
    std::free(line_ok);
    std::free(face_ok);
    // Nulling the pointers makes a repeated reset harmless, as free ignores null.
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

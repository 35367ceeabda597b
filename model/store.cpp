// The model store's arrays and counts, and the validity marks the renderers
// use to leave out records whose indices point outside the arrays.
#include "model/store.h"

#include <cstdlib>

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

static bool line_index_valid(int16_t index) {
    return index >= 0 && static_cast<uint16_t>(index) < line_count && line_ok[index];
}

bool store_alloc_marks() {
    std::free(line_ok);
    std::free(face_ok);
    line_ok = static_cast<uint8_t*>(std::calloc(line_count ? line_count : 1, 1));
    face_ok = static_cast<uint8_t*>(std::calloc(face_count ? face_count : 1, 1));
    return line_ok && face_ok;
}

void mark_valid_records(unsigned* bad_lines, unsigned* bad_faces) {
    unsigned nl = 0, nf = 0;
    for (uint16_t i = 0; i < line_count; ++i) {
        const bool ok = line_ends_exist(lines[i]);
        line_ok[i] = ok;
        nl += !ok;
    }
    for (uint16_t f = 0; f < face_count; ++f) {
        const face_record& r = faces[f];
        bool ok = line_index_valid(r.line_index[0]) && line_index_valid(r.line_index[1]) &&
                  line_index_valid(r.line_index[2]) &&
                  (r.line_index[3] == -1 || line_index_valid(r.line_index[3]));
        face_ok[f] = ok;
        nf += !ok;
    }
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
    face_corners = static_cast<face_corner_refs*>(
        std::calloc(face_records ? face_records : 1, sizeof(face_corner_refs)));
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

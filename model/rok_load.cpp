// The load pass: reads the file again with the check pass's stepping and
// fills the store the check pass sized, then marks the records the
// renderers may draw. It returns on every failure with the status and the
// message the program ends with.
#include "model/rok.h"
#include "model/rok_pass.h"
#include "model/store.h"
#include "base/wrap.h"

namespace {

uint16_t fitted_count(int16_t count, uint16_t limit) {
    const uint16_t n = static_cast<uint16_t>(count);
    return n < limit ? n : limit;
}

rok_step load_points(rok_pass& p) {
    p.section = rok_section::points;
    int16_t number = next_int(p.in);
    for (int16_t i = 0;;) {
        if (number != i + 1) return rok_step::stop;
        skip_before(p.in, 5);
        const int32_t x = next_coord(p.in);
        const int32_t y = next_coord(p.in);
        const int32_t z = next_coord(p.in);
        if (static_cast<uint16_t>(i) < p.capacity.points) vertices[i] = {x, y, z};
        number = next_int(p.in);
        if (line_is(p.in, "LINE0")) {
            pass_print(p, ".");
            point_count = fitted_count(add16(i, 1), p.capacity.points);
            return rok_step::next;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return rok_step::fail;
    }
}

bool load_lines(rok_pass& p) {
    p.section = rok_section::lines;
    int16_t first = next_int(p.in);
    for (int16_t i = 0;;) {
        line_record record;
        record.start = sub16(first, 1);
        record.end = next_index(p.in);
        if (static_cast<uint16_t>(i) < p.capacity.lines) lines[i] = record;
        skip_before(p.in, 3);
        first = next_int(p.in);
        if (line_is(p.in, "FACE0")) {
            pass_print(p, ".");
            line_count = fitted_count(add16(i, 1), p.capacity.lines);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return false;
    }
}

// The face record whose first line, the current line, gave corners.
face_record read_face(rok_reader& r, int16_t corners) {
    face_record record;
    record.palette = next_int(r);
    next_line(r);
    record.line_index[0] = next_index(r);
    record.line_index[1] = next_index(r);
    record.line_index[2] = next_index(r);
    record.line_index[3] = -1;
    if (corners == 4) record.line_index[3] = next_index(r);
    return record;
}

bool load_faces(rok_pass& p) {
    p.section = rok_section::faces;
    int16_t corners = next_int(p.in);
    int16_t i = 0;
    while (i < ROK_MAX_ITEMS) {
        const face_record record = read_face(p.in, corners);
        if (static_cast<uint16_t>(i) < p.capacity.faces) faces[i] = record;
        corners = next_int(p.in);
        if (line_is(p.in, "END00")) break;
        ++i;
    }
    if (i == ROK_MAX_ITEMS) return false;
    face_count = fitted_count(add16(i, 1), p.capacity.faces);
    pass_print(p, ".done\n");
    return true;
}

// Up to 14 entries; the first line that is not an entry ends the palette.
void load_palette(rok_pass& p) {
    p.section = rok_section::palette;
    next_line(p.in);
    if (!line_is(p.in, "PALC0")) return;
    next_line(p.in);
    if (!line_is(p.in, "   13")) return;
    for (int k = 0; k <= 13; ++k) {
        next_line(p.in);
        if (!line_is(p.in, "    0")) return;
        int16_t c[6];
        for (int16_t& component : c) component = next_int(p.in);
        palette_darkness[k] = palette_darkness_of(c[0], c[1], c[2]);
        for (int n = 0; n < 6; ++n) palette_colour[k][n] = c[n];
        palette_entries = static_cast<uint16_t>(k + 1);
    }
}

// One model after its "ROKU4" line: rok_step::next once its face section
// is read, rok_step::stop when the header scan goes on.
rok_step load_one_model(rok_pass& p) {
    skip_lines(p.in, 15);
    if (!line_is(p.in, "POINT")) return rok_step::stop;
    pass_print(p, ".");
    const rok_step points = load_points(p);
    if (points != rok_step::next) return points;
    if (!load_lines(p)) return rok_step::fail;
    if (!load_faces(p)) return rok_step::fail;
    load_palette(p);
    return rok_step::next;
}

// What the load pass does once the model is read: lines and faces whose
// indices point outside the store are left out of every frame; the caller
// says so.
rok_result finish_load(rok_pass& p) {
    p.section = rok_section::store;
    if ((line_ok == nullptr || face_ok == nullptr) && !store_alloc_marks())
        return pass_failed(p, "メモリが足りません.k2\n");
    rok_result result = pass_ok(p);
    mark_valid_records(&result.bad_lines, &result.bad_faces);
    return result;
}

}  // namespace

rok_result rok_load(const uint8_t* data, size_t size, rok_print print, void* context) {
    rok_pass p = pass_start(data, size, print, context);
    p.capacity = {vertices ? point_count : uint16_t{0}, lines ? line_count : uint16_t{0},
                  faces ? face_count : uint16_t{0}};
    pass_print(p, "Data Read");
    if (!scan_models(p, load_one_model)) return pass_failed(p, too_many_message(p.section));
    return finish_load(p);
}

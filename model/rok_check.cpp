// The check pass: finds the first model's sections, counts their records,
// prints their reports and allocates the store for those counts. It returns
// on every failure with the status and the message the program ends with.
#include <cstdlib>

#include "model/rok.h"
#include "model/rok_pass.h"
#include "model/store.h"

namespace {

// The check pass has come this far, at this line.
void note_reach(rok_pass& p, rok_reach reach, uint32_t line) {
    if (reach < p.reached) return;
    p.reached = reach;
    p.stop_line = line;
}

// rok_step::next when the section closed with "LINE0"; rok_step::stop when
// a point number is out of sequence.
rok_step check_points(rok_pass& p) {
    p.section = rok_section::points;
    int16_t number = next_int(p.in);
    for (int16_t i = 0;;) {
        if (number != i + 1) {
            note_reach(p, rok_reach::point_line, p.in.number);
            p.expected_point = static_cast<int16_t>(i + 1);
            p.stop_ended = p.in.ended;
            return rok_step::stop;
        }
        skip_before(p.in, 8);
        number = next_int(p.in);
        if (line_is(p.in, "LINE0")) {
            pass_print_count(p, "POINT data ok :", i);
            point_count = static_cast<uint16_t>(i + 1);
            return rok_step::next;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return rok_step::fail;
    }
}

bool check_lines(rok_pass& p) {
    p.section = rok_section::lines;
    next_line(p.in);
    for (int16_t i = 0;;) {
        skip_lines(p.in, 4);
        if (line_is(p.in, "FACE0")) {
            pass_print_count(p, "LINE  data ok :", i);
            line_count = static_cast<uint16_t>(i + 1);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return false;
    }
}

// True when the section closed with "END00". One that never closes is
// counted as 10241 faces; the load pass stops the program there.
bool check_faces(rok_pass& p) {
    p.section = rok_section::faces;
    bool closed = false;
    int16_t i = 0;
    int16_t corners = next_int(p.in);
    for (; i < ROK_MAX_ITEMS; ++i) {
        skip_lines(p.in, corners == 4 ? 6 : 5);
        corners = next_int(p.in);
        if (line_is(p.in, "END00")) {
            closed = true;
            break;
        }
    }
    pass_print_count(p, "FACE  data ok :", i + 1);
    face_count = static_cast<uint16_t>(i + 1);
    return closed;
}

void step_over_palette(rok_pass& p) {
    p.section = rok_section::palette;
    next_line(p.in);
    if (!line_is(p.in, "PALC0")) return;
    next_line(p.in);
    if (!line_is(p.in, "   13")) return;
    for (int k = 0; k < 13; ++k) {
        next_line(p.in);
        if (!line_is(p.in, "    0")) return;
        skip_lines(p.in, 6);
    }
}

// One model after its "ROKU4" line: rok_step::next when its face section
// closed, rok_step::stop when the header scan goes on.
rok_step check_one_model(rok_pass& p) {
    pass_print(p, "ROK Header Find\n");
    note_reach(p, rok_reach::header, p.in.number);
    skip_lines(p.in, 15);
    if (!line_is(p.in, "POINT")) return rok_step::stop;
    const rok_step points = check_points(p);
    if (points != rok_step::next) return points;
    if (!check_lines(p)) return rok_step::fail;
    const bool closed = check_faces(p);
    step_over_palette(p);
    return closed ? rok_step::next : rok_step::stop;
}

// Zero-filled, and a failure for a count of 0 as well.
template <typename T>
bool alloc_records(T** array, uint16_t count) {
    *array = count > 0 ? static_cast<T*>(std::calloc(count, sizeof(T))) : nullptr;
    return *array != nullptr;
}

// The message of the first allocation that failed, or null.
const char* allocate_store() {
    if (!alloc_records(&vertices, point_count)) return "メモリが足りません.p\n";
    if (!alloc_records(&lines, line_count)) return "メモリが足りません.l\n";
    if (!alloc_records(&faces, face_count)) return "メモリが足りません.f\n";
    if (!alloc_records(&face_corners, face_count)) return "メモリが足りません.f2\n";
    if (!alloc_records(&depth_keys, face_count)) return "メモリが足りません.k\n";
    if (!alloc_records(&draw_order, face_count)) return "メモリが足りません.k2\n";
    // The validity marks belong with the per-face arrays.
    if (!store_alloc_marks()) return "メモリが足りません.k2\n";
    return nullptr;
}

}  // namespace

rok_result rok_check(const uint8_t* data, size_t size, rok_print print, void* context) {
    rok_pass p = pass_start(data, size, print, context);
    pass_print(p, "\nData Check Start\n");
    if (!scan_models(p, check_one_model)) return pass_failed(p, too_many_message(p.section));
    p.section = rok_section::store;
    const char* message = allocate_store();
    if (message != nullptr) return pass_failed(p, message);
    return pass_ok(p);
}

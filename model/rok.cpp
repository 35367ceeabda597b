// The two passes over a ROK model file. The check pass finds the sections,
// counts their records and sizes the model store; the load pass reads the
// file again with the same stepping and fills the store. Both end the
// program on every failure. Reading stops after the first model whose face
// section closes: further models in the same file are not looked at.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/rok.h"
#include "model/store.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"
#include "raster/wrap.h"

char rok_line[ROK_LINE_SIZE];

// The file of the pass in progress.
static host_file* rok_file = nullptr;

// Records the load pass may write: the sizes the store was allocated with.
struct store_capacity {
    uint16_t points, lines, faces;
};
static store_capacity capacity = {0, 0, 0};

// Where the pass stands, for the reason in words the host prints when a
// pass ends the program: the file, the lines read so far, whether its end
// was met, and how far the check pass came towards a point section.
enum rok_stage { NO_HEADER, HEADER, POINT_LINE };
static struct {
    const char* file = "";
    uint32_t line = 0;
    bool ended = false;
    rok_stage furthest = NO_HEADER;
    uint32_t stop_line = 0;       // HEADER: the header's line; POINT_LINE: where the points stopped
    int16_t expected = 0;         // POINT_LINE: the point number due there
    bool stop_ended = false;      // POINT_LINE: the file had ended there
} place;

static int next_line() {
    const int got = read_line(rok_line, rok_file);
    if (got) ++place.line;
    else place.ended = true;
    return got;
}

static void set_reason(const std::string& text) {
    host_set_exit_reason((host_file_label(place.file) + text).c_str());
}

// Why no complete point section was found.
static void set_no_points_reason() {
    if (place.furthest == NO_HEADER) {
        set_reason(" is not a ROK model: no ROKU4 header line");
    } else if (place.furthest == HEADER) {
        set_reason(" is not a ROK model: the ROKU4 header at line " + std::to_string(place.stop_line) +
                   " is not followed by POINT 15 lines later");
    } else if (place.stop_ended) {
        set_reason(": the file ends inside the point section (line " + std::to_string(place.stop_line) + ")");
    } else {
        set_reason(": the point section stops at line " + std::to_string(place.stop_line) + ": point number " +
                   std::to_string(place.expected) + " expected");
    }
}

// The reasons are made in functions of their own, so that no string is
// alive when the program ends (a harness's exit hook jumps over its end).
static void set_open_reason() {
    if (*place.file == '\0') {
        host_set_exit_reason("the model file's name is empty");
        return;
    }
    const std::string reason = std::string("cannot open ") + host_file_label(place.file) + ": " + file_open_failure();
    host_set_exit_reason(reason.c_str());
}

static void set_too_many_reason(const char* section) {
    const std::string where = " section (line " + std::to_string(place.line) + ")";
    if (place.ended) {
        set_reason(std::string(": the file ends inside the ") + section + where);
    } else {
        set_reason(": more than " + std::to_string(ROK_MAX_ITEMS) + " " + section + "s: no end of the " + section +
                   where);
    }
}

static void note_stage(rok_stage stage, uint32_t line) {
    if (stage < place.furthest) return;
    place.furthest = stage;
    place.stop_line = line;
}

static void skip_lines(int n) {
    for (int k = 0; k < n; ++k) next_line();
}

static void open_model(int argc, char** argv) {
    // A pass that ended the program part-way left its file open; under a
    // harness that goes on to another run it is closed here (no-op if none).
    file_close(rok_file);
    rok_file = argc > 1 ? file_open_read(argv[1]) : nullptr;
    place.file = argc > 1 ? argv[1] : "";
    place.line = 0;
    place.ended = false;
    if (rok_file == nullptr) {
        std::printf("\tMOXELHX.exe [input.rok]\n");
        set_open_reason();
        host_exit(2);
    }
}

static void close_model() {
    file_close(rok_file);
    rok_file = nullptr;
}

// section names the records in words: "point", "line", "face".
[[noreturn]] static void too_many(const char* message, const char* section) {
    set_too_many_reason(section);
    std::printf(host_text(message), int{ROK_MAX_ITEMS});
    host_exit(255);
}

[[noreturn]] static void out_of_memory(const char* message) {
    if (point_count == 0) set_no_points_reason();
    else set_reason(": not enough memory for the model");
    std::printf("%s\n", host_text(message));
    host_exit(255);
}

// ---- check pass ----------------------------------------------------------

// True when the section closed with "LINE0"; false when a point number is
// out of sequence.
static bool check_points() {
    next_line();
    for (int16_t i = 0;;) {
        if (rok_int(rok_line) != i + 1) {
            note_stage(POINT_LINE, place.line);
            place.expected = static_cast<int16_t>(i + 1);
            place.stop_ended = place.ended;
            return false;
        }
        skip_lines(8);
        if (keyword_is(rok_line, "LINE0")) {
            std::printf("POINT data ok :%d\n", i);
            point_count = static_cast<uint16_t>(i + 1);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) too_many("点情報が多すぎます！！(max:%d)\n", "point");
    }
}

static void check_lines() {
    next_line();
    for (int16_t i = 0;;) {
        skip_lines(4);
        if (keyword_is(rok_line, "FACE0")) {
            std::printf("LINE  data ok :%d\n", i);
            line_count = static_cast<uint16_t>(i + 1);
            return;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) too_many("線情報が多すぎます！！(max:%d)\n", "line");
    }
}

// True when the section closed with "END00". One that never closes is
// counted as 10241 faces; the load pass stops the program there.
static bool check_faces() {
    next_line();
    bool closed = false;
    int16_t i = 0;
    for (; i < ROK_MAX_ITEMS; ++i) {
        const int16_t corners = rok_int(rok_line);
        skip_lines(corners == 4 ? 6 : 5);
        next_line();
        if (keyword_is(rok_line, "END00")) {
            closed = true;
            break;
        }
    }
    std::printf("FACE  data ok :%d\n", i + 1);
    face_count = static_cast<uint16_t>(i + 1);
    return closed;
}

static void step_over_palette() {
    next_line();
    if (!keyword_is(rok_line, "PALC0")) return;
    next_line();
    if (!keyword_is(rok_line, "   13")) return;
    for (int k = 0; k < 13; ++k) {
        next_line();
        if (!keyword_is(rok_line, "    0")) return;
        skip_lines(6);
    }
}

// One model after its "ROKU4" line; true when its face section closed.
static bool check_one_model() {
    std::printf("ROK Header Find\n");
    note_stage(HEADER, place.line);
    skip_lines(15);
    if (!keyword_is(rok_line, "POINT")) return false;
    if (!check_points()) return false;
    check_lines();
    const bool closed = check_faces();
    step_over_palette();
    return closed;
}

// Zero-filled, and a failure for a count of 0 as well.
static void* alloc_records(uint16_t count, size_t size, const char* message) {
    void* block = count > 0 ? std::calloc(count, size) : nullptr;
    if (block == nullptr) out_of_memory(message);
    return block;
}

static void allocate_store() {
    vertices = static_cast<vertex*>(alloc_records(point_count, sizeof(vertex), "メモリが足りません.p"));
    lines = static_cast<line_record*>(alloc_records(line_count, sizeof(line_record), "メモリが足りません.l"));
    faces = static_cast<face_record*>(alloc_records(face_count, sizeof(face_record), "メモリが足りません.f"));
    face_corners = static_cast<face_corner_refs*>(
        alloc_records(face_count, sizeof(face_corner_refs), "メモリが足りません.f2"));
    depth_keys = static_cast<int32_t*>(alloc_records(face_count, sizeof(int32_t), "メモリが足りません.k"));
    draw_order = static_cast<uint16_t*>(alloc_records(face_count, sizeof(uint16_t), "メモリが足りません.k2"));
    // The validity marks belong with the per-face arrays.
    if (!store_alloc_marks()) out_of_memory("メモリが足りません.k2");
}

void check_model(int argc, char** argv) {
    place.furthest = NO_HEADER;
    open_model(argc, argv);
    std::printf("\nData Check Start\n");
    while (next_line()) {
        if (keyword_is(rok_line, "ROKU4") && check_one_model()) break;
    }
    close_model();
    allocate_store();
}

// ---- load pass -----------------------------------------------------------

static uint16_t fitted_count(int16_t count, uint16_t limit) {
    const uint16_t n = static_cast<uint16_t>(count);
    return n < limit ? n : limit;
}

static int16_t index_of(const char* line) { return sub16(rok_int(line), 1); }

static bool load_points() {
    next_line();
    for (int16_t i = 0;;) {
        if (rok_int(rok_line) != i + 1) return false;
        skip_lines(5);
        const int32_t x = rok_coord(rok_line);
        next_line();
        const int32_t y = rok_coord(rok_line);
        next_line();
        const int32_t z = rok_coord(rok_line);
        if (static_cast<uint16_t>(i) < capacity.points) vertices[i] = {x, y, z};
        next_line();
        if (keyword_is(rok_line, "LINE0")) {
            std::printf(".");
            point_count = fitted_count(add16(i, 1), capacity.points);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) too_many("点情報が多すぎます！！(max:%d)\n", "point");
    }
}

static void load_lines() {
    next_line();
    for (int16_t i = 0;;) {
        line_record record;
        record.start = index_of(rok_line);
        next_line();
        record.end = index_of(rok_line);
        if (static_cast<uint16_t>(i) < capacity.lines) lines[i] = record;
        skip_lines(3);
        if (keyword_is(rok_line, "FACE0")) {
            std::printf(".");
            line_count = fitted_count(add16(i, 1), capacity.lines);
            return;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) too_many("線情報が多すぎます！！(max:%d)\n", "line");
    }
}

// The face record whose first line (the corner count) is the current line.
static face_record read_face() {
    face_record record;
    const int16_t corners = rok_int(rok_line);
    next_line();
    record.palette = rok_int(rok_line);
    skip_lines(2);
    record.line_index[0] = index_of(rok_line);
    next_line();
    record.line_index[1] = index_of(rok_line);
    next_line();
    record.line_index[2] = index_of(rok_line);
    record.line_index[3] = -1;
    if (corners == 4) {
        next_line();
        record.line_index[3] = index_of(rok_line);
    }
    return record;
}

static void load_faces() {
    next_line();
    int16_t i = 0;
    while (i < ROK_MAX_ITEMS) {
        const face_record record = read_face();
        if (static_cast<uint16_t>(i) < capacity.faces) faces[i] = record;
        next_line();
        if (keyword_is(rok_line, "END00")) break;
        ++i;
    }
    if (i == ROK_MAX_ITEMS) too_many("面情報が多すぎます！！(max:%d)\n", "face");
    face_count = fitted_count(add16(i, 1), capacity.faces);
    std::printf(".done\n");
}

// Up to 14 entries; the first line that is not an entry ends the palette.
static void load_palette() {
    next_line();
    if (!keyword_is(rok_line, "PALC0")) return;
    next_line();
    if (!keyword_is(rok_line, "   13")) return;
    for (int k = 0; k <= 13; ++k) {
        next_line();
        if (!keyword_is(rok_line, "    0")) return;
        int16_t c[6];
        for (int16_t& component : c) {
            next_line();
            component = rok_int(rok_line);
        }
        palette_darkness[k] = palette_darkness_of(c[0], c[1], c[2]);
        for (int n = 0; n < 6; ++n) palette_colour[k][n] = c[n];
        palette_entries = static_cast<uint16_t>(k + 1);
    }
}

// One model after its "ROKU4" line; true once its face section is read.
static bool load_one_model() {
    skip_lines(15);
    if (!keyword_is(rok_line, "POINT")) return false;
    std::printf(".");
    if (!load_points()) return false;
    load_lines();
    load_faces();
    load_palette();
    return true;
}

// Lines and faces whose indices point outside the store are left out of
// every frame; say so once, on the error stream.
static void mark_records() {
    if ((line_ok == nullptr || face_ok == nullptr) && !store_alloc_marks()) out_of_memory("メモリが足りません.k2");
    unsigned bad_lines = 0, bad_faces = 0;
    mark_valid_records(&bad_lines, &bad_faces);
    if (bad_lines != 0 || bad_faces != 0) {
        std::fprintf(stderr, "%s: %u line(s) and %u face(s) refer to missing points or lines; they are not drawn\n",
                     host_program_name(), bad_lines, bad_faces);
    }
}

void load_model(int argc, char** argv) {
    capacity = {vertices ? point_count : uint16_t{0}, lines ? line_count : uint16_t{0},
                faces ? face_count : uint16_t{0}};
    open_model(argc, argv);
    std::printf("Data Read");
    while (next_line()) {
        if (keyword_is(rok_line, "ROKU4") && load_one_model()) break;
    }
    close_model();
    mark_records();
}

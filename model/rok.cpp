// The two passes over a ROK model file held whole in memory. The check pass
// finds the sections, counts their records and sizes the model store; the
// load pass reads the file again with the same stepping and fills the store.
// Both return on every failure with the status and the message the program
// ends with. Reading stops after the first model whose face section closes:
// further models in the same file are not looked at.
//
// A file that ends with a carriage return and holds no 0 byte (every file a
// tool writes) is read in place: each line is a view of the file's bytes,
// cut at 131 like the line buffer. The line buffer then always holds exactly
// the last line delivered, since no read ever stops part-way through a line.
// Any other file goes through read_line byte for byte, into rok_line, whose
// leftovers from earlier lines show through where a read ends part-way.
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/rok.h"
#include "model/store.h"
#include "platform/files.h"
#include "base/wrap.h"

char rok_line[ROK_LINE_SIZE];

namespace {

// The pass in progress: where its lines come from, the current line, and
// where the pass has got to.
struct pass_state {
    const char* next;  // in-place reading: the first byte not read yet
    const char* end;
    host_file* file;   // byte-for-byte reading: the block as a file; else null
    const char* text;  // the current line and its length (at most 131)
    uint32_t size;
    const char* block;      // in-place reading: the 64-byte block of pass.next
    uint64_t returns;       // its carriage returns from pass.next on, one bit each
    const char* last_text;  // in-place reading: the file's last line
    uint32_t last_size;
    uint32_t number;  // lines delivered so far
    rok_section section;
    bool ended;         // a read found the end of the file
    rok_reach reached;  // check pass: how far towards a point section
    uint32_t stop_line;
    int16_t expected_point;
    bool stop_ended;
    rok_print print;
    void* context;
};
pass_state pass = {};

// The check pass has come this far, at this line.
void note_reach(rok_reach reach, uint32_t line) {
    if (reach < pass.reached) return;
    pass.reached = reach;
    pass.stop_line = line;
}

// Records the load pass may write: the sizes the store was allocated with.
struct store_capacity {
    uint16_t points, lines, faces;
};
store_capacity capacity = {0, 0, 0};

// Eight bytes at a time where eight are left: the high bit of each byte of
// the result is set exactly where the byte is a carriage return (0x0D
// becomes 0 under the exclusive or; adding 0x7F to the low seven bits sets
// the high bit of every byte that is not 0, with no carry between bytes).
static_assert(std::endian::native == std::endian::little, "the first byte in memory is the lowest");
constexpr uint64_t BYTE_ONES = 0x0101010101010101u;
constexpr uint64_t BYTE_LOWS = 0x7F7F7F7F7F7F7F7Fu;

constexpr uint64_t BYTE_HIGHS = ~BYTE_LOWS;

inline uint64_t word_at(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The high bit of each byte of the word that equals c.
inline uint64_t bytes_equal(uint64_t word, uint8_t c) {
    const uint64_t x = word ^ (BYTE_ONES * c);
    return ~(((x & BYTE_LOWS) + BYTE_LOWS) | x) & BYTE_HIGHS;
}

// Used where the processor has no 16-byte compares.
[[maybe_unused]] inline uint64_t returns_in(const char* p) { return bytes_equal(word_at(p), '\r'); }

// The high bit of each byte that is not an ASCII digit: the digits become 0
// to 9 under the exclusive or, and adding 0x76 to the low seven bits sets
// the high bit of every byte of 10 or more.
inline uint64_t non_digits(uint64_t word) {
    const uint64_t x = word ^ (BYTE_ONES * '0');
    return (((x & BYTE_LOWS) + BYTE_ONES * (0x80 - 10)) | x) & BYTE_HIGHS;
}

// The high bits of the first n bytes (n at most 7).
inline uint64_t first_bytes(int n) { return BYTE_HIGHS & ((uint64_t{1} << (8 * n)) - 1); }

// The value of the first n bytes of the word, ASCII digits whose bytes are
// marked in digits (high bits; any other byte among the n counts as 0), read
// as a decimal of n places, the first byte the most significant. n is at
// most 7: the bytes are moved to the top of the word, the places before
// them 0, and pairs, quads and the two halves are combined by
// multiplications.
inline uint32_t decimal_of(uint64_t word, uint64_t digits, int n) {
    uint64_t v = word & (BYTE_ONES * 0x0F) & ((digits >> 7) * 0xFF);
    v = (v << (56 - 8 * n)) << 8;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
        32;
    return static_cast<uint32_t>(v);
}

// The carriage returns among the 64 bytes at p, one bit each (bit k for
// p[k]): four 16-byte compares where the processor has them, else eight
// words whose marked high bits a multiplication gathers into one byte.
inline uint64_t returns_in_block(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    uint64_t found = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        found |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))} << (16 * k);
    }
    return found;
#else
    uint64_t found = 0;
    for (int k = 0; k < 8; ++k) found |= (((returns_in(p + 8 * k) >> 7) * 0x0102040810204080u) >> 56) << (8 * k);
    return found;
#endif
}

// The carriage returns of the block at p, which may be the file's last and
// shorter one.
uint64_t block_returns(const char* p) {
    if (pass.end - p >= 64) return returns_in_block(p);
    uint64_t found = 0;
    for (int k = 0; p + k < pass.end; ++k) found |= uint64_t{p[k] == '\r'} << k;
    return found;
}

// In-place reading: the carriage return that ends the line at pass.next,
// which must be short of the end (the file ends with one), taken off the
// block's marks. The marks are the carriage returns of the 64-byte block
// at pass.block from pass.next on; stepping from line to line clears one
// bit, so that where a line ends does not wait on reading the line before.
[[gnu::noinline]] void next_block() {
    do {
        pass.block += 64;
        pass.returns = block_returns(pass.block);
    } while (pass.returns == 0);
}

inline const char* take_line_end() {
    if (pass.returns == 0) next_block();
    const char* const cr = pass.block + __builtin_ctzll(pass.returns);
    pass.returns &= pass.returns - 1;
    return cr;
}

// In-place reading: steps over n lines without looking at them. The
// current line is left as it was unless the file runs out, when it becomes
// the file's last line (the last one delivered).
void pass_over_lines(int n) {
    int left = n;
    const char* next = pass.next;  // after the last carriage return stepped over
    for (; left > 0; --left) {
        // With no mark left in the file's last block, the file has run out;
        // otherwise its last carriage return lies in a later block.
        if (pass.returns == 0) {
            if (pass.end - pass.block <= 64) break;
            next_block();
        }
        next = pass.block + __builtin_ctzll(pass.returns) + 1;
        pass.returns &= pass.returns - 1;
    }
    pass.next = next;
    pass.number += static_cast<uint32_t>(n - left);
    if (pass.next == pass.end) {
        pass.text = pass.last_text;
        pass.size = pass.last_size;
    }
}

// In place: makes the line at pass.next the current one (cut at 131 bytes
// like the line buffer) and steps past its carriage return. Returns the
// line's whole length; the file holds one more line at least.
[[gnu::always_inline]] inline size_t take_line_in_place() {
    const char* const start = pass.next;
    const char* const cr = take_line_end();
    const size_t n = static_cast<size_t>(cr - start);
    pass.text = start;
    pass.size = n < ROK_LINE_SIZE - 1 ? static_cast<uint32_t>(n) : uint32_t{ROK_LINE_SIZE - 1};
    pass.next = cr + 1;
    return n;
}

inline int next_line() {
    if (pass.file == nullptr) {
        if (pass.next == pass.end) {
            pass.ended = true;
            return 0;
        }
        take_line_in_place();
    } else {
        const int got = read_line(rok_line, pass.file);
        pass.size = static_cast<uint32_t>(std::strlen(rok_line));
        if (got == 0) {
            pass.ended = true;
            return 0;
        }
    }
    ++pass.number;
    return 1;
}

void skip_lines(int n) {
    if (pass.file == nullptr && n > 1) {
        pass_over_lines(n - 1);
        next_line();
        return;
    }
    for (int k = 0; k < n; ++k) next_line();
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The keyword test on the current line; every keyword has 5 letters.
bool line_is(const char* keyword) {
    if (pass.size != 5) return false;
    for (int k = 0; k < 5; ++k) {
        if (upper_ascii(pass.text[k]) != upper_ascii(keyword[k])) return false;
    }
    return true;
}

int16_t line_int() { return rok_int(pass.text, pass.size); }

// Steps over n - 1 lines; the n-th is read next.
void skip_before(int n) {
    if (pass.file == nullptr && n > 2) {
        pass_over_lines(n - 1);
        return;
    }
    for (int k = 1; k < n; ++k) next_line();
}

// The next line, made the current one, read as an integer line. In place,
// the number is read straight from the file. A number running past the 131
// bytes the line keeps is read again from the kept bytes.
[[gnu::always_inline]] inline int16_t next_int() {
    if (pass.file != nullptr || pass.next == pass.end) {
        next_line();
        return line_int();
    }
    const char* const start = pass.next;
    const size_t n = take_line_in_place();
    ++pass.number;
    if (n < 8 && pass.end - start >= 8) {
        // The usual integer line, blanks and then digits, with its carriage
        // return among the eight bytes: read as one word.
        const uint64_t word = word_at(start);
        const uint64_t inside = first_bytes(static_cast<int>(n));
        const uint64_t digits = ~non_digits(word) & inside;
        const uint64_t blanks = bytes_equal(word, ' ') & inside;
        // Every byte a blank or a digit, and no blank after a digit.
        if ((digits | blanks) == inside && ((digits << 8) & blanks) == 0)
            return static_cast<int16_t>(static_cast<uint16_t>(decimal_of(word, digits, static_cast<int>(n))));
    }
    const char* p = start;
    while (*p == ' ' || (*p >= '\t' && *p <= '\f')) ++p;  // a carriage return ends the line
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t value = 0;
    for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (p - start > ROK_LINE_SIZE - 1) return line_int();
    return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - value : value));
}

int16_t next_index() { return sub16(next_int(), 1); }
// A line cut at 131 bytes goes on in the file.
int32_t line_coord() {
    return pass.size < ROK_LINE_SIZE - 1 ? rok_coord_ended(pass.text, pass.size) : rok_coord(pass.text, pass.size);
}

// The next line, made the current one, read as a coordinate. In place, a
// plain decimal (a minus or not, digits, and a point with more digits or
// none, 15 digits at most, nothing else on the line) is converted here from
// its digits; every other line is read as rok_coord reads it.
[[gnu::always_inline]] inline int32_t next_coord() {
    if (pass.file != nullptr || pass.next == pass.end) {
        next_line();
        return line_coord();
    }
    const char* const start = pass.next;
    const size_t n = take_line_in_place();
    const char* const cr = start + n;
    ++pass.number;
    const bool negative = *start == '-';
    const char* p = start + (negative ? 1 : 0);
    uint64_t digits = 0;
    const char* const whole = p;
    for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    int places = static_cast<int>(p - whole);
    int fraction = 0;
    if (*p == '.') {
        const char* const first = ++p;
        for (; static_cast<unsigned char>(*p - '0') <= 9; ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        fraction = static_cast<int>(p - first);
        places += fraction;
    }
    if (p == cr && places > 0 && places <= 15) return rok_scaled_coord(rok_decimal_value(digits, -fraction, negative));
    return line_coord();
}

void print(const char* text) {
    if (pass.print != nullptr) pass.print(pass.context, text);
}

void print_count(const char* label, int value) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%d\n", label, value);
    print(text);
}

rok_result result_of(int status, const char* message) {
    return {status,       message,        pass.section,        pass.number,    0, 0, pass.ended,
            pass.reached, pass.stop_line, pass.expected_point, pass.stop_ended};
}
rok_result ok() { return result_of(0, nullptr); }
rok_result failed(const char* message) { return result_of(255, message); }

const char* const TOO_MANY_POINTS = "点情報が多すぎます！！(max:10240)\n";
const char* const TOO_MANY_LINES = "線情報が多すぎます！！(max:10240)\n";
const char* const TOO_MANY_FACES = "面情報が多すぎます！！(max:10240)\n";

void begin_pass(const uint8_t* data, size_t size, rok_print printer, void* context) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const bool in_place = size > 0 && bytes[size - 1] == '\r' && std::memchr(bytes, 0, size) == nullptr;
    pass = {};
    pass.next = in_place ? bytes : nullptr;
    pass.end = in_place ? bytes + size : nullptr;
    pass.file = in_place ? nullptr : file_open_memory(data, size);
    pass.text = in_place ? "" : rok_line;
    pass.size = in_place ? 0 : static_cast<uint32_t>(std::strlen(rok_line));
    if (in_place) {
        const char* last = bytes + size - 1;
        const char* start = last;
        while (start != bytes && start[-1] != '\r') --start;
        const size_t n = static_cast<size_t>(last - start);
        pass.last_text = start;
        pass.last_size = n < ROK_LINE_SIZE - 1 ? static_cast<uint32_t>(n) : uint32_t{ROK_LINE_SIZE - 1};
    }
    if (in_place) {
        pass.block = bytes;
        pass.returns = block_returns(bytes);
    }
    pass.section = rok_section::header;
    pass.print = printer;
    pass.context = context;
}

void end_pass() {
    file_close(pass.file);
    pass.file = nullptr;
}

// ---- check pass ----------------------------------------------------------

enum class step { next, stop, fail };

// step::next when the section closed with "LINE0"; step::stop when a point
// number is out of sequence.
step check_points() {
    pass.section = rok_section::points;
    int16_t number = next_int();
    for (int16_t i = 0;;) {
        if (number != i + 1) {
            note_reach(rok_reach::point_line, pass.number);
            pass.expected_point = static_cast<int16_t>(i + 1);
            pass.stop_ended = pass.ended;
            return step::stop;
        }
        skip_before(8);
        number = next_int();
        if (line_is("LINE0")) {
            print_count("POINT data ok :", i);
            point_count = static_cast<uint16_t>(i + 1);
            return step::next;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return step::fail;
    }
}

bool check_lines() {
    pass.section = rok_section::lines;
    next_line();
    for (int16_t i = 0;;) {
        skip_lines(4);
        if (line_is("FACE0")) {
            print_count("LINE  data ok :", i);
            line_count = static_cast<uint16_t>(i + 1);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return false;
    }
}

// True when the section closed with "END00". One that never closes is
// counted as 10241 faces; the load pass stops the program there.
bool check_faces() {
    pass.section = rok_section::faces;
    bool closed = false;
    int16_t i = 0;
    for (int16_t corners = next_int(); i < ROK_MAX_ITEMS; ++i) {
        skip_lines(corners == 4 ? 6 : 5);
        corners = next_int();
        if (line_is("END00")) {
            closed = true;
            break;
        }
    }
    print_count("FACE  data ok :", i + 1);
    face_count = static_cast<uint16_t>(i + 1);
    return closed;
}

void step_over_palette() {
    pass.section = rok_section::palette;
    next_line();
    if (!line_is("PALC0")) return;
    next_line();
    if (!line_is("   13")) return;
    for (int k = 0; k < 13; ++k) {
        next_line();
        if (!line_is("    0")) return;
        skip_lines(6);
    }
}

// One model after its "ROKU4" line: step::next when its face section
// closed, step::stop when the header scan goes on.
step check_one_model() {
    print("ROK Header Find\n");
    note_reach(rok_reach::header, pass.number);
    skip_lines(15);
    if (!line_is("POINT")) return step::stop;
    const step points = check_points();
    if (points != step::next) return points;
    if (!check_lines()) return step::fail;
    const bool closed = check_faces();
    step_over_palette();
    return closed ? step::next : step::stop;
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

// ---- load pass -----------------------------------------------------------

uint16_t fitted_count(int16_t count, uint16_t limit) {
    const uint16_t n = static_cast<uint16_t>(count);
    return n < limit ? n : limit;
}

step load_points() {
    pass.section = rok_section::points;
    int16_t number = next_int();
    for (int16_t i = 0;;) {
        if (number != i + 1) return step::stop;
        skip_before(5);
        const int32_t x = next_coord();
        const int32_t y = next_coord();
        const int32_t z = next_coord();
        if (static_cast<uint16_t>(i) < capacity.points) vertices[i] = {x, y, z};
        number = next_int();
        if (line_is("LINE0")) {
            print(".");
            point_count = fitted_count(add16(i, 1), capacity.points);
            return step::next;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return step::fail;
    }
}

bool load_lines() {
    pass.section = rok_section::lines;
    int16_t first = next_int();
    for (int16_t i = 0;;) {
        line_record record;
        record.start = sub16(first, 1);
        record.end = next_index();
        if (static_cast<uint16_t>(i) < capacity.lines) lines[i] = record;
        skip_before(3);
        first = next_int();
        if (line_is("FACE0")) {
            print(".");
            line_count = fitted_count(add16(i, 1), capacity.lines);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return false;
    }
}

// The face record whose first line, the current line, gave corners.
face_record read_face(int16_t corners) {
    face_record record;
    record.palette = next_int();
    next_line();
    record.line_index[0] = next_index();
    record.line_index[1] = next_index();
    record.line_index[2] = next_index();
    record.line_index[3] = -1;
    if (corners == 4) record.line_index[3] = next_index();
    return record;
}

bool load_faces() {
    pass.section = rok_section::faces;
    int16_t corners = next_int();
    int16_t i = 0;
    while (i < ROK_MAX_ITEMS) {
        const face_record record = read_face(corners);
        if (static_cast<uint16_t>(i) < capacity.faces) faces[i] = record;
        corners = next_int();
        if (line_is("END00")) break;
        ++i;
    }
    if (i == ROK_MAX_ITEMS) return false;
    face_count = fitted_count(add16(i, 1), capacity.faces);
    print(".done\n");
    return true;
}

// Up to 14 entries; the first line that is not an entry ends the palette.
void load_palette() {
    pass.section = rok_section::palette;
    next_line();
    if (!line_is("PALC0")) return;
    next_line();
    if (!line_is("   13")) return;
    for (int k = 0; k <= 13; ++k) {
        next_line();
        if (!line_is("    0")) return;
        int16_t c[6];
        for (int16_t& component : c) component = next_int();
        palette_darkness[k] = palette_darkness_of(c[0], c[1], c[2]);
        for (int n = 0; n < 6; ++n) palette_colour[k][n] = c[n];
        palette_entries = static_cast<uint16_t>(k + 1);
    }
}

// One model after its "ROKU4" line: step::next once its face section is
// read, step::stop when the header scan goes on.
step load_one_model() {
    skip_lines(15);
    if (!line_is("POINT")) return step::stop;
    print(".");
    const step points = load_points();
    if (points != step::next) return points;
    if (!load_lines()) return step::fail;
    if (!load_faces()) return step::fail;
    load_palette();
    return step::next;
}

const char* too_many_message(rok_section section) {
    if (section == rok_section::points) return TOO_MANY_POINTS;
    if (section == rok_section::lines) return TOO_MANY_LINES;
    return TOO_MANY_FACES;
}

// The scan both passes make: header lines until one model's sections are
// read (one_model gives step::next) or the file ends. False after too many
// records in a section (pass.section names it); the pass is over either way.
bool scan_models(step (*one_model)()) {
    while (next_line()) {
        pass.section = rok_section::header;
        if (!line_is("ROKU4")) continue;
        const step s = one_model();
        if (s == step::fail) {
            end_pass();
            return false;
        }
        if (s == step::next) break;
    }
    end_pass();
    return true;
}

}  // namespace

const char* rok_section_name(rok_section section) {
    switch (section) {
        case rok_section::header: return "header";
        case rok_section::points: return "points";
        case rok_section::lines: return "lines";
        case rok_section::faces: return "faces";
        case rok_section::palette: return "palette";
        case rok_section::store: return "store";
    }
    return "header";
}

rok_result rok_check(const uint8_t* data, size_t size, rok_print printer, void* context) {
    begin_pass(data, size, printer, context);
    print("\nData Check Start\n");
    if (!scan_models(check_one_model)) return failed(too_many_message(pass.section));
    pass.section = rok_section::store;
    const char* message = allocate_store();
    return message != nullptr ? failed(message) : ok();
}

rok_result rok_load(const uint8_t* data, size_t size, rok_print printer, void* context) {
    capacity = {vertices ? point_count : uint16_t{0}, lines ? line_count : uint16_t{0},
                faces ? face_count : uint16_t{0}};
    begin_pass(data, size, printer, context);
    print("Data Read");
    if (!scan_models(load_one_model)) return failed(too_many_message(pass.section));
    // Lines and faces whose indices point outside the store are left out of
    // every frame; the caller says so.
    pass.section = rok_section::store;
    if ((line_ok == nullptr || face_ok == nullptr) && !store_alloc_marks()) return failed("メモリが足りません.k2\n");
    rok_result result = ok();
    mark_valid_records(&result.bad_lines, &result.bad_faces);
    return result;
}

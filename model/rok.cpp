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
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "model/rok.h"
#include "model/store.h"
#include "model/crew.h"
#include "host/cpus.h"
#include "files/model_file.h"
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
// The calling thread's; the threads reading pieces of the load pass have
// their own, handed to every step that reads a line.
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
uint64_t block_returns(pass_state& pass, const char* p) {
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
[[gnu::noinline]] void next_block(pass_state& pass) {
    do {
        pass.block += 64;
        pass.returns = block_returns(pass, pass.block);
    } while (pass.returns == 0);
}

inline const char* take_line_end(pass_state& pass) {
    if (pass.returns == 0) next_block(pass);
    const char* const cr = pass.block + __builtin_ctzll(pass.returns);
    pass.returns &= pass.returns - 1;
    return cr;
}

// In-place reading: steps over n lines without looking at them. The
// current line is left as it was unless the file runs out, when it becomes
// the file's last line (the last one delivered).
void pass_over_lines(pass_state& pass, int n) {
    int left = n;
    const char* next = pass.next;  // after the last carriage return stepped over
    // The block and its marks in registers while the lines are counted off.
    const char* block = pass.block;
    uint64_t returns = pass.returns;
    for (; left > 0; --left) {
        // With no mark left in the file's last block, the file has run out;
        // otherwise its last carriage return lies in a later block.
        if (returns == 0) {
            if (pass.end - block <= 64) break;
            next_block(pass);
            block = pass.block;
            returns = pass.returns;
        }
        next = block + __builtin_ctzll(returns) + 1;
        returns &= returns - 1;
    }
    pass.returns = returns;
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
[[gnu::always_inline]] inline size_t take_line_in_place(pass_state& pass) {
    const char* const start = pass.next;
    const char* const cr = take_line_end(pass);
    const size_t n = static_cast<size_t>(cr - start);
    pass.text = start;
    pass.size = n < ROK_LINE_SIZE - 1 ? static_cast<uint32_t>(n) : uint32_t{ROK_LINE_SIZE - 1};
    pass.next = cr + 1;
    return n;
}

inline int next_line(pass_state& pass) {
    if (pass.file == nullptr) {
        if (pass.next == pass.end) {
            pass.ended = true;
            return 0;
        }
        take_line_in_place(pass);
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

void skip_lines(pass_state& pass, int n) {
    if (pass.file == nullptr && n > 1) {
        pass_over_lines(pass, n - 1);
        next_line(pass);
        return;
    }
    for (int k = 0; k < n; ++k) next_line(pass);
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The keyword test on the current line; every keyword has 5 letters.
bool line_is(pass_state& pass, const char* keyword) {
    if (pass.size != 5) return false;
    for (int k = 0; k < 5; ++k) {
        if (upper_ascii(pass.text[k]) != upper_ascii(keyword[k])) return false;
    }
    return true;
}

int16_t line_int(pass_state& pass) { return rok_int(pass.text, pass.size); }

// Steps over n - 1 lines; the n-th is read next.
void skip_before(pass_state& pass, int n) {
    if (pass.file == nullptr && n > 2) {
        pass_over_lines(pass, n - 1);
        return;
    }
    for (int k = 1; k < n; ++k) next_line(pass);
}

// The next line, made the current one, read as an integer line. In place,
// the number is read straight from the file. A number running past the 131
// bytes the line keeps is read again from the kept bytes.
[[gnu::always_inline]] inline int16_t next_int(pass_state& pass) {
    if (pass.file != nullptr || pass.next == pass.end) {
        next_line(pass);
        return line_int(pass);
    }
    const char* const start = pass.next;
    const size_t n = take_line_in_place(pass);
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
    if (p - start > ROK_LINE_SIZE - 1) return line_int(pass);
    return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - value : value));
}

int16_t next_index(pass_state& pass) { return sub16(next_int(pass), 1); }
// A line cut at 131 bytes goes on in the file.
int32_t line_coord(pass_state& pass) {
    return pass.size < ROK_LINE_SIZE - 1 ? rok_coord_ended(pass.text, pass.size) : rok_coord(pass.text, pass.size);
}

// The next line, made the current one, read as a coordinate. In place, a
// plain decimal (a minus or not, digits, and a point with more digits or
// none, 15 digits at most, nothing else on the line) is converted here from
// its digits; every other line is read as rok_coord reads it.
[[gnu::always_inline]] inline int32_t next_coord(pass_state& pass) {
    if (pass.file != nullptr || pass.next == pass.end) {
        next_line(pass);
        return line_coord(pass);
    }
    const char* const start = pass.next;
    const size_t n = take_line_in_place(pass);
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
    return line_coord(pass);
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
        pass.returns = block_returns(pass, bytes);
    }
    pass.section = rok_section::header;
    pass.print = printer;
    pass.context = context;
}

void end_pass() {
    file_close(pass.file);
    pass.file = nullptr;
}

// ---- what the check pass notes for the load pass ------------------------

// Where the records of one section start: records 0, stride, 2 stride and
// so on, and last the line that closes the section.
struct section_marks {
    std::vector<const char*> starts;
    uint16_t records;
    // Records seen so far, for the helper that makes the store's pages
    // resident meanwhile (see room_fill).
    std::atomic<uint32_t> reached;
};

// What the check pass saw of a big file read in place, for the load pass to
// read the records in pieces on several threads (see load_in_pieces).
struct check_notes {
    bool taking;  // this pass notes the record starts
    int threads;
    uint16_t stride;
    unsigned point_sections;  // models whose header was followed by "POINT"
    bool closed;              // the last of them closed its face section before the file ended
    section_marks points, lines, faces;
    uint32_t end_number;  // lines read before its "END00" line
    // Set once the check pass went through: the file and the store it sized.
    bool valid;
    const uint8_t* data;
    size_t size;
    vertex* store_vertices;
    line_record* store_lines;
    face_record* store_faces;
};
check_notes notes = {};

// A section begins: its first record starts at the current line.
void begin_marks(section_marks& marks, int& left) {
    marks.starts.clear();
    marks.records = 0;
    marks.reached.store(0, std::memory_order_relaxed);
    left = notes.stride;
    if (notes.taking) marks.starts.push_back(pass.text);
}

// The current line starts a record of the section: every stride-th is noted.
inline void note_record(section_marks& marks, int& left) {
    if (notes.taking && --left == 0) {
        left = notes.stride;
        marks.starts.push_back(pass.text);
        marks.reached.store(static_cast<uint32_t>(marks.starts.size()) * notes.stride, std::memory_order_release);
    }
}

// The current line closes the section after this many records.
void close_marks(section_marks& marks, int records) {
    if (!notes.taking) return;
    marks.starts.push_back(pass.text);
    marks.records = static_cast<uint16_t>(records);
    marks.reached.store(static_cast<uint32_t>(records), std::memory_order_release);
}

// ---- check pass ----------------------------------------------------------

enum class step { next, stop, fail };

// step::next when the section closed with "LINE0"; step::stop when a point
// number is out of sequence.
step check_points() {
    pass.section = rok_section::points;
    ++notes.point_sections;
    notes.closed = false;
    int16_t number = next_int(pass);
    int left;
    begin_marks(notes.points, left);
    for (int16_t i = 0;;) {
        if (number != i + 1) {
            note_reach(rok_reach::point_line, pass.number);
            pass.expected_point = static_cast<int16_t>(i + 1);
            pass.stop_ended = pass.ended;
            return step::stop;
        }
        skip_before(pass, 8);
        number = next_int(pass);
        if (line_is(pass, "LINE0")) {
            close_marks(notes.points, i + 1);
            print_count("POINT data ok :", i);
            point_count = static_cast<uint16_t>(i + 1);
            return step::next;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return step::fail;
        note_record(notes.points, left);
    }
}

bool check_lines() {
    pass.section = rok_section::lines;
    next_line(pass);
    int left;
    begin_marks(notes.lines, left);
    for (int16_t i = 0;;) {
        skip_lines(pass, 4);
        if (line_is(pass, "FACE0")) {
            close_marks(notes.lines, i + 1);
            print_count("LINE  data ok :", i);
            line_count = static_cast<uint16_t>(i + 1);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return false;
        note_record(notes.lines, left);
    }
}

// True when the section closed with "END00". One that never closes is
// counted as 10241 faces; the load pass stops the program there.
bool check_faces() {
    pass.section = rok_section::faces;
    bool closed = false;
    int16_t i = 0;
    int16_t corners = next_int(pass);
    int left;
    begin_marks(notes.faces, left);
    // The last section: the helpers of the load pass get ready.
    if (notes.taking) crew_ready();
    for (; i < ROK_MAX_ITEMS; ++i) {
        if (i != 0) note_record(notes.faces, left);
        skip_lines(pass, corners == 4 ? 6 : 5);
        corners = next_int(pass);
        if (line_is(pass, "END00")) {
            closed = true;
            // A file that ended before is read differently by the load
            // pass from here (the last line stands in for the missing ones).
            notes.closed = !pass.ended;
            notes.end_number = pass.number - 1;
            close_marks(notes.faces, i + 1);
            break;
        }
    }
    print_count("FACE  data ok :", i + 1);
    face_count = static_cast<uint16_t>(i + 1);
    return closed;
}

void step_over_palette() {
    pass.section = rok_section::palette;
    next_line(pass);
    if (!line_is(pass, "PALC0")) return;
    next_line(pass);
    if (!line_is(pass, "   13")) return;
    for (int k = 0; k < 13; ++k) {
        next_line(pass);
        if (!line_is(pass, "    0")) return;
        skip_lines(pass, 6);
    }
}

// One model after its "ROKU4" line: step::next when its face section
// closed, step::stop when the header scan goes on.
step check_one_model() {
    print("ROK Header Find\n");
    note_reach(rok_reach::header, pass.number);
    skip_lines(pass, 15);
    if (!line_is(pass, "POINT")) return step::stop;
    const step points = check_points();
    if (points != step::next) return points;
    if (!check_lines()) return step::fail;
    const bool closed = check_faces();
    step_over_palette();
    return closed ? step::next : step::stop;
}

// ---- the store's pages made resident while the check pass reads -------------
//
// A big file's store is placed in the store's room (store_make_room), and
// one helper of the crew, idle until the load pass, makes the pages of the
// arrays the load's pieces fill resident as far as the records the check
// pass has seen so far reach, a little ahead of it, so that neither the
// pass's calling thread nor the pieces take those page faults (the pieces
// make the arrays of face preparation resident themselves). Each array follows the section its
// records come from; the helper stops once the pass is through, after the
// pages of the final counts.
struct room_fill {
    store_room_part parts[STORE_ROOM_ARRAYS];  // the room as it was before the helpers started
    size_t done[STORE_ROOM_ARRAYS];            // bytes of each made resident
    std::atomic<bool> checking;
    // The one helper that fills takes the job, unless the pass ended before
    // any came; the pass waits for one that took it. The job is opened
    // (taken false) only once everything above is set for it. filling
    // counts the helpers inside fill_room, a late one of an earlier crew
    // included.
    std::atomic<bool> taken{true};
    std::atomic<int> filling;
    bool ready;  // the room was there for this pass
};
room_fill fill = {};
constexpr uint32_t FILL_AHEAD = 512;  // records beyond those seen
// The section each array follows; null for the arrays the load's pieces
// make resident themselves while the line pieces are read (later_arrays).
const section_marks* const FILL_SECTION[STORE_ROOM_ARRAYS] = {&notes.points, &notes.lines, &notes.faces, nullptr,
                                                              nullptr,       nullptr,      &notes.lines, &notes.faces};

// Array k made resident as far as `records` records reach.
bool fill_to(int k, uint32_t records) {
    const store_room_part& part = fill.parts[k];
    size_t want = part.record_bytes * records;
    want = (want + 4095) / 4096 * 4096;
    if (want > part.size) want = part.size;
    if (want <= fill.done[k]) return false;
    host_prefault(part.start + fill.done[k], want - fill.done[k]);
    fill.done[k] = want;
    return true;
}

void fill_room(void*) {
    fill.filling.fetch_add(1, std::memory_order_seq_cst);
    if (fill.taken.exchange(true, std::memory_order_seq_cst)) {
        fill.filling.fetch_sub(1, std::memory_order_release);
        return;
    }
    for (;;) {
        const bool last = !fill.checking.load(std::memory_order_acquire);
        bool moved = false;
        for (int k = 0; k < STORE_ROOM_ARRAYS; ++k) {
            if (FILL_SECTION[k] == nullptr) continue;
            const uint32_t seen = FILL_SECTION[k]->reached.load(std::memory_order_acquire);
            // While the section is read, a little ahead of it; then its count.
            moved |= fill_to(k, last || seen == 0 ? seen : seen + FILL_AHEAD);
        }
        if (last) break;
        if (!moved) std::this_thread::yield();
    }
    fill.filling.fetch_sub(1, std::memory_order_release);
}

// Before the helpers start: the room, and what the helper fills it from.
void begin_room_fill() {
    // The last pass's job is closed (taken), and its helper gone.
    while (fill.filling.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    fill.ready = store_make_room();
    fill.checking.store(fill.ready, std::memory_order_relaxed);
    for (section_marks* marks : {&notes.points, &notes.lines, &notes.faces})
        marks->reached.store(0, std::memory_order_relaxed);
    for (int k = 0; k < STORE_ROOM_ARRAYS; ++k) {
        fill.parts[k] = store_room_part_of(k, static_cast<uint16_t>(ROK_MAX_ITEMS + 1));
        fill.done[k] = 0;
    }
    crew_idle(fill.ready ? fill_room : nullptr, nullptr);
    if (fill.ready) fill.taken.store(false, std::memory_order_seq_cst);
}

// The pass is through: the helper's last pages, if one took the job. The
// room is then the caller's alone again.
void end_room_fill() {
    if (!fill.ready) return;
    fill.checking.store(false, std::memory_order_release);
    if (!fill.taken.exchange(true, std::memory_order_seq_cst)) return;
    while (fill.filling.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

// Zero-filled, and a failure for a count of 0 as well.
template <typename T>
bool alloc_records(T** array, uint16_t count) {
    *array = count > 0 ? static_cast<T*>(std::calloc(count, sizeof(T))) : nullptr;
    return *array != nullptr;
}

// The message of the first allocation that failed, or null.
const char* allocate_store() {
    if (store_place_in_room()) return nullptr;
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
    int16_t number = next_int(pass);
    for (int16_t i = 0;;) {
        if (number != i + 1) return step::stop;
        skip_before(pass, 5);
        const int32_t x = next_coord(pass);
        const int32_t y = next_coord(pass);
        const int32_t z = next_coord(pass);
        if (static_cast<uint16_t>(i) < capacity.points) vertices[i] = {x, y, z};
        number = next_int(pass);
        if (line_is(pass, "LINE0")) {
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
    int16_t first = next_int(pass);
    for (int16_t i = 0;;) {
        line_record record;
        record.start = sub16(first, 1);
        record.end = next_index(pass);
        if (static_cast<uint16_t>(i) < capacity.lines) lines[i] = record;
        skip_before(pass, 3);
        first = next_int(pass);
        if (line_is(pass, "FACE0")) {
            print(".");
            line_count = fitted_count(add16(i, 1), capacity.lines);
            return true;
        }
        ++i;
        if (i == ROK_MAX_ITEMS) return false;
    }
}

// The face record whose first line, the current line, gave corners.
face_record read_face(pass_state& pass, int16_t corners) {
    face_record record;
    record.palette = next_int(pass);
    next_line(pass);
    record.line_index[0] = next_index(pass);
    record.line_index[1] = next_index(pass);
    record.line_index[2] = next_index(pass);
    record.line_index[3] = -1;
    if (corners == 4) record.line_index[3] = next_index(pass);
    return record;
}

bool load_faces() {
    pass.section = rok_section::faces;
    int16_t corners = next_int(pass);
    int16_t i = 0;
    while (i < ROK_MAX_ITEMS) {
        const face_record record = read_face(pass, corners);
        if (static_cast<uint16_t>(i) < capacity.faces) faces[i] = record;
        corners = next_int(pass);
        if (line_is(pass, "END00")) break;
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
    next_line(pass);
    if (!line_is(pass, "PALC0")) return;
    next_line(pass);
    if (!line_is(pass, "   13")) return;
    for (int k = 0; k <= 13; ++k) {
        next_line(pass);
        if (!line_is(pass, "    0")) return;
        int16_t c[6];
        for (int16_t& component : c) component = next_int(pass);
        palette_darkness[k] = palette_darkness_of(c[0], c[1], c[2]);
        for (int n = 0; n < 6; ++n) palette_colour[k][n] = c[n];
        palette_entries = static_cast<uint16_t>(k + 1);
    }
}

// One model after its "ROKU4" line: step::next once its face section is
// read, step::stop when the header scan goes on.
step load_one_model() {
    skip_lines(pass, 15);
    if (!line_is(pass, "POINT")) return step::stop;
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
    while (next_line(pass)) {
        pass.section = rok_section::header;
        if (!line_is(pass, "ROKU4")) continue;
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

// What the load pass does once the model is read: lines and faces whose
// indices point outside the store are left out of every frame; the caller
// says so.
rok_result finish_load() {
    pass.section = rok_section::store;
    if ((line_ok == nullptr || face_ok == nullptr) && !store_alloc_marks()) return failed("メモリが足りません.k2\n");
    rok_result result = ok();
    mark_valid_records(&result.bad_lines, &result.bad_faces);
    return result;
}

// ---- the load pass in pieces ----------------------------------------------
//
// A big file the check pass read in place, with one model whose sections
// all closed, is loaded by several threads: the check pass noted where every
// stride-th record of each section starts, and each piece of stride records
// is read by whichever thread takes it next, with a pass of its own, into
// its own range of the store. The calling thread meanwhile reads the header
// lines up to the model and the palette after it, and then takes pieces as
// well. Every piece reads its records with the steps of the serial pass and
// checks that it came out where the next piece starts, and that the section
// goes on or closes where the serial pass would find it so: then the store
// holds what the serial pass gives. What the calling thread prints is held
// until then and printed in the same order; if anything came out otherwise
// (the bytes changed after the check pass), the store is put back and the
// serial pass runs instead.

rok_split split_setting = {0, 64 * 1024, 64};
unsigned last_load_threads = 0;

int split_threads() {
    int n = split_setting.threads;
    if (n <= 0) {
        const char* text = std::getenv("MOXEL_THREADS");
        n = text != nullptr ? std::atoi(text) : 0;
        if (n <= 0) n = std::min(host_cpu_count(), 4);
    }
    return std::min(n, 8);
}

struct piece_plan {
    const char* end;  // the file's end and last line, as begin_pass found them
    const char* last_text;
    uint32_t last_size;
    // The pieces in the order they are taken: the line records first (the
    // face records' marks wait for all of them), the store's later arrays
    // made resident, then the points and the faces.
    unsigned line_pieces, prefault_pieces, point_pieces, face_pieces, total;
    std::atomic<unsigned> next;        // the next piece to take
    std::atomic<unsigned> lines_left;  // line pieces not done yet
    std::atomic<bool> unusual;         // a piece came out otherwise than noted
    std::atomic<unsigned> bad_lines, bad_faces;
};

// This thread's pass, reading in place from a line start of the file.
void start_piece(pass_state& pass, const piece_plan& plan, const char* at) {
    pass = {};
    pass.end = plan.end;
    pass.last_text = plan.last_text;
    pass.last_size = plan.last_size;
    pass.text = "";
    pass.next = at;
    pass.block = at;
    pass.returns = block_returns(pass, at);
}

// The records of piece k of a section: from, to, and where the next starts.
struct piece_range {
    int from, to;
    const char* next;
    bool last;
};
piece_range range_of(const section_marks& marks, unsigned k) {
    const int from = static_cast<int>(k) * notes.stride;
    const int to = std::min(from + notes.stride, static_cast<int>(marks.records));
    return {from, to, marks.starts[k + 1], to == marks.records};
}

// Each piece ends where the next one starts; the last one on the line
// that closes its section.
bool piece_ended(pass_state& pass, const piece_range& r, const char* keyword) {
    if (pass.ended || pass.next != r.next) return false;
    if (!r.last || keyword == nullptr) return true;
    next_int(pass);
    return !pass.ended && line_is(pass, keyword);
}

bool load_point_piece(pass_state& pass, const piece_plan& plan, unsigned k) {
    const piece_range r = range_of(notes.points, k);
    start_piece(pass, plan, notes.points.starts[k]);
    for (int i = r.from; i < r.to; ++i) {
        // A number in sequence is never the closing "LINE0".
        if (next_int(pass) != i + 1) return false;
        skip_before(pass, 5);
        const int32_t x = next_coord(pass);
        const int32_t y = next_coord(pass);
        const int32_t z = next_coord(pass);
        if (i < capacity.points) vertices[i] = {x, y, z};
    }
    return piece_ended(pass, r, "LINE0");
}

bool read_line_piece(pass_state& pass, const piece_plan& plan, const piece_range& r, unsigned k) {
    start_piece(pass, plan, notes.lines.starts[k]);
    for (int i = r.from; i < r.to; ++i) {
        line_record record;
        record.start = sub16(next_int(pass), 1);
        if (i != 0 && line_is(pass, "FACE0")) return false;
        record.end = next_index(pass);
        if (i < capacity.lines) lines[i] = record;
        skip_before(pass, 3);
    }
    return piece_ended(pass, r, "FACE0");
}

bool load_line_piece(pass_state& pass, piece_plan& plan, unsigned k) {
    const piece_range r = range_of(notes.lines, k);
    const bool ok = read_line_piece(pass, plan, r, k);
    if (ok) {
        const unsigned bad = mark_line_records(static_cast<uint16_t>(r.from), static_cast<uint16_t>(r.to));
        plan.bad_lines.fetch_add(bad, std::memory_order_relaxed);
    }
    plan.lines_left.fetch_sub(1, std::memory_order_release);
    return ok;
}

// The closing "END00" is read by the calling thread.
bool load_face_piece(pass_state& pass, piece_plan& plan, unsigned k) {
    const piece_range r = range_of(notes.faces, k);
    start_piece(pass, plan, notes.faces.starts[k]);
    for (int i = r.from; i < r.to; ++i) {
        const int16_t corners = next_int(pass);
        if (i != 0 && line_is(pass, "END00")) return false;
        const face_record record = read_face(pass, corners);
        if (i < capacity.faces) faces[i] = record;
    }
    if (!piece_ended(pass, r, nullptr)) return false;
    // Every line piece was taken before this one.
    while (plan.lines_left.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    const unsigned bad = mark_and_prepare_face_records(static_cast<uint16_t>(r.from), static_cast<uint16_t>(r.to));
    plan.bad_faces.fetch_add(bad, std::memory_order_relaxed);
    return true;
}

// The arrays the face pieces and the first frame write, made resident in
// pieces of 64 KiB while the threads are there.
constexpr size_t PREFAULT_PIECE = 64 * 1024;
struct later_array {
    void* start;
    size_t size;
};
later_array later_arrays[3];
unsigned prefault_pieces_of(const later_array& a) {
    return static_cast<unsigned>((a.size + PREFAULT_PIECE - 1) / PREFAULT_PIECE);
}
void prefault_piece(unsigned k) {
    for (const later_array& a : later_arrays) {
        const unsigned n = prefault_pieces_of(a);
        if (k < n) {
            const size_t from = k * PREFAULT_PIECE;
            host_prefault(static_cast<char*>(a.start) + from, std::min(PREFAULT_PIECE, a.size - from));
            return;
        }
        k -= n;
    }
}

// The pages the face pieces write are made resident while the line pieces
// they wait for are read.
bool load_piece(pass_state& pass, piece_plan& plan, unsigned k) {
    if (k < plan.line_pieces) return load_line_piece(pass, plan, k);
    k -= plan.line_pieces;
    if (k < plan.prefault_pieces) {
        prefault_piece(k);
        return true;
    }
    k -= plan.prefault_pieces;
    if (k < plan.point_pieces) return load_point_piece(pass, plan, k);
    k -= plan.point_pieces;
    return load_face_piece(pass, plan, k);
}

void take_pieces(void* context) {
    auto* plan = static_cast<piece_plan*>(context);
    pass_state piece = {};
    for (;;) {
        const unsigned k = plan->next.fetch_add(1, std::memory_order_relaxed);
        if (k >= plan->total) return;
        // After a piece came out otherwise, the line pieces are still
        // counted off (a face piece may be waiting for them); the rest is
        // passed over.
        if (plan->unusual.load(std::memory_order_relaxed) && k >= plan->line_pieces) continue;
        if (!load_piece(piece, *plan, k)) plan->unusual.store(true, std::memory_order_relaxed);
    }
}

// The calling thread's part of the model the check pass noted: its point,
// line and face records are read in pieces (and the counts are already
// set); this steps to the closing "END00" and reads the palette, with what
// the serial pass prints on the way. step::fail when the model is not
// where the check pass found it.
bool split_reached = false;
step load_noted_model() {
    skip_lines(pass, 15);
    if (!line_is(pass, "POINT")) return step::stop;
    print(".");
    if (pass.file != nullptr || pass.next != notes.points.starts[0]) return step::fail;
    split_reached = true;
    print(".");
    print(".");
    pass.section = rok_section::faces;
    const char* const end_line = notes.faces.starts.back();
    pass.next = end_line;
    pass.block = end_line;
    pass.returns = block_returns(pass, end_line);
    pass.number = notes.end_number;
    next_int(pass);
    if (!line_is(pass, "END00")) return step::fail;
    print(".done\n");
    load_palette();
    return step::next;
}

// The texts printed while the outcome is not yet certain (all of them
// constant texts), printed later in the same order.
struct held_prints {
    const char* texts[8];
    int count;
    bool overflow;
};
void hold_print(void* context, const char* text) {
    auto* held = static_cast<held_prints*>(context);
    if (held->count < 8)
        held->texts[held->count++] = text;
    else
        held->overflow = true;
}

// What the load pass may change besides the records, for putting back.
struct store_counts {
    uint16_t points, lines, faces, palette_entries;
    int16_t darkness[32];
    int16_t colour[32][6];
};
store_counts saved_counts() {
    store_counts c;
    c.points = point_count;
    c.lines = line_count;
    c.faces = face_count;
    c.palette_entries = palette_entries;
    std::memcpy(c.darkness, palette_darkness, sizeof c.darkness);
    std::memcpy(c.colour, palette_colour, sizeof c.colour);
    return c;
}
void put_back(const store_counts& c) {
    point_count = c.points;
    line_count = c.lines;
    face_count = c.faces;
    palette_entries = c.palette_entries;
    std::memcpy(palette_darkness, c.darkness, sizeof c.darkness);
    std::memcpy(palette_colour, c.colour, sizeof c.colour);
    // The records as the check pass left them.
    std::memset(static_cast<void*>(vertices), 0, capacity.points * sizeof(vertex));
    std::memset(static_cast<void*>(lines), 0, capacity.lines * sizeof(line_record));
    std::memset(static_cast<void*>(faces), 0, capacity.faces * sizeof(face_record));
    std::memset(static_cast<void*>(face_corners), 0, capacity.faces * sizeof(face_corner_refs));
    std::memset(draw_order, 0, capacity.faces * sizeof(uint16_t));
    std::memset(line_ok, 0, capacity.lines);
    std::memset(face_ok, 0, capacity.faces);
}

// The check pass noted this file and sized the store now in place.
bool noted(const uint8_t* data, size_t size) {
    return notes.valid && notes.data == data && notes.size == size && vertices == notes.store_vertices &&
           lines == notes.store_lines && faces == notes.store_faces && capacity.points == notes.points.records &&
           capacity.lines == notes.lines.records && capacity.faces == notes.faces.records && line_ok != nullptr &&
           face_ok != nullptr;
}

unsigned pieces_of(const section_marks& marks) { return static_cast<unsigned>(marks.starts.size() - 1); }

// The load pass in pieces; false when it must run serially instead (the
// store is then as it was).
bool load_in_pieces(const uint8_t* data, size_t size, rok_print printer, void* context, rok_result* out) {
    const store_counts before = saved_counts();
    held_prints held{};
    begin_pass(data, size, hold_print, &held);
    split_reached = false;
    print("Data Read");
    const bool through = scan_models(load_noted_model);
    if (!through || !split_reached || held.overflow) {
        put_back(before);
        return false;
    }
    // The counts the serial pass comes to, set before the marks read them.
    point_count = capacity.points;
    line_count = capacity.lines;
    face_count = capacity.faces;

    piece_plan plan;
    plan.end = pass.end;
    plan.last_text = pass.last_text;
    plan.last_size = pass.last_size;
    plan.line_pieces = pieces_of(notes.lines);
    plan.point_pieces = pieces_of(notes.points);
    plan.face_pieces = pieces_of(notes.faces);
    later_arrays[0] = {face_corners, capacity.faces * sizeof(face_corner_refs)};
    later_arrays[1] = {draw_order, capacity.faces * sizeof(uint16_t)};
    later_arrays[2] = {depth_keys, capacity.faces * sizeof(int32_t)};
    unsigned prefaults = 0;
    for (const later_array& a : later_arrays) prefaults += a.start != nullptr ? prefault_pieces_of(a) : 0;
    plan.prefault_pieces = prefaults;
    plan.total = plan.line_pieces + plan.point_pieces + plan.face_pieces + prefaults;
    plan.next.store(0, std::memory_order_relaxed);
    plan.lines_left.store(plan.line_pieces, std::memory_order_relaxed);
    plan.unusual.store(false, std::memory_order_relaxed);
    plan.bad_lines.store(0, std::memory_order_relaxed);
    plan.bad_faces.store(0, std::memory_order_relaxed);
    crew_run(take_pieces, &plan, notes.threads - 1);

    if (plan.unusual.load(std::memory_order_relaxed)) {
        put_back(before);
        return false;
    }
    for (int k = 0; k < held.count; ++k) {
        if (printer != nullptr) printer(context, held.texts[k]);
    }
    pass.section = rok_section::store;
    *out = ok();
    out->bad_lines = plan.bad_lines.load(std::memory_order_relaxed);
    out->bad_faces = plan.bad_faces.load(std::memory_order_relaxed);
    last_load_threads = static_cast<unsigned>(notes.threads);
    set_faces_prepared(true);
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

void rok_set_split(const rok_split& split) { split_setting = split; }
rok_split rok_get_split() { return split_setting; }
unsigned rok_last_load_threads() { return last_load_threads; }

rok_result rok_check(const uint8_t* data, size_t size, rok_print printer, void* context) {
    begin_pass(data, size, printer, context);
    notes.valid = false;
    notes.threads = split_threads();
    notes.stride = split_setting.stride > 0 ? split_setting.stride : uint16_t{64};
    notes.taking = pass.file == nullptr && size >= split_setting.min_size && notes.threads > 1;
    // The helpers start now, while this pass runs.
    if (notes.taking) {
        begin_room_fill();
        notes.threads = crew_alert(notes.threads - 1) + 1;
    }
    notes.taking = notes.taking && notes.threads > 1;
    notes.point_sections = 0;
    notes.closed = false;
    print("\nData Check Start\n");
    const bool through = scan_models(check_one_model);
    end_room_fill();
    if (!through) {
        if (notes.taking) crew_dismiss();
        return failed(too_many_message(pass.section));
    }
    pass.section = rok_section::store;
    const char* message = allocate_store();
    notes.valid = message == nullptr && notes.taking && notes.point_sections == 1 && notes.closed;
    if (notes.taking && !notes.valid) crew_dismiss();
    if (message != nullptr) return failed(message);
    notes.data = data;
    notes.size = size;
    notes.store_vertices = vertices;
    notes.store_lines = lines;
    notes.store_faces = faces;
    return ok();
}

rok_result rok_load(const uint8_t* data, size_t size, rok_print printer, void* context) {
    capacity = {vertices ? point_count : uint16_t{0}, lines ? line_count : uint16_t{0},
                faces ? face_count : uint16_t{0}};
    // The notes are for one load pass after the check pass.
    const bool in_pieces = noted(data, size);
    notes.valid = false;
    set_faces_prepared(false);
    rok_result result;
    if (in_pieces && load_in_pieces(data, size, printer, context, &result)) return result;
    crew_dismiss();
    last_load_threads = 1;
    begin_pass(data, size, printer, context);
    print("Data Read");
    if (!scan_models(load_one_model)) return failed(too_many_message(pass.section));
    return finish_load();
}

// Reading ROK model files: the line reader, the keyword test, the number
// conversions, and the two passes over the file (the check pass sizes the
// store, the load pass fills it).
//
// The passes work on the whole file in memory and return: rok_check and
// rok_load give back a status and the message to print, and print their
// progress through a callback as they go. check_model and load_model are the
// viewer's entry to them: they read the named file once for both passes,
// print on standard output and end the program on every failure, with the
// message and status a user of the original viewer would see.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

struct host_file;

constexpr int ROK_LINE_SIZE = 132;  // 131 bytes of text and the terminating 0
extern char rok_line[ROK_LINE_SIZE];

int read_line(char* buffer, host_file* file);
bool keyword_is(const char* line, const char* keyword);
// Both read at most size bytes, and stop at a 0 byte as well.
inline int16_t rok_int(const char* line, size_t size = SIZE_MAX);  // atol, low 16 bits
int32_t rok_coord(const char* line, size_t size = SIZE_MAX);       // atof x 512, truncated, clamped, NaN -> 0
// rok_coord of a line whose next byte (line[size]) is a carriage return or a
// 0 byte, as the current line of a pass is unless it was cut.
int32_t rok_coord_ended(const char* line, size_t size);
int16_t palette_darkness_of(int16_t c0, int16_t c1, int16_t c2);
// What strtod gives for the text, without its end pointer: a direct
// conversion for plain decimals of up to 15 significant digits and a power
// of ten up to 22 (both exact in a double, so one multiplication or division
// rounds correctly), strtod itself for everything else. `size` bounds the
// text; it may also end earlier with a 0 byte.
double rok_strtod(const char* text, size_t size);

// Where a pass stopped, for messages that want to say so.
enum class rok_section : uint8_t { header, points, lines, faces, palette, store };
const char* rok_section_name(rok_section section);  // "header", "points", ...

// How far the check pass came towards a point section, for saying why a
// file holds no model.
enum class rok_reach : uint8_t { nothing, header, point_line };

struct rok_result {
    int status;           // 0: the pass went through; else the program's exit status (255)
    const char* message;  // UTF-8 text to print before ending with status, or null
    rok_section section;  // the section the pass was in when it stopped
    uint32_t line;        // how many lines of the file the pass had read by then
    unsigned bad_lines;   // load pass: records left out of every frame
    unsigned bad_faces;
    bool ended;  // the file had ended when the pass stopped
    // Check pass: the furthest it came. header: the last "ROKU4" line
    // (stop_line) was not followed by a point section; point_line: a point
    // section stopped at stop_line, where point number expected_point was
    // due (stop_ended: the file had ended there).
    rok_reach reached;
    uint32_t stop_line;
    int16_t expected_point;
    bool stop_ended;
};

// Receives the pass's progress text (all ASCII) in the order it is made.
using rok_print = void (*)(void* context, const char* text);

// The check pass over a whole file: finds and counts the sections, prints
// their reports, allocates the store. The load pass: fills the store the
// check pass sized (and marks the records the renderers may draw). print may
// be null.
rok_result rok_check(const uint8_t* data, size_t size, rok_print print, void* context);
rok_result rok_load(const uint8_t* data, size_t size, rok_print print, void* context);

void check_model(int argc, char** argv);
void load_model(int argc, char** argv);
// The result of the last pass check_model or load_model ran: after a
// failure, where it stopped (section and line), for a reason to print.
const rok_result& rok_last_result();

// ---- the last steps of a coordinate, inline for the passes ---------------------

// The powers of ten a double holds exactly.
inline constexpr double ROK_EXACT_TENS[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// digits x 10^exponent, negated when negative: digits has at most 15
// places and the exponent lies from -22 to 22 unless digits is 0. Both are
// exact doubles, so the one multiplication or division rounds the true
// value correctly, as strtod does.
inline double rok_decimal_value(uint64_t digits, int exponent, bool negative) {
    if (digits == 0) return negative ? -0.0 : 0.0;
    const double mantissa = static_cast<double>(digits);
    const double value = exponent < 0 ? mantissa / ROK_EXACT_TENS[-exponent] : mantissa * ROK_EXACT_TENS[exponent];
    return negative ? -value : value;
}

// Scaling by 512 is exact in double; the product is truncated toward zero,
// and held to the int32 range where it does not fit.
inline int32_t rok_scaled_coord(double value) {
    const double scaled = value * 512.0;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0) return INT32_MAX;
    if (scaled <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// ---- the integer line, inline for the passes ---------------------------------

// The C library's white space: blank, tab, line feed, vertical tab, form
// feed, carriage return.
inline bool rok_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline int16_t rok_int(const char* line, size_t size) {
    size_t i = 0;
    while (i < size && rok_is_space(line[i])) ++i;
    const bool negative = i < size && line[i] == '-';
    if (i < size && (line[i] == '-' || line[i] == '+')) ++i;
    // Only the low 16 bits are kept, so the digits may wrap freely; the
    // result is the low 16 bits of the value or of its negation.
    uint32_t value = 0;
    for (; i < size && static_cast<unsigned char>(line[i] - '0') <= 9; ++i)
        value = value * 10u + static_cast<uint32_t>(line[i] - '0');
    return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - value : value));
}

// UTF-8 checked byte by byte: well-formed sequences pass, the rest become
// U+FFFD, or, in a name shown in a message, escapes.
#include "host/utf8.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

struct lead_byte {
    unsigned length;      // bytes in the whole sequence; 0: never starts one
    uint8_t second_low;   // the range of the second byte, which is narrower
    uint8_t second_high;  //   after E0, ED, F0 and F4
};

lead_byte classify(uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes from the start of rest form a valid sequence (its length),
// or, as a negative count, how many bytes to replace by one U+FFFD.
int next_sequence(std::string_view rest) {
    const lead_byte lead = classify(static_cast<uint8_t>(rest[0]));
    if (lead.length == 0) return -1;
    for (unsigned i = 1; i < lead.length; i++) {
        if (i >= rest.size()) return -static_cast<int>(i);
        const uint8_t b = static_cast<uint8_t>(rest[i]);
        const uint8_t low = i == 1 ? lead.second_low : 0x80;
        const uint8_t high = i == 1 ? lead.second_high : 0xBF;
        if (b < low || b > high) return -static_cast<int>(i);
    }
    return static_cast<int>(lead.length);
}

// A byte written by format: \xNN in hex or \NNN in octal.
void append_escape(std::string* out, const char* format, uint8_t b) {
    char digits[8];
    std::snprintf(digits, sizeof digits, format, static_cast<unsigned>(b));
    *out += digits;
}

// A control character of the first 32 or DEL: its letter where C has one
// (BEL to CR), else its octal code.
void append_control(std::string* out, uint8_t b) {
    static constexpr char letters[] = "abtnvfr";
    if (b >= 0x07 && b <= 0x0D) {
        *out += '\\';
        *out += letters[b - 0x07];
    } else {
        append_escape(out, "\\%03o", b);
    }
}

}  // namespace

std::string utf8_with_replacements(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const int n = next_sequence(text);
        if (n > 0) {
            out.append(text.substr(0, static_cast<size_t>(n)));
        } else {
            out += REPLACEMENT;
        }
        text.remove_prefix(static_cast<size_t>(n > 0 ? n : -n));
    }
    return out;
}

std::string host_shown_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const int n = next_sequence(name);
        const size_t length = static_cast<size_t>(n > 0 ? n : -n);
        const uint8_t first = static_cast<uint8_t>(name[0]);
        if (n < 0) {
            for (size_t k = 0; k < length; k++) append_escape(&out, "\\x%02x", static_cast<uint8_t>(name[k]));
        } else if (n == 1 && (first < 0x20 || first == 0x7F)) {
            append_control(&out, first);
        } else if (n == 1 && first == '\\') {
            out += "\\\\";
        } else if (n == 2 && first == 0xC2 && static_cast<uint8_t>(name[1]) < 0xA0) {
            // U+0080 to U+009F: terminals take some of them for ESC sequences.
            append_escape(&out, "\\%03o", first);
            append_escape(&out, "\\%03o", static_cast<uint8_t>(name[1]));
        } else {
            out.append(name.substr(0, length));
        }
        name.remove_prefix(length);
    }
    return out;
}

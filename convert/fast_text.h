// Reading the text formats word by word: a cursor over the bytes, numbers
// through fast_float (correctly rounded, as the shortest text of a float
// reads back to it), and the mapped file's pages given back as the cursor
// passes them.
#pragma once
#include <fast_float/fast_float.h>

#include <cstdint>
#include <cstring>

#include "convert/fast_mesh.h"

struct text_cursor {
    fast_input* in;
    const char* at;
    const char* end;
};

inline text_cursor text_start(fast_input* in) { return {in, in->data, in->data + in->size}; }

inline bool text_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline bool text_space(char c) { return text_blank(c) || c == '\n'; }

// Past blanks, not past the end of the line.
inline void text_skip_blanks(text_cursor* c) {
    while (c->at < c->end && text_blank(*c->at)) c->at++;
}

// Past blanks and line ends.
inline void text_skip_space(text_cursor* c) {
    while (c->at < c->end && text_space(*c->at)) c->at++;
}

// At the end of a line (past its blanks), or of the text.
inline bool text_line_ends(text_cursor* c) {
    text_skip_blanks(c);
    return c->at == c->end || *c->at == '\n';
}

// Past the rest of the line and its line end, giving back what was passed.
inline void text_next_line(text_cursor* c) {
    const void* newline = std::memchr(c->at, '\n', static_cast<size_t>(c->end - c->at));
    c->at = newline == nullptr ? c->end : static_cast<const char*>(newline) + 1;
    fast_input_passed(c->in, static_cast<size_t>(c->at - c->in->data));
}

// The word after the space before it, when it is this one (and ends there).
inline bool text_word(text_cursor* c, const char* word) {
    text_skip_space(c);
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(c->end - c->at) < n || std::memcmp(c->at, word, n) != 0) return false;
    if (c->at + n < c->end && !text_space(c->at[n])) return false;
    c->at += n;
    return true;
}

// A number after the space before it, ending at a space or the end.
inline bool text_float(text_cursor* c, float* value) {
    text_skip_space(c);
    const fast_float::from_chars_result r = fast_float::from_chars(c->at, c->end, *value);
    if (r.ec != std::errc() || r.ptr == c->at || (r.ptr < c->end && !text_space(*r.ptr))) return false;
    c->at = r.ptr;
    return true;
}

// A whole number of at most nine digits after the space before it, on the
// same line when within_line is set.
inline bool text_count(text_cursor* c, uint32_t* value, bool within_line = false) {
    if (within_line) {
        text_skip_blanks(c);
    } else {
        text_skip_space(c);
    }
    const char* start = c->at;
    uint32_t v = 0;
    while (c->at < c->end && *c->at >= '0' && *c->at <= '9' && c->at - start < 9) {
        v = v * 10 + static_cast<uint32_t>(*c->at - '0');
        c->at++;
    }
    if (c->at == start || (c->at < c->end && !text_space(*c->at))) return false;
    *value = v;
    return true;
}

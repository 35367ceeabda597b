// ROK model text from records.
#include "convert/rok_writer.h"

#include <cstdio>

namespace {

constexpr int HEADER_LINES = 14;  // between "ROKU4" and "POINT"

void put_line(std::string& out, const std::string& text) {
    out += text;
    out += '\r';
}

// Integers are written without leading blanks by default: at the end of the
// file the loader still holds the last line when it looks for a 14th palette
// entry, and a last component written as "    0" would read as the start of
// one.
void put_int(std::string& out, long value, const rok_out_format& format) {
    char text[40];
    std::snprintf(text, sizeof text, "%*ld", format.integer_width, value);
    put_line(out, text);
}

// Carriage returns and 0 bytes would break the file's lines; other control
// bytes are replaced as well.
std::string header_name(const std::string& name) {
    std::string clean = name.substr(0, 100);
    for (char& c : clean) {
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    return clean;
}

}  // namespace

std::string rok_coordinate_text(double value, const rok_out_format& format) {
    // A coordinate of the store's grid (value * 512 an int32) has at most 9
    // decimals and 17 significant digits, so %.17g prints it exactly, without
    // trailing zeros.
    char text[400];
    if (format.coordinate_decimals < 0) {
        std::snprintf(text, sizeof text, "%.17g", value);
    } else {
        std::snprintf(text, sizeof text, "%.*f", format.coordinate_decimals, value);
    }
    return text;
}

std::string rok_text(const rok_out_model& model, const rok_out_format& format) {
    std::string out;
    put_line(out, "ROKU4");
    put_line(out, header_name(model.name));
    for (int k = 1; k < HEADER_LINES; ++k) put_int(out, 0, format);
    put_line(out, "POINT");
    for (size_t i = 0; i < model.points.size(); ++i) {
        put_int(out, static_cast<long>(i) + 1, format);
        for (int k = 0; k < 4; ++k) put_int(out, 0, format);
        for (double c : model.points[i]) put_line(out, rok_coordinate_text(c, format));
    }
    put_line(out, "LINE0");
    for (const auto& l : model.lines) {
        put_int(out, l[0] + 1, format);
        put_int(out, l[1] + 1, format);
        put_int(out, 0, format);
        put_int(out, 0, format);
    }
    put_line(out, "FACE0");
    for (const rok_out_face& f : model.faces) {
        put_int(out, static_cast<long>(f.lines.size()), format);
        put_int(out, f.palette, format);
        put_int(out, 0, format);
        for (int l : f.lines) put_int(out, l + 1, format);
    }
    put_line(out, "END00");
    put_line(out, "PALC0");
    put_line(out, "   13");
    for (const auto& entry : model.palette) {
        put_line(out, "    0");
        for (int16_t c : entry) put_int(out, c, format);
    }
    return out;
}

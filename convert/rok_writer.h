// Writing ROK model text: records in the order and layout the loader reads,
// every line ended by a bare carriage return. rokconv and the tools that
// make models (tools/) share it; it needs no other library.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct rok_out_face {
    int palette;
    std::vector<int> lines;  // 0-based line indices in order around the face, three or four
};

struct rok_out_model {
    std::string name;                           // the first header line
    std::vector<std::array<double, 3>> points;  // x, y, z in model units
    std::vector<std::array<int, 2>> lines;      // 0-based point indices
    std::vector<rok_out_face> faces;
    std::vector<std::array<int16_t, 6>> palette;  // 13 entries, or 14
};

// How numbers are written. The default is rokconv's: integers without
// leading blanks, and coordinates with 17 significant digits, which read
// back as the same double; a point of the store's grid (512 per unit) comes
// out as its exact decimal value, and the loader reads back the very same
// fixed-point number.
struct rok_out_format {
    // Blanks in front up to this many characters. With 5, a last palette
    // component of 0 ends the file as "    0", which the loader takes for
    // the start of a 14th entry.
    int integer_width = 0;
    int coordinate_decimals = -1;  // this many decimals, rounded; -1: 17 significant digits
};

// The whole file: header, points, lines, faces and palette.
std::string rok_text(const rok_out_model& model, const rok_out_format& format = {});

// The text of one coordinate, in model units, as rok_text writes it.
std::string rok_coordinate_text(double value, const rok_out_format& format = {});

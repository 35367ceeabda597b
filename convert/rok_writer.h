// Writing ROK model text: records in the order and layout the loader reads,
// every line ended by a bare carriage return. Coordinates are given in the
// store's fixed point (512 per unit) and written as their exact decimal
// value, so the loader reads back the very same numbers.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct rok_out_face {
    int palette;
    std::vector<int> lines;   // 0-based line indices in order around the face, three or four
};

struct rok_out_model {
    std::string name;                                // the first header line
    std::vector<std::array<int32_t, 3>> points;      // x, y, z times 512
    std::vector<std::array<int, 2>> lines;           // 0-based point indices
    std::vector<rok_out_face> faces;
    std::vector<std::array<int16_t, 6>> palette;     // 13 entries, or 14
};

// The whole file: header, points, lines, faces and palette.
std::string rok_text(const rok_out_model& model);

// The shortest decimal text of value / 512 that reads back exactly.
std::string rok_coordinate_text(int32_t value);

// Building ROK model text for tests: a model as plain records, written out
// as the file's lines, which a test may change before joining them with
// carriage returns and writing them to a scratch file.
#pragma once
#include <array>
#include <string>
#include <vector>

struct rok_test_face {
    int corners;  // 4 for a quadrilateral record
    int palette;
    std::vector<int> line_numbers;  // 1-based, three or four
};

struct rok_test_model {
    std::vector<std::array<std::string, 3>> points;  // x, y, z as written
    std::vector<std::array<int, 2>> lines;           // 1-based point numbers
    std::vector<rok_test_face> faces;
    std::vector<std::array<int, 6>> palette;  // entries after "   13"
    bool has_palette = true;
};

// 3 points, 3 lines, 1 triangle and 13 palette entries (the first one black,
// the second white, the rest grey).
rok_test_model rok_triangle_model();

// The lines of the model, from "ROKU4" to the last palette line.
std::vector<std::string> rok_lines(const rok_test_model& model);

// Every line followed by a carriage return.
std::string rok_join(const std::vector<std::string>& lines);

// Writes bytes to a fresh file in a scratch folder of this test run and
// returns its path.
std::string rok_write_temp(const std::string& name, const std::string& bytes);
// A path named name in the folder rok_write_temp writes to (nothing written).
std::string rok_temp_path(const std::string& name);
// The whole of a file, byte for byte ("" when it cannot be read).
std::string read_file_bytes(const std::string& path);

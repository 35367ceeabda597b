// The converter's report of a mesh's conversion, the same wherever the
// mesh was read.
#include <cstdio>
#include <string>

#include "convert/mesh.h"
#include "convert/report.h"

// Groups the digits in threes from the right: a space goes before a digit when the count of digits
// still to come, itself included, is a multiple of three, and the test on k keeps one off the
// front. 1234567 has seven digits, so spaces fall at k = 1 and k = 4, giving "1 234 567".
std::string convert_count_text(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k != 0 && (digits.size() - k) % 3 == 0) out += ' ';
        out += digits[k];
    }
    return out;
}

void convert_report(const rok_conversion& c, const std::string& output) {
    if (c.simplified) {
        convert_warning("simplified " + convert_count_text(c.mesh_faces) + " faces to " + convert_count_text(c.faces));
    }
    convert_progress_done();
    if (c.degenerate != 0) {
        convert_warning(std::to_string(c.degenerate) + " face(s) without three distinct corners left out");
    }
    if (c.lone_points != 0) {
        convert_warning(std::to_string(c.lone_points) + " point element(s) left out: a ROK file has no lone points");
    }
    std::printf("%s: %zu points, %zu lines, %zu faces", output.c_str(), c.points, c.lines, c.faces);
    if (c.split != 0) std::printf(" (%u polygon(s) of more than four corners split)", c.split);
    std::printf("\n");
}

// ROK to OBJ: the model is loaded by the viewer's loader, and every face the
// viewer draws is written with its corners in the order its lines run round
// it. Points keep their numbers (OBJ vertex n is ROK point n, in model
// units, y doubled back for the display's tall pixels), palette entries
// become materials, and lines that belong to no face become line elements,
// so the wire frame survives as well. The OBJ and MTL files are written
// together: both or neither.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/output.h"
#include "convert/report.h"
#include "model/rok.h"
#include "model/store.h"
#include "render/render.h"
#include "host/utf8.h"

namespace {

bool touches(const line_record& l, int16_t point) { return l.start == point || l.end == point; }

int16_t other_end(const line_record& l, int16_t point) { return l.start == point ? l.end : l.start; }

// The corners of a face whose lines, taken in the given order, run round a
// closed loop of distinct points; the loop starts at the end of the first
// line that the second line does not touch.
bool walk_loop(const line_record* const* l, int n, int16_t* corners) {
    corners[0] = l[0]->start;
    corners[1] = l[0]->end;
    if (touches(*l[1], corners[0]) && !touches(*l[1], corners[1])) std::swap(corners[0], corners[1]);
    for (int k = 1; k < n; ++k) {
        if (!touches(*l[k], corners[k])) return false;
        const int16_t next = other_end(*l[k], corners[k]);
        if (k + 1 < n) {
            corners[k + 1] = next;
        } else if (next != corners[0]) {
            return false;
        }
    }
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b) {
            if (corners[a] == corners[b]) return false;
        }
    }
    return true;
}

// The loop of the face's lines in slot order, or else in any order of the
// lines after the first. False when the lines close no loop.
bool loop_corners(const face_record& r, int n, int16_t* corners) {
    int order[4] = {0, 1, 2, 3};
    do {
        const line_record* l[4];
        for (int k = 0; k < n; ++k) l[k] = &lines[r.line_index[order[k]]];
        if (walk_loop(l, n, corners)) return true;
    } while (std::next_permutation(order + 1, order + n));
    return false;
}

struct obj_face {
    int16_t palette;
    int corners;
    int16_t point[4];
};

struct obj_model {
    std::vector<obj_face> faces;
    std::vector<int16_t> lone_lines;  // line indices of lines on no written face
    unsigned left_out = 0;            // faces the viewer does not draw
    unsigned not_loops = 0;           // faces written with the viewer's own corners
};

// Faces as the viewer draws them; face preparation has run.
obj_model collect_faces() {
    obj_model m;
    std::vector<bool> on_face(line_count, false);
    for (uint16_t f = 0; f < face_count; ++f) {
        const face_corner_refs& refs = face_corners[f];
        if (refs.corner[0] == 0) {
            m.left_out++;
            continue;
        }
        const face_record& r = faces[f];
        obj_face out = {r.palette, refs.corner[3] != 0 ? 4 : 3, {0, 0, 0, 0}};
        if (!loop_corners(r, out.corners, out.point)) {
            m.not_loops++;
            for (int k = 0; k < out.corners; ++k) out.point[k] = static_cast<int16_t>(refs.corner[k] - 1);
        }
        for (int k = 0; k < out.corners; ++k) on_face[r.line_index[k]] = true;
        m.faces.push_back(out);
    }
    for (uint16_t l = 0; l < line_count; ++l) {
        if (line_ok[l] && !on_face[l]) m.lone_lines.push_back(static_cast<int16_t>(l));
    }
    return m;
}

std::string number_text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Three colour components as fractions of 255.
std::string colour_text(const int16_t* c) {
    return number_text(c[0] / 255.0) + " " + number_text(c[1] / 255.0) + " " + number_text(c[2] / 255.0);
}

std::string material_name(int16_t palette) { return "palette_" + std::to_string(palette); }

// Kd holds the entry's first three components over 255, Ka the other three
// (which the viewer does not use) so that converting back keeps them.
// Palette numbers that faces use without an entry in the file are drawn
// with darkness 0: their materials are white.
std::string mtl_text(const obj_model& m, const std::string& source) {
    std::string out = "# palette of " + source + ", one material per entry\n";
    for (uint16_t k = 0; k < palette_entries; ++k) {
        const int16_t* c = palette_colour[k];
        out += "newmtl " + material_name(static_cast<int16_t>(k)) + "\n";
        out += "Kd " + colour_text(c) + "\nKa " + colour_text(c + 3) + "\n";
    }
    std::set<int16_t> missing;
    for (const obj_face& f : m.faces) {
        if (f.palette < 0 || f.palette >= static_cast<int>(palette_entries)) missing.insert(f.palette);
    }
    for (int16_t p : missing) {
        out += "# no entry " + std::to_string(p) + " in the file: drawn with darkness 0, as white\n";
        out += "newmtl " + material_name(p) + "\nKd 1 1 1\nKa 0 0 0\n";
    }
    return out;
}

std::string obj_text(const obj_model& m, const std::string& source, const std::string& mtl_name, bool aspect) {
    std::string out =
        "# " + source + (aspect ? ", in model units, y doubled" : ", in model units") + "\nmtllib " + mtl_name + "\n";
    // The display's pixels are twice as tall as wide, so a mesh read in had
    // its y halved; doubling it gives the shape other programs show.
    const double y_scale = aspect ? 2.0 : 1.0;
    for (uint16_t i = 0; i < point_count; ++i) {
        const vertex& v = vertices[i];
        // ROK's y runs down the screen and its z away from the viewer; OBJ
        // meshes have y up and z toward the viewer. Turning half a turn about
        // x maps one onto the other without mirroring the model.
        out += "v " + number_text(v.x / 512.0) + " " + number_text(0.0 - y_scale * v.y / 512.0) + " " +
               number_text(0.0 - v.z / 512.0) + "\n";
    }
    bool first = true;
    int16_t current = 0;
    for (const obj_face& f : m.faces) {
        if (first || f.palette != current) out += "usemtl " + material_name(f.palette) + "\n";
        first = false;
        current = f.palette;
        out += "f";
        for (int k = 0; k < f.corners; ++k) out += " " + std::to_string(f.point[k] + 1);
        out += "\n";
    }
    for (int16_t l : m.lone_lines) {
        out += "l " + std::to_string(lines[l].start + 1) + " " + std::to_string(lines[l].end + 1) + "\n";
    }
    return out;
}

std::string mtl_path_of(const std::string& obj_path) { return obj_path.substr(0, obj_path.size() - 4) + ".mtl"; }

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void warn_about(const obj_model& m, const std::string& output) {
    if (m.left_out != 0) {
        convert_warning(std::to_string(m.left_out) + " face(s) left out of " + host_shown_name(output) +
                        ": they name lines or points that are missing, and the viewer does not draw them");
    }
    if (m.not_loops != 0) {
        convert_warning(std::to_string(m.not_loops) + " face(s) whose lines form no closed loop are written " +
                        "with the corners the viewer fills them by");
    }
}

}  // namespace

int rok_to_obj(const char* input, const char* output, const convert_options& options) {
    char program[] = "rokconv";
    char* loader_argv[] = {program, const_cast<char*>(input), nullptr};
    // Both passes end the program themselves on a file they refuse.
    check_model(2, loader_argv);
    load_model(2, loader_argv);
    prepare_faces();

    const obj_model m = collect_faces();
    const std::string obj_path = output;
    const std::string mtl_path = mtl_path_of(obj_path);
    std::string error;
    const std::vector<output_file> files = {
        {obj_path, obj_text(m, base_name(input), base_name(mtl_path), options.aspect)},
        {mtl_path, mtl_text(m, base_name(input))}};
    if (!write_whole_files(files, &error)) {
        convert_warning(error);
        return CONVERT_FAILED;
    }
    warn_about(m, obj_path);
    std::printf("%s: %u vertices, %zu faces, %zu lone lines (materials in %s)\n", host_shown_name(obj_path).c_str(),
                unsigned{point_count}, m.faces.size(), m.lone_lines.size(), host_shown_name(mtl_path).c_str());
    return 0;
}

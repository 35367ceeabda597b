// Mesh to ROK: points shared by polygons become one ROK point, each edge one
// line however many faces share it, triangles and quadrilaterals stay as
// they are and larger polygons are split into quadrilaterals and a closing
// triangle. A mesh too big for a ROK file is simplified to fit. Each face
// takes a grey from the way it faces a light at the viewer's upper left
// front, scaled by its material's brightness. The display's pixels are
// twice as tall as wide, so y is halved; and the model is centred with its
// bounding sphere fitted to the viewer's default view, so that no turn
// clips it, or keeps its own coordinates. The mesh is first turned so that
// its up axis is mesh y (mesh_axis.h). Mesh y points up and z toward the
// viewer, ROK y down the screen and z away: the points are turned half a
// turn about x, which keeps the model unmirrored.
//
// For the viewer's mesh view, which lights the faces itself every frame,
// no light is baked in: faces take the grey nearest their material's own,
// and the bounding sphere is made 256 units in radius, so that the model's
// coordinates (in 1/512 units) keep its detail and its faces' normals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/mesh.h"
#include "convert/polygon_split.h"
#include "convert/report.h"
#include "convert/rok_writer.h"
#include "convert/simplify.h"
#include "host/utf8.h"
#include "model/rok.h"
#include "model/store.h"

namespace {

constexpr int GREY_ENTRIES = 13;
constexpr int MOST_ENTRIES = 14;    // the loader reads a 14th entry if one follows
constexpr double AMBIENT = 0.3;     // the light a face turned away from the light still gets
constexpr int DEFAULT_ENTRY = 6;    // the middle grey, for faces without a colour
constexpr int MESH_VIEW_ENTRY = 0;  // white, for faces without a colour in the mesh view
constexpr int ROK_LIMIT = ROK_MAX_ITEMS;

// The default view, zoom 300 about the picture centre (320, 120), shows x
// from -320/300 to +319/300 units and y from -120/300 to +119/300. A tenth
// of that is kept free round the model. z is held to the room of x, so a
// turn about the vertical axis keeps the model in the picture.
constexpr double ROOM_X = 0.9 * 319.0 / 300.0;
constexpr double ROOM_Y = 0.9 * 119.0 / 300.0;
// A turn keeps every point at its distance from the centre, so a model
// within this radius of it stays within the picture's height however it
// is turned.
constexpr double ROOM_SPHERE = 0.97 * 119.0 / 300.0;
// The mesh view's radius of the bounding sphere, in true proportions.
constexpr double MESH_VIEW_RADIUS = 256.0;

// The display's pixels are twice as tall as wide.
constexpr double TALL_PIXELS = 0.5;

using palette_entry = std::array<int16_t, 6>;

// Entry k is a grey of darkness 2k: 255, 238, ... 51 (34 for a 14th) in
// every component.
std::vector<palette_entry> grey_palette(int count = GREY_ENTRIES) {
    std::vector<palette_entry> entries;
    for (int k = 0; k < count; ++k) {
        const int16_t grey = static_cast<int16_t>(17 * (15 - k));
        entries.push_back({grey, grey, grey, 0, 0, 0});
    }
    return entries;
}

int16_t colour_component(double fraction) {
    const double c = std::round(fraction * 255.0);
    return static_cast<int16_t>(std::clamp(c, -32768.0, 32767.0));
}

// "palette_<n>", the names rok_to_obj gives its materials.
bool palette_number(const std::string& name, int* number) {
    const std::string prefix = "palette_";
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string digits = name.substr(prefix.size());
    const size_t first = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    if (digits.size() <= first || digits.size() > first + 5) return false;
    for (size_t k = first; k < digits.size(); ++k) {
        if (digits[k] < '0' || digits[k] > '9') return false;
    }
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value < -32768 || value > 32767) return false;
    *number = static_cast<int>(value);
    return true;
}

struct palette_plan {
    std::vector<palette_entry> entries;
    std::vector<int> palette_of_material;
    bool shaded = false;  // entries by facing, scaled by brightness_of_material
    std::vector<double> brightness_of_material;
    int uncoloured = DEFAULT_ENTRY;  // the entry of faces without a material of the file
};

int nearest_entry(const std::vector<palette_entry>& entries, const mesh_material& m) {
    const int want = palette_darkness_of(colour_component(m.diffuse[0]), colour_component(m.diffuse[1]),
                                         colour_component(m.diffuse[2]));
    int best = DEFAULT_ENTRY, best_gap = std::numeric_limits<int>::max();
    for (size_t k = 0; k < entries.size(); ++k) {
        const palette_entry& e = entries[k];
        const int gap = std::abs(palette_darkness_of(e[0], e[1], e[2]) - want);
        if (gap < best_gap) {
            best = static_cast<int>(k);
            best_gap = gap;
        }
    }
    return best;
}

// Materials named palette_<n> keep their number, and for n = 0 to 13 their
// colours become entry n (Kd the first three components, Ka the other
// three). Every other coloured material takes the entry whose darkness is
// nearest its own; uncoloured ones take the entry uncoloured.
palette_plan plan_palette(const std::vector<mesh_material>& materials, int uncoloured = DEFAULT_ENTRY) {
    palette_plan plan = {grey_palette(), std::vector<int>(materials.size(), uncoloured), false, {}, uncoloured};
    std::vector<bool> numbered(materials.size(), false);
    for (size_t i = 0; i < materials.size(); ++i) {
        const mesh_material& m = materials[i];
        int n = 0;
        if (!palette_number(m.name, &n)) continue;
        numbered[i] = true;
        plan.palette_of_material[i] = n;
        if (n < 0 || n >= MOST_ENTRIES || !m.has_colour) continue;
        if (n >= static_cast<int>(plan.entries.size())) plan.entries.resize(n + 1, plan.entries.back());
        palette_entry& e = plan.entries[n];
        for (int c = 0; c < 3; ++c) {
            e[c] = colour_component(m.diffuse[c]);
            e[c + 3] = m.has_ambient ? colour_component(m.ambient[c]) : int16_t{0};
        }
    }
    for (size_t i = 0; i < materials.size(); ++i) {
        if (numbered[i] || !materials[i].has_colour) continue;
        plan.palette_of_material[i] = nearest_entry(plan.entries, materials[i]);
    }
    return plan;
}

// Shaded: all 14 greys; a material's brightness is 1 less its darkness over
// 30, and faces without a colour of their own count as white. A file that
// names palette entries (palette_<n>, as rokconv writes them) keeps them.
palette_plan plan_shaded_palette(const std::vector<mesh_material>& materials) {
    palette_plan plan = {grey_palette(MOST_ENTRIES), {}, true, {}};
    for (const mesh_material& m : materials) {
        int n = 0;
        if (palette_number(m.name, &n)) return plan_palette(materials);
        double brightness = 1.0;
        if (m.has_colour) {
            brightness = 1.0 - palette_darkness_of(colour_component(m.diffuse[0]), colour_component(m.diffuse[1]),
                                                   colour_component(m.diffuse[2])) /
                                   30.0;
        }
        plan.brightness_of_material.push_back(brightness);
    }
    return plan;
}

// The grey entry of a face: the light comes from the viewer's upper left
// front, (-1, 1, 1) in mesh coordinates; a face turned fully toward it gets
// all of the material's brightness, one turned fully away the ambient part,
// and the light falls off evenly with the angle between (a wrapped light),
// so that faces on the far side from the light keep their shape too.
int shaded_entry(const mesh_data& mesh, const std::vector<int>& corners, double brightness) {
    const mesh_point n = polygon_normal(mesh, corners);
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double facing = length > 0 ? (-n.x + n.y + n.z) / (length * std::sqrt(3.0)) : 0.0;
    const double light = brightness * (AMBIENT + (1.0 - AMBIENT) * (1.0 + facing) / 2.0);
    const double darkness = 30.0 * (1.0 - light);
    return std::clamp(static_cast<int>(std::lround(darkness / 2.0)), 0, MOST_ENTRIES - 1);
}

struct rok_build {
    const mesh_data* mesh;
    rok_out_model model;
    std::vector<int> source_point;  // mesh point of each ROK point
    std::vector<int> point_of;      // ROK point of each mesh point, -1 while unused
    std::map<std::pair<int, int>, int> line_of;
    unsigned split = 0;       // polygons of more than four corners
    unsigned degenerate = 0;  // faces without three distinct corners
};

int rok_point(rok_build& b, int mesh_point) {
    int& p = b.point_of[mesh_point];
    if (p < 0) {
        p = static_cast<int>(b.source_point.size());
        b.source_point.push_back(mesh_point);
    }
    return p;
}

// The line between two ROK points, made on first use in that direction.
int line_between(rok_build& b, int from, int to) {
    const std::pair<int, int> key = std::minmax(from, to);
    const auto found = b.line_of.find(key);
    if (found != b.line_of.end()) return found->second;
    b.model.lines.push_back({from, to});
    const int index = static_cast<int>(b.model.lines.size()) - 1;
    b.line_of[key] = index;
    return index;
}

bool all_distinct(const std::vector<int>& corners) {
    for (size_t a = 0; a < corners.size(); ++a) {
        for (size_t b = a + 1; b < corners.size(); ++b) {
            if (corners[a] == corners[b]) return false;
        }
    }
    return true;
}

// One triangle or quadrilateral, its lines in order round it. A
// quadrilateral that meets one point twice becomes two triangles.
void add_face(rok_build& b, const std::vector<int>& corners, int palette) {
    if (!all_distinct(corners)) {
        if (corners.size() == 4) {
            add_face(b, {corners[0], corners[1], corners[2]}, palette);
            add_face(b, {corners[0], corners[2], corners[3]}, palette);
        } else {
            b.degenerate++;
        }
        return;
    }
    rok_out_face face = {palette, {}};
    for (size_t k = 0; k < corners.size(); ++k) {
        const int from = rok_point(b, corners[k]), to = rok_point(b, corners[(k + 1) % corners.size()]);
        face.lines.push_back(line_between(b, from, to));
    }
    b.model.faces.push_back(std::move(face));
}

// Corners that repeat the one before them (round the polygon) go.
std::vector<int> without_repeats(const std::vector<int>& corners) {
    std::vector<int> out;
    for (int c : corners) {
        if (out.empty() || out.back() != c) out.push_back(c);
    }
    while (out.size() > 1 && out.back() == out.front()) out.pop_back();
    return out;
}

// A fan from the first corner: quadrilaterals (c0, c1, c2, c3), (c0, c3,
// c4, c5), ... and a triangle for the last three corners when the count is
// odd. A pentagon gives one quadrilateral and one triangle. A polygon with
// a notch, whose fan could reach outside it, is cut into triangles inside
// it instead.
void add_polygon(rok_build& b, const std::vector<int>& polygon, int palette) {
    const std::vector<int> c = without_repeats(polygon);
    if (c.size() < 3) {
        b.degenerate++;
        return;
    }
    if (c.size() <= 4) {
        add_face(b, c, palette);
        return;
    }
    b.split++;
    if (!polygon_convex(*b.mesh, c)) {
        for (const std::array<int, 3>& t : polygon_triangles(*b.mesh, c)) add_face(b, {t[0], t[1], t[2]}, palette);
        return;
    }
    size_t k = 1;
    for (; k + 2 < c.size(); k += 2) add_face(b, {c[0], c[k], c[k + 1], c[k + 2]}, palette);
    if (k + 1 < c.size()) add_face(b, {c[0], c[k], c[k + 1]}, palette);
}

void build_records(rok_build& b, const palette_plan& plan) {
    const mesh_data& mesh = *b.mesh;
    b.point_of.assign(mesh.points.size(), -1);
    for (const mesh_polygon& p : mesh.polygons) {
        if (plan.shaded) {
            const bool known = p.material >= 0 && static_cast<size_t>(p.material) < plan.brightness_of_material.size();
            add_polygon(b, p.corners,
                        shaded_entry(mesh, p.corners, known ? plan.brightness_of_material[p.material] : 1.0));
            continue;
        }
        const bool known = p.material >= 0 && static_cast<size_t>(p.material) < plan.palette_of_material.size();
        add_polygon(b, p.corners, known ? plan.palette_of_material[p.material] : plan.uncoloured);
    }
    for (const auto& l : mesh.lines) {
        if (l[0] != l[1]) line_between(b, rok_point(b, l[0]), rok_point(b, l[1]));
    }
    b.model.palette = plan.entries;
}

// How much of the mesh a ROK file can hold, when it cannot hold all of it.
std::string limit_message(const rok_build& b, const char* input) {
    const struct {
        const char* what;
        size_t need;
    } kinds[] = {{"points", b.source_point.size()}, {"lines", b.model.lines.size()}, {"faces", b.model.faces.size()}};
    std::string over;
    double keep = 1.0;
    for (const auto& k : kinds) {
        if (k.need <= static_cast<size_t>(ROK_LIMIT)) continue;
        over += (over.empty() ? "" : ", ") + std::to_string(k.need) + " " + k.what + " (" +
                std::to_string(k.need - ROK_LIMIT) + " too many)";
        keep = std::min(keep, static_cast<double>(ROK_LIMIT) / static_cast<double>(k.need));
    }
    if (over.empty()) return "";
    const int percent = std::max(1, static_cast<int>(keep * 100.0));
    return host_shown_name(input) + " is too big for a ROK file, which holds at most " + std::to_string(ROK_LIMIT) +
           " points, lines and faces: it needs " + over + ". Decimate the mesh to about " + std::to_string(percent) +
           "% of its polygons (most mesh editors have a decimate or simplify tool) and convert it again; " +
           "nothing was written";
}

// The scale and centre that fit the default view, or 1 and the origin, for
// the points with y already scaled for the tall pixels.
struct placement {
    double scale;
    mesh_point centre;
};

mesh_point squeezed(const mesh_point& p, double y_scale) { return {p.x, p.y * y_scale, p.z}; }

// The bounding box of the points with y scaled, its centre, and the
// bounding sphere about that centre (the distance of the farthest point).
struct bounds {
    mesh_point low, high, centre;
    double radius;
};

bounds bounds_of(const rok_build& b, double y_scale) {
    bounds at;
    at.low = squeezed(b.mesh->points[b.source_point[0]], y_scale);
    at.high = at.low;
    for (int s : b.source_point) {
        const mesh_point p = squeezed(b.mesh->points[s], y_scale);
        at.low = {std::min(at.low.x, p.x), std::min(at.low.y, p.y), std::min(at.low.z, p.z)};
        at.high = {std::max(at.high.x, p.x), std::max(at.high.y, p.y), std::max(at.high.z, p.z)};
    }
    at.centre = {(at.low.x + at.high.x) / 2, (at.low.y + at.high.y) / 2, (at.low.z + at.high.z) / 2};
    at.radius = 0;
    for (int s : b.source_point) {
        const mesh_point p = squeezed(b.mesh->points[s], y_scale);
        const double dx = p.x - at.centre.x, dy = p.y - at.centre.y, dz = p.z - at.centre.z;
        at.radius = std::max(at.radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return at;
}

double finite_or_one(double scale) { return std::isfinite(scale) ? scale : 1.0; }

// Centred on the bounding box. With the sphere, the point farthest from
// the centre is held within the picture's height; without it, the box is
// fitted to the unturned view, z held to the room of x.
placement fit_default_view(const rok_build& b, double y_scale, bool sphere) {
    const bounds at = bounds_of(b, y_scale);
    double scale = std::numeric_limits<double>::infinity();
    if (sphere) {
        if (at.radius > 0) scale = ROOM_SPHERE / at.radius;
    } else {
        const double half_xz = std::max(at.high.x - at.low.x, at.high.z - at.low.z) / 2,
                     half_y = (at.high.y - at.low.y) / 2;
        if (half_xz > 0) scale = ROOM_X / half_xz;
        if (half_y > 0) scale = std::min(scale, ROOM_Y / half_y);
    }
    return {finite_or_one(scale), at.centre};
}

// Centred on the bounding box, measured in the mesh's true proportions
// (the viewer doubles y back): the bounding sphere, or without it the
// box's longest half side, becomes MESH_VIEW_RADIUS.
placement fit_mesh_view(const rok_build& b, double y_scale, bool sphere) {
    const bounds at = bounds_of(b, 1.0);
    const double half_side = std::max({at.high.x - at.low.x, at.high.y - at.low.y, at.high.z - at.low.z}) / 2;
    const double size = sphere ? at.radius : half_side;
    const double scale = size > 0 ? MESH_VIEW_RADIUS / size : 1.0;
    return {finite_or_one(scale), squeezed(at.centre, y_scale)};
}

// Model fixed point, rounded to the nearest 1/512; false when it does not
// fit 32 bits.
bool fixed_point(double units, int32_t* out) {
    const double scaled = std::round(units * 512.0);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) return false;
    *out = static_cast<int32_t>(scaled);
    return true;
}

bool place_points(rok_build& b, const convert_options& options) {
    const double y_scale = options.aspect ? TALL_PIXELS : 1.0;
    const placement at = options.keep_scale  ? placement{1.0, {0, 0, 0}}
                         : options.mesh_view ? fit_mesh_view(b, y_scale, options.sphere)
                                             : fit_default_view(b, y_scale, options.sphere);
    for (int s : b.source_point) {
        const mesh_point p = squeezed(b.mesh->points[s], y_scale);
        std::array<int32_t, 3> v;
        const bool fits = fixed_point((p.x - at.centre.x) * at.scale, &v[0]) &&
                          fixed_point((at.centre.y - p.y) * at.scale, &v[1]) &&
                          fixed_point((at.centre.z - p.z) * at.scale, &v[2]);
        if (!fits) return false;
        // Exact: the writer prints these doubles as the grid values they are.
        b.model.points.push_back({v[0] / 512.0, v[1] / 512.0, v[2] / 512.0});
    }
    return true;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The ROK records of the mesh.
rok_build build_model(const mesh_data& mesh, const palette_plan& plan) {
    rok_build b;
    b.mesh = &mesh;
    build_records(b, plan);
    return b;
}

bool over_limits(const rok_build& b) {
    return b.source_point.size() > static_cast<size_t>(ROK_LIMIT) ||
           b.model.lines.size() > static_cast<size_t>(ROK_LIMIT) ||
           b.model.faces.size() > static_cast<size_t>(ROK_LIMIT);
}

// How much of the mesh's faces can stay: the smallest share of the three
// limits, with a little room.
double share_that_fits(const rok_build& b) {
    const size_t needs[] = {b.source_point.size(), b.model.lines.size(), b.model.faces.size()};
    double share = 1.0;
    for (size_t need : needs)
        share = std::min(share, 0.97 * ROK_LIMIT / static_cast<double>(std::max<size_t>(need, 1)));
    return share;
}

size_t triangle_count(const mesh_data& mesh) {
    size_t n = 0;
    for (const mesh_polygon& p : mesh.polygons) n += p.corners.size() >= 3 ? p.corners.size() - 2 : 0;
    return n;
}

// A closed triangle mesh has about half as many points and one and a half
// times as many edges as triangles, so its edges bind first.
constexpr size_t FIRST_TARGET = ROK_LIMIT * 2 / 3 - 64;

// Simplifies the mesh until its records fit, starting from the share the
// records need (or the first target, for a mesh far too big to build the
// records of at all first). False when it cannot be brought within them.
bool simplify_to_fit(mesh_data* mesh, const palette_plan& plan, rok_build* b, const char* input) {
    size_t target = std::min(FIRST_TARGET, triangle_count(*mesh));
    if (b != nullptr && !b->model.faces.empty()) {
        // Never more faces than the mesh had: a mesh of quadrilaterals
        // becomes triangles.
        target =
            std::min(target, static_cast<size_t>(static_cast<double>(b->model.faces.size()) * share_that_fits(*b)));
    }
    for (int pass = 1; pass <= 8; ++pass) {
        convert_progress("simplifying " + host_shown_name(input) + " (pass " + std::to_string(pass) + ")");
        simplify_mesh(mesh, target);
        *b = build_model(*mesh, plan);
        if (!over_limits(*b)) return true;
        target = static_cast<size_t>(static_cast<double>(target) * share_that_fits(*b));
    }
    return false;
}

// Everything between reading the mesh and writing the file: the records,
// simplified to fit when they must be, and the points placed. False with
// the message in error.
bool convert_records(mesh_data* mesh, const char* input, const convert_options& options, rok_build* b, bool* simplified,
                     std::string* error) {
    // The mesh view lights the faces itself: it takes the flat palette,
    // faces without a colour white.
    const palette_plan plan = options.mesh_view ? plan_palette(mesh->materials, MESH_VIEW_ENTRY)
                              : options.shade   ? plan_shaded_palette(mesh->materials)
                                                : plan_palette(mesh->materials);
    // A mesh with many times the faces a ROK file holds is simplified before
    // its records are built.
    // A mesh the import reduced was one of those.
    const bool far_too_big =
        options.simplify && (mesh->polygons_read != 0 || mesh->polygons.size() > 4 * static_cast<size_t>(ROK_LIMIT));
    *b = far_too_big ? rok_build{} : build_model(*mesh, plan);
    *simplified = false;
    if (far_too_big || (options.simplify && over_limits(*b))) {
        if (!simplify_to_fit(mesh, plan, b, input)) {
            *error = host_shown_name(input) + " cannot be simplified to fit a ROK file; nothing was written";
            return false;
        }
        *simplified = true;
    }
    if (b->model.faces.empty()) {
        *error = host_shown_name(input) + " has no faces to convert; nothing was written";
        return false;
    }
    *error = limit_message(*b, input);
    if (!error->empty()) return false;
    if (!place_points(*b, options)) {
        *error = host_shown_name(input) + " has coordinates beyond the ROK range of +-4194303 units; " +
                 "convert it without -k to scale it down; nothing was written";
        return false;
    }
    b->model.name = base_name(input);
    return true;
}

}  // namespace

bool mesh_rok_conversion(mesh_data mesh, const char* input, const convert_options& options, rok_conversion* out,
                         std::string* error) {
    *out = rok_conversion{};
    out->mesh_faces = mesh.polygons_read != 0 ? mesh.polygons_read : mesh.polygons.size();
    out->lone_points = mesh.lone_points;
    mesh_turn_up(&mesh, options.up != mesh_axis::none ? options.up : mesh_up_of(input, mesh.up));
    rok_build b;
    if (!convert_records(&mesh, input, options, &b, &out->simplified, error)) return false;
    out->text = rok_text(b.model);
    out->points = b.model.points.size();
    out->lines = b.model.lines.size();
    out->faces = b.model.faces.size();
    out->split = b.split;
    out->degenerate = b.degenerate;
    return true;
}

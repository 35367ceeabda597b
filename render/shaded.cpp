// The shaded frame: faces painted from back to front in the depth order, each
// in one dithered shade from its palette darkness and its depth. The order
// persists between frames; every sort starts from the order the last one left.
#include <vector>

#include "model/store.h"
#include "raster/gx.h"
#include "base/wrap.h"
#include "render/projection.h"
#include "render/render.h"

// A face takes part in drawing when it is marked valid and was given corners.
static inline bool face_drawable(uint16_t f) {
    return (!face_ok || face_ok[f]) && face_corners[f].corner[0] != nullptr;
}

// Twelve times the mean of the corner depths, each shifted right by 4: three
// corners times 4, four corners times 3. Faces left out get key 0.
void compute_depth_keys() {
    for (uint16_t f = 0; f < face_count; ++f) {
        if (!face_drawable(f)) {
            depth_keys[f] = 0;
            continue;
        }
        vertex* const* c = face_corners[f].corner;
        const int32_t sum3 = add32(add32(c[0]->z >> 4, c[1]->z >> 4), c[2]->z >> 4);
        depth_keys[f] = c[3] ? mul32(add32(sum3, c[3]->z >> 4), 3) : mul32(sum3, 4);
    }
}

// Scratch for the sort, grown with face_count and never released, so frames
// allocate nothing once the first has run.
static std::vector<uint64_t> sort_items;
static std::vector<uint64_t> sort_spare;
static uint32_t sort_count[2048];

constexpr int SORT_DIGIT_BITS = 11;
constexpr uint32_t SORT_DIGIT_MASK = (1u << SORT_DIGIT_BITS) - 1;

// One stable counting pass on the digit at bit `shift` of each item's rank.
static void sort_pass(const uint64_t* from, uint64_t* to, uint32_t n, int shift) {
    for (uint32_t& c : sort_count) c = 0;
    for (uint32_t i = 0; i < n; ++i) ++sort_count[(from[i] >> shift) & SORT_DIGIT_MASK];
    uint32_t start = 0;
    for (uint32_t& c : sort_count) {
        const uint32_t here = c;
        c = start;
        start += here;
    }
    for (uint32_t i = 0; i < n; ++i) to[sort_count[(from[i] >> shift) & SORT_DIGIT_MASK]++] = from[i];
}

// Keys whose spread is at most this (and not far above the face count) are
// ordered in one counting pass over their ranks.
constexpr uint32_t SORT_COUNTING_SPREAD = 65535;

static std::vector<uint32_t> rank_start;
static std::vector<uint16_t> order_spare;

// One stable counting pass: faces by rank (distance of the key below the
// largest key), equal ranks in the order they stand in draw_order.
static void sort_by_counting(uint32_t n, uint32_t top, uint32_t spread) {
    if (rank_start.size() < spread + 1) rank_start.resize(spread + 1);
    if (order_spare.size() < n) order_spare.resize(n);
    uint32_t* start = rank_start.data();
    for (uint32_t r = 0; r <= spread; ++r) start[r] = 0;
    for (uint32_t i = 0; i < n; ++i) ++start[top - static_cast<uint32_t>(depth_keys[draw_order[i]])];
    uint32_t next = 0;
    for (uint32_t r = 0; r <= spread; ++r) {
        const uint32_t here = start[r];
        start[r] = next;
        next += here;
    }
    uint16_t* out = order_spare.data();
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t f = draw_order[i];
        out[start[top - static_cast<uint32_t>(depth_keys[f])]++] = f;
    }
    for (uint32_t i = 0; i < n; ++i) draw_order[i] = out[i];
}

// The order a bubble sort of strictly-less exchanges reaches: non-increasing
// keys, equal keys in the order they already had. A stable sort on the rank
// of each key (its distance below the largest key) gives exactly that: one
// counting pass when the keys lie close together, as the depths of one model
// do, and otherwise a least-significant-digit radix sort of items that pack
// the rank above the face index, over as many digits as the spread needs.
void sort_draw_order() {
    const uint32_t n = face_count;
    if (n < 2) return;
    int32_t lo = depth_keys[0], hi = depth_keys[0];
    for (uint32_t f = 1; f < n; ++f) {
        lo = depth_keys[f] < lo ? depth_keys[f] : lo;
        hi = depth_keys[f] > hi ? depth_keys[f] : hi;
    }
    if (lo == hi) return;  // all keys equal: the order stands
    const uint32_t spread = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    if (spread <= SORT_COUNTING_SPREAD && spread / 16 <= n) {
        sort_by_counting(n, static_cast<uint32_t>(hi), spread);
        return;
    }
    if (sort_items.size() < n) {
        sort_items.resize(n);
        sort_spare.resize(n);
    }
    uint64_t* a = sort_items.data();
    uint64_t* b = sort_spare.data();
    const uint32_t top = static_cast<uint32_t>(hi);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t f = draw_order[i];
        const uint32_t rank = top - static_cast<uint32_t>(depth_keys[f]);
        a[i] = (static_cast<uint64_t>(rank) << 16) | f;
    }
    for (int bit = 0; bit < 32 && (spread >> bit) != 0; bit += SORT_DIGIT_BITS) {
        sort_pass(a, b, n, 16 + bit);
        uint64_t* t = a;
        a = b;
        b = t;
    }
    for (uint32_t i = 0; i < n; ++i) draw_order[i] = static_cast<uint16_t>(a[i]);
}

// Depth term (key / 3 * 10 >> 9) plus the palette darkness plus 9, in 8 bits.
// A palette number outside the table counts as darkness 0.
int16_t face_shade(uint16_t f) {
    const int32_t depth = mul32(div32(depth_keys[f], 3), 10) >> 9;
    const int16_t palette = faces[f].palette;
    const int16_t darkness = (palette >= 0 && palette < 32) ? palette_darkness[palette] : 0;
    const uint8_t shade = static_cast<uint8_t>(static_cast<uint8_t>(depth) + static_cast<uint8_t>(darkness) + 9u);
    return static_cast<int16_t>(shade);
}

// What the drawing of one face needs, gathered in one pass over the faces
// in their own order: the projected corners and the shade. corners is 0 for
// a face left out, otherwise 3 or 4. The drawing loop then reads one record
// per face instead of the corner references, the vertices, the palette and
// the key, each in a different place.
struct face_screen {
    int16_t x[4];
    int16_t y[4];
    int16_t shade;
    uint8_t corners;
};

static std::vector<face_screen> screen_faces;

static inline void project_corner(const vertex& v, face_screen& out, int k) {
    const screen_point p = project_point(v);
    out.x[k] = p.sx;
    out.y[k] = p.sy;
}

// Projects every drawable face and takes its shade; with keys true it first
// gives every face its depth key, as compute_depth_keys does.
static void prepare_screen_faces(bool keys) {
    const uint32_t n = face_count;
    if (screen_faces.size() < n) screen_faces.resize(n);
    face_screen* out = screen_faces.data();
    for (uint32_t f = 0; f < n; ++f) {
        face_screen& s = out[f];
        if (!face_drawable(static_cast<uint16_t>(f))) {
            if (keys) depth_keys[f] = 0;
            s.corners = 0;
            continue;
        }
        vertex* const* c = face_corners[f].corner;
        if (keys) {
            const int32_t sum3 = add32(add32(c[0]->z >> 4, c[1]->z >> 4), c[2]->z >> 4);
            depth_keys[f] = c[3] ? mul32(add32(sum3, c[3]->z >> 4), 3) : mul32(sum3, 4);
        }
        s.shade = face_shade(static_cast<uint16_t>(f));
        project_corner(*c[0], s, 0);
        project_corner(*c[1], s, 1);
        project_corner(*c[2], s, 2);
        if (c[3]) {
            project_corner(*c[3], s, 3);
            s.corners = 4;
        } else {
            s.corners = 3;
        }
    }
}

void render_shaded(bool sort) {
    prepare_screen_faces(sort);
    if (sort) sort_draw_order();
    const face_screen* faces_on_screen = screen_faces.data();
    const uint32_t n = face_count;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(&faces_on_screen[draw_order[i + 8]]);
        const face_screen& s = faces_on_screen[draw_order[i]];
        if (s.corners == 4) {
            gx_fill_quad(s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2], s.x[3], s.y[3], s.shade);
        } else if (s.corners == 3) {
            gx_fill_triangle(s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2], s.shade);
        }
    }
}

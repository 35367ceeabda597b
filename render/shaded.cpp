// The shaded frame: faces painted from back to front in the depth order, each
// in one dithered shade from its palette darkness and its depth. The order
// persists between frames; every sort starts from the order the last one left.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/store.h"
#include "host/workers.h"
#include "raster/gx.h"
#include "base/wrap.h"
#include "render/projection.h"
#include "render/render.h"

// A face takes part in drawing when it is marked valid and was given corners.
static inline bool face_drawable(uint16_t f) { return (!face_ok || face_ok[f]) && face_corners[f].corner[0] != 0; }

// The corner vertices of a face that has corners; c[3] is null for a
// triangle.
struct face_vertices {
    const vertex* c[4];
};
static inline face_vertices vertices_of(uint16_t f) {
    const face_corner_refs& r = face_corners[f];
    return {{&vertices[r.corner[0] - 1], &vertices[r.corner[1] - 1], &vertices[r.corner[2] - 1], corner_vertex(r, 3)}};
}

// Twelve times the mean of the corner depths, each shifted right by 4: three
// corners times 4, four corners times 3.
static inline int32_t depth_key_of(const vertex* const* c) {
    const int32_t sum3 = add32(add32(c[0]->z >> 4, c[1]->z >> 4), c[2]->z >> 4);
    return c[3] ? mul32(add32(sum3, c[3]->z >> 4), 3) : mul32(sum3, 4);
}

// Faces left out get key 0.
void compute_depth_keys() {
    for (uint16_t f = 0; f < face_count; ++f)
        depth_keys[f] = face_drawable(f) ? depth_key_of(vertices_of(static_cast<uint16_t>(f)).c) : 0;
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
static inline int16_t shade_of(int32_t key, int16_t palette) {
    const int32_t depth = mul32(div32(key, 3), 10) >> 9;
    const int16_t darkness = (palette >= 0 && palette < 32) ? palette_darkness[palette] : 0;
    const uint8_t shade = static_cast<uint8_t>(static_cast<uint8_t>(depth) + static_cast<uint8_t>(darkness) + 9u);
    return static_cast<int16_t>(shade);
}

int16_t face_shade(uint16_t f) { return shade_of(depth_keys[f], faces[f].palette); }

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
    uint8_t rows_code;  // a quadrilateral's gx_quad_code, in a run's first frame on threads
};

// Scratch arrays of the frame, grown with face_count and never released,
// and left as they come: every entry is written before it is read, so a
// fresh page is first touched by the thread that fills it.
template <typename T>
struct scratch_array {
    std::unique_ptr<T[]> items;
    size_t size = 0;
    T* data() const { return items.get(); }
    void grow(size_t n) {
        if (n <= size) return;
        items.reset(new T[n]);
        size = n;
    }
};

static scratch_array<face_screen> screen_faces;

static inline void project_corner(const vertex& v, face_screen& out, int k) {
    const screen_point p = project_point(v);
    out.x[k] = p.sx;
    out.y[k] = p.sy;
}

// Projects every drawable face and takes its shade; with keys true it first
// gives every face its depth key, as compute_depth_keys does.
static void prepare_screen_range(bool keys, uint32_t from, uint32_t to) {
    face_screen* out = screen_faces.data();
    for (uint32_t f = from; f < to; ++f) {
        face_screen& s = out[f];
        if (!face_drawable(static_cast<uint16_t>(f))) {
            if (keys) depth_keys[f] = 0;
            s.corners = 0;
            continue;
        }
        const face_vertices corners = vertices_of(static_cast<uint16_t>(f));
        const vertex* const* c = corners.c;
        if (keys) depth_keys[f] = depth_key_of(c);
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

static void prepare_screen_faces(bool keys) {
    screen_faces.grow(face_count);
    prepare_screen_range(keys, 0, face_count);
}

// The frame drawn on one thread.
static void render_shaded_serial(bool sort) {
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

// The frame on several threads. The calling thread computes the depth keys,
// sorts the order and divides the surface into horizontal strips of about
// equal time, one per thread (by where the faces lay in the last frame and
// how fast each strip was drawn), while each worker that has taken a strip
// projects the rows of every face for itself and counts where a share of
// them lies, for the next frame. Each strip's thread walks all faces in the depth order and
// draws only the rows of its strip, so every pixel is painted by the same
// faces in the same order as on one thread, and the bytes are the same.
// Each also follows the quadrilateral corner order through all faces, drawn
// in its strip or not, from the order the frame starts with; the calling
// thread's is left for the next frame. A strip no worker took (its thread
// woke late) is drawn by the calling thread after its own. What a thread
// writes for itself it alone reads: between cores a cache line costs far
// more than the arithmetic that makes it again.
namespace {

// Where a face lies on the rows, for one thread: the projected row of each
// corner, the number of corners (0 for a face left out) and, for a
// quadrilateral, the code of its corner rows (gx_quad_code).
struct face_rows {
    int16_t y[4];
    uint8_t corners;
    uint8_t rows_code;
};

struct shaded_job {
    bool sort;
    uint32_t workers;  // strips 0 .. workers - 1 are for the workers, strip workers the caller's
    int32_t rows;
    uint8_t quad_state;        // the corner order at the start of the frame
    uint8_t quad_state_after;  // and at its end
    std::atomic<uint32_t> next_strip{0};
    std::atomic<uint32_t> strips_ready{0};     // strip_top is set
    std::atomic<uint32_t> order_ready{0};      // the keys and the order are this frame's
    int32_t strip_top[WORKERS_MAX_PARTS + 1];  // strip k is rows strip_top[k] .. strip_top[k + 1] - 1
};

// Each worker's rows of every face, and what its walk needs of each face
// when the strip was known before the rows were projected: FACE_IN_STRIP,
// FACE_QUAD with the quadrilateral's gx_quad_code in the low byte, or 0 for
// a face left out.
scratch_array<face_rows> worker_rows[WORKERS_MAX_PARTS];
scratch_array<uint16_t> worker_walk[WORKERS_MAX_PARTS];
constexpr uint16_t FACE_IN_STRIP = 0x200, FACE_QUAD = 0x100;
// Where the faces lie: work[y] counts the faces whose first row inside the
// surface is y, work[rows + 1 + y] the faces that reach row y less those
// that end on the row before; then the weight of each row.
std::vector<int32_t> row_work;
// A face costs about this many rows of spans to set up in each strip it
// reaches.
constexpr int32_t FACE_WORK_IN_ROWS = 8;

uint32_t frame_parts = 1;
uint32_t parts_from_faces = RENDER_PARTS_FROM_FACES;
// The first shaded frame is drawn on one thread: a run that draws one frame
// (a headless picture) would pay more for starting the threads than they
// save.
bool first_frame_drawn = false;

// The rows a face's corners project to; false for a face left out.
inline bool rows_of_face(uint32_t f, face_rows& r) {
    if (!face_drawable(static_cast<uint16_t>(f))) {
        r.corners = 0;
        return false;
    }
    const face_vertices corners = vertices_of(static_cast<uint16_t>(f));
    const vertex* const* c = corners.c;
    r.y[0] = project_point(*c[0]).sy;
    r.y[1] = project_point(*c[1]).sy;
    r.y[2] = project_point(*c[2]).sy;
    r.corners = 3;
    if (c[3]) {
        r.y[3] = project_point(*c[3]).sy;
        r.corners = 4;
        r.rows_code = gx_quad_code(r.y[0], r.y[1], r.y[2], r.y[3]);
    }
    return true;
}

// The first and last row of a face.
inline void span_of_rows(const face_rows& r, int32_t& first, int32_t& last) {
    first = r.y[0] < r.y[1] ? r.y[0] : r.y[1];
    last = r.y[0] < r.y[1] ? r.y[1] : r.y[0];
    first = r.y[2] < first ? r.y[2] : first;
    last = r.y[2] > last ? r.y[2] : last;
    if (r.corners == 4) {
        first = r.y[3] < first ? r.y[3] : first;
        last = r.y[3] > last ? r.y[3] : last;
    }
}

// The same counts for share k of the faces (n * k / workers up to n * (k +
// 1) / workers), as the worker of strip k found them in the last frame it
// drew (share_work), and in this one (share_work_new). The caller divides
// by the last frame's counts: the view moves little from one frame to the
// next, and only the division depends on them. Until every share has been
// counted for this number of strips and rows, the caller counts the faces
// itself.
std::vector<int32_t> share_work[WORKERS_MAX_PARTS];
std::vector<int32_t> share_work_new[WORKERS_MAX_PARTS];
bool share_counted[WORKERS_MAX_PARTS];
bool share_counted_new[WORKERS_MAX_PARTS];
uint32_t shares_for_workers = 0;
int32_t shares_for_rows = -1;

// Counts a face with rows r into work, laid out as row_work is.
[[gnu::always_inline]] inline void add_row_work(const face_rows& r, int32_t rows, int32_t* work) {
    int32_t top, bottom;
    span_of_rows(r, top, bottom);
    if (bottom < 0 || top >= rows) return;
    top = top < 0 ? 0 : top;
    bottom = bottom >= rows ? rows - 1 : bottom;
    ++work[top];
    ++work[rows + 1 + top];
    --work[rows + 1 + bottom + 1];
}

// The counts of share k into work, from face rows already projected.
void count_share(const shaded_job& job, uint32_t k, const face_rows* rows_of_faces, int32_t* work) {
    const int32_t rows = job.rows;
    for (int32_t y = 0; y < 2 * (rows + 1); ++y) work[y] = 0;
    const uint32_t n = face_count;
    for (uint32_t f = n * k / job.workers; f < n * (k + 1) / job.workers; ++f) {
        const face_rows& r = rows_of_faces[f];
        if (r.corners == 0) continue;
        add_row_work(r, rows, work);
    }
}

// The last frame's counts of every share, when all are there.
bool counts_of_shares(const shaded_job& job) {
    if (shares_for_workers != job.workers || shares_for_rows != job.rows) return false;
    for (uint32_t k = 0; k < job.workers; ++k)
        if (!share_counted[k]) return false;
    int32_t* work = row_work.data();
    for (int32_t y = 0; y < 2 * (job.rows + 1); ++y) {
        int32_t sum = 0;
        for (uint32_t k = 0; k < job.workers; ++k) sum += share_work[k][y];
        work[y] = sum;
    }
    return true;
}

// After the frame: the shares counted in it replace the last ones.
void keep_counts_of_shares(const shaded_job& job) {
    if (shares_for_workers != job.workers || shares_for_rows != job.rows) {
        for (uint32_t k = 0; k < WORKERS_MAX_PARTS; ++k) share_counted[k] = false;
        shares_for_workers = job.workers;
        shares_for_rows = job.rows;
    }
    for (uint32_t k = 0; k < job.workers; ++k) {
        if (!share_counted_new[k]) continue;
        share_work[k].swap(share_work_new[k]);
        share_counted[k] = true;
        share_counted_new[k] = false;
    }
}

// The caller's pass: the keys (with sort) as compute_depth_keys gives them,
// and the count of where the faces lie.
void keys_and_row_work(const shaded_job& job) {
    const uint32_t n = face_count;
    const int32_t rows = job.rows;
    int32_t* work = row_work.data();
    for (int32_t k = 0; k < 2 * (rows + 1); ++k) work[k] = 0;
    face_rows r;
    for (uint32_t f = 0; f < n; ++f) {
        if (!rows_of_face(f, r)) {
            if (job.sort) depth_keys[f] = 0;
            continue;
        }
        if (job.sort) depth_keys[f] = depth_key_of(vertices_of(static_cast<uint16_t>(f)).c);
        add_row_work(r, rows, work);
    }
}

// How fast each strip was drawn in the last frames, in row counts a
// microsecond: strips are divided so that all end at about the same time.
// The caller's strip (the last) starts after the sort and projects the rows
// as it goes; the threads of a machine may also differ in speed. Only the
// division depends on it, never a pixel.
double strip_speed[WORKERS_MAX_PARTS];
uint32_t speeds_for_strips = 0;  // the number of strips strip_speed was measured with
int64_t strip_weight[WORKERS_MAX_PARTS];
double strip_time[WORKERS_MAX_PARTS];

// Strips by the speeds, from the counts of where the faces lie.
void divide_into_strips(shaded_job& job, const double* speed) {
    const int32_t rows = job.rows;
    const uint32_t strips = job.workers + 1;
    const int32_t* work = row_work.data();
    int32_t* weight = row_work.data() + 2 * (rows + 1);
    int64_t total = 0;
    int32_t covering = 0;
    for (int32_t y = 0; y < rows; ++y) {
        covering += work[rows + 1 + y];
        weight[y] = FACE_WORK_IN_ROWS * work[y] + covering;
        total += weight[y];
    }
    double speeds = 0;
    for (uint32_t k = 0; k < strips; ++k) speeds += speed[k];
    job.strip_top[0] = 0;
    int64_t sum = 0, before = 0;
    double share = 0;
    int32_t y = 0;
    for (uint32_t k = 1; k < strips; ++k) {
        share += speed[k - 1];
        const int64_t wanted = static_cast<int64_t>(static_cast<double>(total) * share / speeds);
        while (y < rows && sum + weight[y] <= wanted) sum += weight[y++];
        job.strip_top[k] = y;
        strip_weight[k - 1] = sum - before;
        before = sum;
    }
    job.strip_top[strips] = rows;
    strip_weight[strips - 1] = total - before;
}

// The learnt speeds, until the strips have been timed: the caller's strip
// starts later than the workers'.
const double* learnt_speeds(uint32_t strips) {
    if (speeds_for_strips != strips) {
        for (uint32_t k = 0; k < strips; ++k) strip_speed[k] = k + 1 < strips ? 2.0 : 1.0;
        speeds_for_strips = strips;
    }
    return strip_speed;
}

// Each strip's new speed leans on the last ones, as one frame's time is noisy.
void learn_strip_speeds(uint32_t strips) {
    for (uint32_t k = 0; k < strips; ++k) {
        if (strip_weight[k] <= 0 || strip_time[k] <= 0) continue;
        const double measured = static_cast<double>(strip_weight[k]) / strip_time[k];
        strip_speed[k] = 0.75 * strip_speed[k] + 0.25 * measured;
    }
}

inline double microseconds_now() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Face f, whose rows are r, drawn into a strip. With the keys of this frame
// made on another thread, the key is taken again from the corners;
// otherwise the last frame's is used.
[[gnu::always_inline]] inline void fill_face_in_strip(gx_strip& strip, uint16_t f, const face_rows& r, bool sort) {
    const face_vertices corners = vertices_of(static_cast<uint16_t>(f));
    const vertex* const* c = corners.c;
    const int16_t shade = shade_of(sort ? depth_key_of(c) : depth_keys[f], faces[f].palette);
    const int16_t x0 = project_point(*c[0]).sx, x1 = project_point(*c[1]).sx, x2 = project_point(*c[2]).sx;
    if (r.corners == 4) {
        gx_strip_fill_quad(strip, x0, r.y[0], x1, r.y[1], x2, r.y[2], project_point(*c[3]).sx, r.y[3], shade);
    } else {
        gx_strip_fill_triangle(strip, x0, r.y[0], x1, r.y[1], x2, r.y[2], shade);
    }
}

// Strip k of the frame, from rows of the faces projected beforehand, or
// (own_rows null) projected as it goes; keeps_order: this strip's corner
// order is the one the frame leaves.
void draw_strip(shaded_job& job, uint32_t k, const face_rows* own_rows, bool keeps_order) {
    gx_strip strip{job.strip_top[k], job.strip_top[k + 1] - 1, job.quad_state};
    const double started = microseconds_now();
    strip_time[k] = 0;
    if (!keeps_order && strip.top > strip.bottom) return;
    const uint32_t n = face_count;
    const int32_t top = strip.top, bottom = strip.bottom;
    const bool sort = job.sort;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t f = draw_order[i];
        face_rows r;
        if (own_rows == nullptr) {
            if (i + 8 < n) __builtin_prefetch(&face_corners[draw_order[i + 8]]);
            if (!rows_of_face(f, r)) continue;
        } else {
            if (i + 8 < n) __builtin_prefetch(&own_rows[draw_order[i + 8]]);
            r = own_rows[f];
            if (r.corners == 0) continue;
        }
        if (r.corners == 4) strip.quad_state = gx_quad_step(strip.quad_state, r.rows_code);
        int32_t first, last;
        span_of_rows(r, first, last);
        if (last < top || first > bottom) continue;
        fill_face_in_strip(strip, f, r, sort);
    }
    if (keeps_order) job.quad_state_after = strip.quad_state;
    strip_time[k] = microseconds_now() - started;
}

// Strip k from rows and walk marks made with the strip known: only faces
// marked in the strip are looked at further.
void draw_marked_strip(shaded_job& job, uint32_t k, const face_rows* own_rows, const uint16_t* walk) {
    gx_strip strip{job.strip_top[k], job.strip_top[k + 1] - 1, job.quad_state};
    const double started = microseconds_now();
    const uint32_t n = face_count;
    const bool sort = job.sort;
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t f = draw_order[i];
        const uint16_t mark = walk[f];
        if (mark & FACE_QUAD) strip.quad_state = gx_quad_step(strip.quad_state, static_cast<uint8_t>(mark));
        if (!(mark & FACE_IN_STRIP)) continue;
        fill_face_in_strip(strip, f, own_rows[f], sort);
    }
    strip_time[k] = microseconds_now() - started;
}

void shaded_part(void* context, uint32_t part) {
    shaded_job& job = *static_cast<shaded_job*>(context);
    if (part == 0) {
        // With the last frame's counts the strips are known at once, and the
        // workers mark the faces of their strip as they project them.
        if (counts_of_shares(job)) {
            divide_into_strips(job, learnt_speeds(job.workers + 1));
            job.strips_ready.store(1, std::memory_order_release);
            if (job.sort) compute_depth_keys();
        } else {
            keys_and_row_work(job);
        }
        if (job.sort) sort_draw_order();
        if (job.strips_ready.load(std::memory_order_relaxed) == 0) {
            divide_into_strips(job, learnt_speeds(job.workers + 1));
            job.strips_ready.store(1, std::memory_order_release);
        }
        job.order_ready.store(1, std::memory_order_release);
        draw_strip(job, job.workers, nullptr, true);
        // The strips of workers that have not come.
        for (uint32_t k = job.next_strip.fetch_add(1); k < job.workers; k = job.next_strip.fetch_add(1))
            draw_strip(job, k, nullptr, false);
        return;
    }
    const uint32_t k = job.next_strip.fetch_add(1);
    if (k >= job.workers) return;
    // A worker that comes after the sort (it woke late) projects as it goes.
    if (job.order_ready.load(std::memory_order_acquire) != 0) {
        draw_strip(job, k, nullptr, false);
        return;
    }
    face_rows* own = worker_rows[part - 1].data();
    if (job.strips_ready.load(std::memory_order_acquire) != 0) {
        const int32_t top = job.strip_top[k], bottom = job.strip_top[k + 1] - 1;
        uint16_t* walk = worker_walk[part - 1].data();
        for (uint32_t f = 0; f < face_count; ++f) {
            face_rows& r = own[f];
            if (!rows_of_face(f, r)) {
                walk[f] = 0;
                continue;
            }
            int32_t first, last;
            span_of_rows(r, first, last);
            uint16_t mark = r.corners == 4 ? static_cast<uint16_t>(FACE_QUAD | r.rows_code) : 0;
            if (last >= top && first <= bottom) mark |= FACE_IN_STRIP;
            walk[f] = mark;
        }
        count_share(job, k, own, share_work_new[k].data());
        share_counted_new[k] = true;
        while (job.order_ready.load(std::memory_order_acquire) == 0) workers_relax();
        draw_marked_strip(job, k, own, walk);
        return;
    }
    for (uint32_t f = 0; f < face_count; ++f) rows_of_face(f, own[f]);
    count_share(job, k, own, share_work_new[k].data());
    share_counted_new[k] = true;
    while (job.order_ready.load(std::memory_order_acquire) == 0) workers_relax();
    draw_strip(job, k, own, false);
}

// The first frame, on threads that are running already (the load's): no
// frame before it tells where the faces lie, and nothing is in the caches.
// Every thread projects chunks of the faces into screen_faces, as the frame
// on one thread does, each face once, and counts where the faces of its
// chunks lie; the caller waits for the chunks taken, sorts, divides the
// surface into strips of equal work, and each thread then draws a strip
// from the projected faces, walking all of them in the depth order.
constexpr uint32_t FACES_A_CHUNK = 512;

struct first_job {
    shaded_job strips;
    uint32_t chunks;
    std::atomic<uint32_t> next_chunk{0};
    std::atomic<uint32_t> chunks_done{0};
    bool counted[WORKERS_MAX_PARTS] = {};  // part k counted its chunks into part_work[k]
};

std::vector<int32_t> part_work[WORKERS_MAX_PARTS];

// The rows of a face already projected, its quadrilateral code taken once.
inline face_rows rows_of_screen_face(const face_screen& s) {
    face_rows r;
    r.corners = s.corners;
    for (int k = 0; k < 3; ++k) r.y[k] = s.y[k];
    if (s.corners == 4) {
        r.y[3] = s.y[3];
        r.rows_code = s.rows_code;
    }
    return r;
}

// The chunks a thread takes, projected and counted.
void project_chunks(first_job& job, uint32_t part) {
    const uint32_t n = face_count;
    const int32_t rows = job.strips.rows;
    int32_t* work = nullptr;
    for (uint32_t c = job.next_chunk.fetch_add(1); c < job.chunks; c = job.next_chunk.fetch_add(1)) {
        if (work == nullptr) {
            work = part_work[part].data();
            for (int32_t y = 0; y < 2 * (rows + 1); ++y) work[y] = 0;
            job.counted[part] = true;
        }
        const uint32_t from = c * FACES_A_CHUNK, to = from + FACES_A_CHUNK < n ? from + FACES_A_CHUNK : n;
        prepare_screen_range(job.strips.sort, from, to);
        face_screen* s = screen_faces.data();
        for (uint32_t f = from; f < to; ++f) {
            if (s[f].corners == 0) continue;
            if (s[f].corners == 4) s[f].rows_code = gx_quad_code(s[f].y[0], s[f].y[1], s[f].y[2], s[f].y[3]);
            add_row_work(rows_of_screen_face(s[f]), rows, work);
        }
        job.chunks_done.fetch_add(1, std::memory_order_release);
    }
}

// Strip k from the projected faces; keeps_order as for draw_strip.
void draw_projected_strip(shaded_job& job, uint32_t k, bool keeps_order) {
    gx_strip strip{job.strip_top[k], job.strip_top[k + 1] - 1, job.quad_state};
    if (!keeps_order && strip.top > strip.bottom) return;
    const face_screen* s = screen_faces.data();
    const uint32_t n = face_count;
    const int32_t top = strip.top, bottom = strip.bottom;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(&s[draw_order[i + 8]]);
        const face_screen& f = s[draw_order[i]];
        if (f.corners == 0) continue;
        const face_rows r = rows_of_screen_face(f);
        if (f.corners == 4) strip.quad_state = gx_quad_step(strip.quad_state, r.rows_code);
        int32_t first, last;
        span_of_rows(r, first, last);
        if (last < top || first > bottom) continue;
        if (f.corners == 4) {
            gx_strip_fill_quad(strip, f.x[0], f.y[0], f.x[1], f.y[1], f.x[2], f.y[2], f.x[3], f.y[3], f.shade);
        } else {
            gx_strip_fill_triangle(strip, f.x[0], f.y[0], f.x[1], f.y[1], f.x[2], f.y[2], f.shade);
        }
    }
    if (keeps_order) job.quad_state_after = strip.quad_state;
}

void first_part(void* context, uint32_t part) {
    first_job& job = *static_cast<first_job*>(context);
    shaded_job& strips = job.strips;
    project_chunks(job, part);
    if (part == 0) {
        // Every chunk was taken; those of other threads are being done.
        workers_wait([&] { return job.chunks_done.load(std::memory_order_acquire) == job.chunks; });
        const int32_t rows = strips.rows;
        int32_t* work = row_work.data();
        for (int32_t y = 0; y < 2 * (rows + 1); ++y) work[y] = 0;
        for (uint32_t p = 0; p <= strips.workers; ++p) {
            if (!job.counted[p]) continue;
            const int32_t* counts = part_work[p].data();
            for (int32_t y = 0; y < 2 * (rows + 1); ++y) work[y] += counts[y];
        }
        if (strips.sort) sort_draw_order();
        double equal[WORKERS_MAX_PARTS];
        for (uint32_t k = 0; k <= strips.workers; ++k) equal[k] = 1.0;
        divide_into_strips(strips, equal);
        strips.order_ready.store(1, std::memory_order_release);
        draw_projected_strip(strips, strips.workers, true);
    } else {
        workers_wait([&] { return strips.order_ready.load(std::memory_order_acquire) != 0; });
    }
    for (uint32_t k = strips.next_strip.fetch_add(1); k < strips.workers; k = strips.next_strip.fetch_add(1))
        draw_projected_strip(strips, k, false);
}

void render_first_frame_parts(bool sort, uint32_t parts) {
    first_job job;
    shaded_job& strips = job.strips;
    strips.sort = sort;
    strips.workers = parts - 1;
    strips.rows = gx_current.rows;
    strips.quad_state = gx_quad_state_of(gx_quad_order);
    job.chunks = (face_count + FACES_A_CHUNK - 1) / FACES_A_CHUNK;
    screen_faces.grow(face_count);
    const size_t work_size = 3 * (static_cast<size_t>(strips.rows) + 1);
    if (row_work.size() < work_size) row_work.resize(work_size);
    for (uint32_t k = 0; k < parts; ++k)
        if (part_work[k].size() < work_size) part_work[k].resize(work_size);
    workers_run(parts, first_part, &job);
    gx_quad_order_of(strips.quad_state_after, gx_quad_order);
}

void render_shaded_parts(bool sort, uint32_t parts) {
    shaded_job job;
    job.sort = sort;
    job.workers = parts - 1;
    job.rows = gx_current.rows;
    job.quad_state = gx_quad_state_of(gx_quad_order);
    for (uint32_t k = 0; k < job.workers; ++k) {
        worker_rows[k].grow(face_count);
        worker_walk[k].grow(face_count);
    }
    const size_t work_size = 3 * (static_cast<size_t>(job.rows) + 1);
    if (row_work.size() < work_size) row_work.resize(work_size);
    for (uint32_t k = 0; k < job.workers; ++k) {
        if (share_work[k].size() < work_size) share_work[k].resize(work_size);
        if (share_work_new[k].size() < work_size) share_work_new[k].resize(work_size);
    }
    workers_run(parts, shaded_part, &job);
    keep_counts_of_shares(job);
    learn_strip_speeds(job.workers + 1);
    gx_quad_order_of(job.quad_state_after, gx_quad_order);
}

}  // namespace

void render_set_parts(uint32_t parts, uint32_t from_faces) {
    frame_parts = parts < 1 ? 1 : parts > WORKERS_MAX_PARTS ? WORKERS_MAX_PARTS : parts;
    parts_from_faces = from_faces;
}

uint32_t render_parts() { return frame_parts; }

void render_forget_frames() { first_frame_drawn = false; }

uint32_t render_parts_for(uint32_t items) { return items >= parts_from_faces ? frame_parts : 1; }

void render_shaded(bool sort) {
    const bool first = !first_frame_drawn;
    first_frame_drawn = true;
    uint32_t parts = face_count >= parts_from_faces ? frame_parts : 1;
    // The corner order is always an order of the four corners; were it not,
    // the frame on one thread alone would know what to make of it.
    // A run's first frame is drawn only on threads that are there already.
    if (parts > 1 && gx_current.rows >= parts && gx_quad_state_of(gx_quad_order) != GX_QUAD_NO_STATE)
        parts = first ? std::min(parts, workers_running()) : workers_start(parts);
    else
        parts = 1;
    if (parts <= 1) {
        render_shaded_serial(sort);
    } else if (first) {
        render_first_frame_parts(sort, parts);
    } else {
        render_shaded_parts(sort, parts);
    }
}

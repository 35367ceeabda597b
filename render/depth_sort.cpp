// The depth order of the shaded frame: each face's depth key, and the stable
// sort of draw_order by those keys. The order persists between frames; every
// sort starts from the order the last one left.
#include <cstdint>
#include <vector>

#include "model/store.h"
#include "render/depth_key.h"
#include "render/render.h"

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

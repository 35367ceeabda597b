// Fixed-point trigonometry and the view matrix. The model is turned by
// rewriting every vertex of the model store in place, so turns compound; all
// of it is integer arithmetic except the one-off building of the tables.
#include "render/transform.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "model/store.h"
#include "base/wrap.h"

int32_t sin_table[360];
int32_t cos_table[360];
int32_t view_matrix[16];

// The radian angle is held in single precision before sine and cosine are
// taken of it; the tables depend on that rounding (sin 30 is 256, cos 60 is
// 255). Products by 512 truncate toward zero.
namespace {

struct trig_tables {
    int32_t sine[360], cosine[360];
};

template <typename Sine, typename Cosine>
constexpr trig_tables make_trig_tables(Sine sine, Cosine cosine) {
    trig_tables t{};
    for (int i = 0; i < 360; ++i) {
        const float theta = static_cast<float>(i * std::numbers::pi / 180.0);
        const double angle = static_cast<double>(theta);
        t.sine[i] = static_cast<int32_t>(512.0 * sine(angle));
        t.cosine[i] = static_cast<int32_t>(512.0 * cosine(angle));
    }
    return t;
}

#if defined(__GNUC__) && !defined(__clang__)
// GCC works the tables out as it compiles, with correctly rounded sine and
// cosine, as the C library's are for these angles (a test compares the two
// at run time): a run neither computes them nor touches the maths library.
constexpr trig_tables BUILT_TABLES =
    make_trig_tables([](double a) { return __builtin_sin(a); }, [](double a) { return __builtin_cos(a); });
#endif

}  // namespace

void build_trig_tables() {
#if defined(__GNUC__) && !defined(__clang__)
    const trig_tables& t = BUILT_TABLES;
#else
    const trig_tables t = make_trig_tables([](double a) { return std::sin(a); }, [](double a) { return std::cos(a); });
#endif
    std::copy(std::begin(t.sine), std::end(t.sine), sin_table);
    std::copy(std::begin(t.cosine), std::end(t.cosine), cos_table);
}

void mat_identity() {
    for (int32_t& e : view_matrix) e = 0;
    view_matrix[0] = 512;
    view_matrix[5] = 512;
    view_matrix[10] = 512;
    view_matrix[15] = 512;
}

// Whole degrees to a table index 0..359. For -360..32407 this is
// (angle + 360) mod 360; further out the sum would leave 16 bits, and every
// angle takes its remainder modulo 360 in the mathematical sense, which is
// the same thing wherever both are defined.
uint16_t angle_index(int16_t angle) {
    int32_t r = static_cast<int32_t>(angle) % 360;
    if (r < 0) r += 360;
    return static_cast<uint16_t>(r);
}

// The setters write only the elements of their own rotation and leave the
// rest of the matrix as it stands; mat_identity comes first.
void mat_rot_x(int16_t angle) {
    const uint16_t i = angle_index(angle);
    const int32_t s = sin_table[i], c = cos_table[i];
    view_matrix[4] = 0;   // m10
    view_matrix[5] = c;   // m11
    view_matrix[6] = -s;  // m12
    view_matrix[8] = 0;   // m20
    view_matrix[9] = s;   // m21
    view_matrix[10] = c;  // m22
}

void mat_rot_y(int16_t angle) {
    const uint16_t i = angle_index(angle);
    const int32_t s = sin_table[i], c = cos_table[i];
    view_matrix[0] = c;   // m00
    view_matrix[1] = 0;   // m01
    view_matrix[2] = s;   // m02
    view_matrix[8] = -s;  // m20
    view_matrix[9] = 0;   // m21
    view_matrix[10] = c;  // m22
}

void mat_rot_z(int16_t angle) {
    const uint16_t i = angle_index(angle);
    const int32_t s = sin_table[i], c = cos_table[i];
    view_matrix[0] = c;   // m00
    view_matrix[1] = s;   // m01
    view_matrix[4] = -s;  // m10
    view_matrix[5] = c;   // m11
}

// One row of the matrix applied to (x, y, z): low 32 bits of each product,
// wrapping sums, arithmetic shift of the whole sum, then the translation.
static inline int32_t matrix_row(const int32_t* m, int32_t x, int32_t y, int32_t z) {
    const int32_t sum = add32(add32(mul32(m[0], x), mul32(m[1], y)), mul32(m[2], z));
    return add32(sum >> 9, m[3]);
}

// Every vertex rewritten from view_matrix; each vertex is read whole before
// any of its coordinates is replaced. The matrix's rows are copied first, so
// that the stores to the vertices cannot make the loop read them again.
void transform_vertices() {
    int32_t m[12];
    std::copy(view_matrix, view_matrix + 12, m);
    const uint32_t n = point_count;
    for (uint32_t k = 0; k < n; ++k) {
        vertex& v = vertices[k];
        const int32_t x = v.x, y = v.y, z = v.z;
        v.x = matrix_row(m + 0, x, y, z);
        v.y = matrix_row(m + 4, x, y, z);
        v.z = matrix_row(m + 8, x, y, z);
    }
}

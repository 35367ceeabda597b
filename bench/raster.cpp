// The rasteriser's operations one at a time: clearing and copying a whole
// surface next to the plain memory operations on the same bytes, filled
// faces of three sizes, and lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/benchmarks.h"
#include "bench/scene.h"
#include "raster/gx.h"

namespace {

constexpr int16_t DITHERED = 25;   // a shade whose four pattern rows differ
constexpr size_t SURFACE_BYTES = 240 * 256;

gx_surface& spare_surface() {
    static gx_surface spare = {nullptr, 0, 0, 0};
    if (spare.pixels == nullptr) gx_new_surface(240, &spare);
    return spare;
}

void clear_surface(benchmark::State& state, int16_t shade) {
    bench_scene_ready();
    for (auto _ : state) {
        gx_clear(shade);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SURFACE_BYTES));
}

void memset_surface(benchmark::State& state) {
    bench_scene_ready();
    for (auto _ : state) {
        std::memset(bench_frame.pixels, 0x55, SURFACE_BYTES);
        benchmark::DoNotOptimize(bench_frame.pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SURFACE_BYTES));
}

// All 240 rows of 1024 pixels (256 bytes), surface to surface.
void copy_surface(benchmark::State& state) {
    bench_scene_ready();
    gx_surface& to = spare_surface();
    for (auto _ : state) {
        gx_copy(0, 0, 1023, 239, bench_frame, 0, 0, to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SURFACE_BYTES));
}

void memcpy_surface(benchmark::State& state) {
    bench_scene_ready();
    gx_surface& to = spare_surface();
    for (auto _ : state) {
        std::memcpy(to.pixels, bench_frame.pixels, SURFACE_BYTES);
        benchmark::DoNotOptimize(to.pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SURFACE_BYTES));
}

// The viewer's copy of its picture: 160 bytes of each of 240 rows.
void copy_picture(benchmark::State& state) {
    bench_scene_ready();
    for (auto _ : state) {
        gx_copy(0, 0, 639, 239, bench_frame, 0, 0, gx_display);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 240 * 160));
}

void memcpy_picture(benchmark::State& state) {
    bench_scene_ready();
    for (auto _ : state) {
        for (size_t row = 0; row < 240; ++row)
            std::memcpy(gx_display.pixels + row * 256, bench_frame.pixels + row * 256, 160);
        benchmark::DoNotOptimize(gx_display.pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 240 * 160));
}

// Face sizes: small is a few pixels, typical the size of an average face of
// the largest model at the default zoom, screen the whole picture. Each run
// moves the face by a pixel or two so the byte alignment of spans varies.
struct triangle {
    int16_t x1, y1, x2, y2, x3, y3;
};
constexpr triangle TRIANGLES[] = {
    {100, 100, 103, 101, 101, 104},   // small
    {100, 100, 109, 103, 102, 108},   // typical
    {0, 0, 639, 110, 60, 239},        // screen
};

struct quad {
    int16_t x0, y0, x1, y1, x2, y2, x3, y3;
};
constexpr quad QUADS[] = {
    {100, 100, 103, 100, 103, 103, 100, 103},   // small
    {100, 100, 109, 101, 108, 108, 99, 107},    // typical
    {0, 0, 639, 0, 639, 239, 0, 239},           // screen
};

void fill_triangle(benchmark::State& state, int size) {
    bench_scene_ready();
    const triangle t = TRIANGLES[size];
    int16_t step = 0;
    for (auto _ : state) {
        const auto dx = static_cast<int16_t>(step & 3), dy = static_cast<int16_t>((step >> 2) & 1);
        gx_fill_triangle(static_cast<int16_t>(t.x1 - dx), static_cast<int16_t>(t.y1 + dy),
                         static_cast<int16_t>(t.x2 - dx), static_cast<int16_t>(t.y2 + dy),
                         static_cast<int16_t>(t.x3 - dx), static_cast<int16_t>(t.y3 + dy), DITHERED);
        step = static_cast<int16_t>((step + 1) & 7);
        benchmark::ClobberMemory();
    }
}

void fill_quad(benchmark::State& state, int size) {
    bench_scene_ready();
    const quad q = QUADS[size];
    int16_t step = 0;
    for (auto _ : state) {
        const auto dx = static_cast<int16_t>(step & 3), dy = static_cast<int16_t>((step >> 2) & 1);
        gx_fill_quad(static_cast<int16_t>(q.x0 + dx), static_cast<int16_t>(q.y0 - dy),
                     static_cast<int16_t>(q.x1 + dx), static_cast<int16_t>(q.y1 - dy),
                     static_cast<int16_t>(q.x2 + dx), static_cast<int16_t>(q.y2 - dy),
                     static_cast<int16_t>(q.x3 + dx), static_cast<int16_t>(q.y3 - dy), DITHERED);
        step = static_cast<int16_t>((step + 1) & 7);
        benchmark::ClobberMemory();
    }
}

// A typical edge of the largest model (a dozen pixels), and the picture's
// diagonal.
void line(benchmark::State& state, bool long_line) {
    bench_scene_ready();
    int16_t step = 0;
    for (auto _ : state) {
        if (long_line)
            gx_line(0, step, 639, static_cast<int16_t>(239 - step), DITHERED);
        else
            gx_line(static_cast<int16_t>(100 + step), 100, static_cast<int16_t>(110 + step), 106, DITHERED);
        step = static_cast<int16_t>((step + 1) & 7);
        benchmark::ClobberMemory();
    }
}

}  // namespace

void register_clear_copy_benchmarks() {
    benchmark::RegisterBenchmark("gx_clear/shade_0", clear_surface, int16_t{0});
    benchmark::RegisterBenchmark("gx_clear/shade_25", clear_surface, DITHERED);
    benchmark::RegisterBenchmark("memset/61440_bytes", memset_surface);
    benchmark::RegisterBenchmark("gx_copy/whole_surface", copy_surface);
    benchmark::RegisterBenchmark("memcpy/61440_bytes", memcpy_surface);
    benchmark::RegisterBenchmark("gx_copy/picture_640x240", copy_picture);
    benchmark::RegisterBenchmark("memcpy/240_rows_of_160_bytes", memcpy_picture);
}

void register_shape_benchmarks() {
    const char* sizes[] = {"small", "typical", "screen"};
    for (int k = 0; k < 3; ++k)
        benchmark::RegisterBenchmark((std::string("gx_fill_triangle/") + sizes[k]).c_str(), fill_triangle, k);
    for (int k = 0; k < 3; ++k)
        benchmark::RegisterBenchmark((std::string("gx_fill_quad/") + sizes[k]).c_str(), fill_quad, k);
    benchmark::RegisterBenchmark("gx_line/typical", line, false);
    benchmark::RegisterBenchmark("gx_line/diagonal", line, true);
}

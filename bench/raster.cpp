// The rasteriser's operations one at a time: clearing and copying a whole
// surface next to the plain memory operations on the same bytes, filled
// faces of three sizes, and lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/scene.h"
#include "raster/gx.h"

namespace {

constexpr int16_t DITHERED = 25;  // a shade whose four pattern rows differ
constexpr size_t SURFACE_BYTES = 240 * 256;

// A second 240-row surface to copy into. Its bytes start at the same offset
// within a 64-byte line as the frame surface's: the C library's copy of one
// large block slows down more than tenfold on this machine when the two
// addresses differ by other than a multiple of 64, which would make the plain
// copy a poor yardstick. (gx_copy moves one row at a time and is not
// affected.)
gx_surface& spare_surface() {
    static std::vector<uint8_t> memory(SURFACE_BYTES + 64);
    static gx_surface spare = {nullptr, 256, 240, 0};
    if (spare.pixels == nullptr) {
        const auto frame_offset = reinterpret_cast<uintptr_t>(bench_frame.pixels) & 63u;
        const auto base_offset = reinterpret_cast<uintptr_t>(memory.data()) & 63u;
        spare.pixels = memory.data() + ((64u + frame_offset - base_offset) & 63u);
    }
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

// Face sizes: small is a few pixels over two or three rows; typical is the
// average face of the largest model at the default zoom, about 19 pixels
// over four or five rows; screen covers the picture. Each run moves the face
// by a pixel or two so the byte alignment of its spans varies.
struct triangle {
    int16_t x1, y1, x2, y2, x3, y3;
};
constexpr triangle TRIANGLES[] = {
    {100, 100, 103, 101, 101, 102},  // small
    {100, 100, 106, 102, 102, 105},  // typical
    {0, 0, 639, 110, 60, 239},       // screen
};

struct quad {
    int16_t x0, y0, x1, y1, x2, y2, x3, y3;
};
constexpr quad QUADS[] = {
    {100, 100, 102, 100, 102, 102, 100, 102},  // small
    {100, 100, 105, 101, 104, 105, 99, 104},   // typical
    {0, 0, 639, 0, 639, 239, 0, 239},          // screen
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
        gx_fill_quad(static_cast<int16_t>(q.x0 + dx), static_cast<int16_t>(q.y0 - dy), static_cast<int16_t>(q.x1 + dx),
                     static_cast<int16_t>(q.y1 - dy), static_cast<int16_t>(q.x2 + dx), static_cast<int16_t>(q.y2 - dy),
                     static_cast<int16_t>(q.x3 + dx), static_cast<int16_t>(q.y3 - dy), DITHERED);
        step = static_cast<int16_t>((step + 1) & 7);
        benchmark::ClobberMemory();
    }
}

// A typical edge of the largest model at the default zoom (five pixels), and
// the picture's diagonal.
void line(benchmark::State& state, bool long_line) {
    bench_scene_ready();
    int16_t step = 0;
    for (auto _ : state) {
        if (long_line)
            gx_line(0, step, 639, static_cast<int16_t>(239 - step), DITHERED);
        else
            gx_line(static_cast<int16_t>(100 + step), 100, static_cast<int16_t>(104 + step), 103, DITHERED);
        step = static_cast<int16_t>((step + 1) & 7);
        benchmark::ClobberMemory();
    }
}

// Ours against the plain memory operation in alternating blocks of eight
// calls, so that both see the same state of a busy machine; the counter
// "ratio" is our time over the plain one (the Time column is for one block
// of each).
void clear_0() { gx_clear(0); }
void clear_dithered() { gx_clear(DITHERED); }
void set_surface() {
    std::memset(bench_frame.pixels, 0x55, SURFACE_BYTES);
    benchmark::DoNotOptimize(bench_frame.pixels);
}
void copy_whole() { gx_copy(0, 0, 1023, 239, bench_frame, 0, 0, spare_surface()); }
void copy_bytes() {
    std::memcpy(spare_surface().pixels, bench_frame.pixels, SURFACE_BYTES);
    benchmark::DoNotOptimize(spare_surface().pixels);
}
void copy_frame_picture() { gx_copy(0, 0, 639, 239, bench_frame, 0, 0, gx_display); }
void copy_picture_rows() {
    for (size_t row = 0; row < 240; ++row)
        std::memcpy(gx_display.pixels + row * 256, bench_frame.pixels + row * 256, 160);
    benchmark::DoNotOptimize(gx_display.pixels);
}

void paired(benchmark::State& state, void (*ours)(), void (*plain)()) {
    bench_scene_ready();
    spare_surface();
    using clock = std::chrono::steady_clock;
    clock::duration ours_time{}, plain_time{};
    for (auto _ : state) {
        const clock::time_point start = clock::now();
        for (int k = 0; k < 8; ++k) {
            ours();
            benchmark::ClobberMemory();
        }
        const clock::time_point middle = clock::now();
        for (int k = 0; k < 8; ++k) {
            plain();
            benchmark::ClobberMemory();
        }
        ours_time += middle - start;
        plain_time += clock::now() - middle;
    }
    if (plain_time.count() > 0)
        state.counters["ratio"] = static_cast<double>(ours_time.count()) / static_cast<double>(plain_time.count());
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
    benchmark::RegisterBenchmark("gx_clear_vs_memset/shade_0", paired, clear_0, set_surface);
    benchmark::RegisterBenchmark("gx_clear_vs_memset/shade_25", paired, clear_dithered, set_surface);
    benchmark::RegisterBenchmark("gx_copy_vs_memcpy/whole_surface", paired, copy_whole, copy_bytes);
    benchmark::RegisterBenchmark("gx_copy_vs_memcpy/picture_640x240", paired, copy_frame_picture, copy_picture_rows);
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

// The drawing-order step on the depth keys of the largest model at the
// default view, against the bubble sort it stands for: n - 1 full passes of
// adjacent strictly-less exchanges. Both start from the face order that face
// preparation leaves, restored before each run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/scene.h"
#include "model/store.h"
#include "render/render.h"

namespace {

std::vector<uint16_t> first_order;

void keys_ready() {
    bench_scene_ready();
    compute_depth_keys();
    first_order.resize(face_count);
    for (uint16_t f = 0; f < face_count; ++f) first_order[f] = f;
}

void restore_order() { std::memcpy(draw_order, first_order.data(), first_order.size() * sizeof(uint16_t)); }

void bubble_sort_draw_order() {
    const uint16_t n = face_count;
    if (n < 2) return;
    for (uint16_t pass = 0; pass < n - 1; ++pass) {
        for (uint16_t k = 0; k < n - 1 - pass; ++k) {
            if (depth_keys[draw_order[k]] < depth_keys[draw_order[k + 1]]) {
                const uint16_t kept = draw_order[k];
                draw_order[k] = draw_order[k + 1];
                draw_order[k + 1] = kept;
            }
        }
    }
}

// Both sorts must give one order, or the comparison means nothing.
bool sorts_agree() {
    restore_order();
    bubble_sort_draw_order();
    const std::vector<uint16_t> bubbled(draw_order, draw_order + face_count);
    restore_order();
    sort_draw_order();
    return std::memcmp(bubbled.data(), draw_order, bubbled.size() * sizeof(uint16_t)) == 0;
}

void radix_order(benchmark::State& state) {
    keys_ready();
    if (!sorts_agree()) state.SkipWithError("sort_draw_order and the bubble sort disagree");
    for (auto _ : state) {
        restore_order();
        sort_draw_order();
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = face_count;
}

void bubble_order(benchmark::State& state) {
    keys_ready();
    for (auto _ : state) {
        restore_order();
        bubble_sort_draw_order();
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = face_count;
}

}  // namespace

void register_sort_benchmarks() {
    benchmark::RegisterBenchmark("sort_draw_order/10240_keys", radix_order)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("bubble_sort/10240_keys", bubble_order)->Unit(benchmark::kMillisecond);
}

// Whole frames of the largest model at the default view, and the two passes
// that load it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/benchmarks.h"
#include "bench/scene.h"
#include "model/rok.h"
#include "model/store.h"
#include "files/model_file.h"
#include "pictures/png.h"
#include "render/mesh_view.h"
#include "render/render.h"
#include "viewer/settings.h"

namespace {

// One shaded frame: depth keys, drawing order and every face filled; with
// sort false the frame after a zoom key, which reuses the last keys and order.
void shaded_frames(benchmark::State& state, bool sort) {
    bench_scene_ready();
    for (auto _ : state) {
        render_shaded(sort);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = face_count;
}

void shaded_frame(benchmark::State& state) { shaded_frames(state, true); }
void shaded_frame_skip_sort(benchmark::State& state) { shaded_frames(state, false); }

// A shaded frame 5 ms after the last, as at a key press: the caches and the
// CPU have cooled meanwhile. The pause is not timed.
void shaded_frame_after_pause(benchmark::State& state) {
    bench_scene_ready();
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = std::chrono::steady_clock::now();
        render_shaded(true);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// A frame of the mesh view after a drag of one pixel: every point turned
// and projected, every face lit, sorted and filled. Paired with
// shaded_frame, the original view's frame of the same model.
void mesh_view_frame(benchmark::State& state) {
    bench_scene_ready();
    mesh_view_begin(30, 30, 0, 1.0);
    for (auto _ : state) {
        mesh_view_turn_y(0.35);
        mesh_view_draw(false, 49);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = face_count;
}

void wire_frame(benchmark::State& state) {
    bench_scene_ready();
    for (auto _ : state) {
        render_wireframe();
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = line_count;
}

// What the viewer's loop does per shaded frame besides the key: draw, copy
// the picture to the display, clear the frame surface.
void viewer_frame(benchmark::State& state) {
    bench_scene_ready();
    for (auto _ : state) {
        render_shaded(true);
        gx_copy(0, 0, 639, 239, bench_frame, 0, 0, gx_display);
        gx_clear(background_shade);
        benchmark::ClobberMemory();
    }
}

// The picture of a shaded frame written as the --output PNG, as a run
// writes it: the pixel repacking, libpng and deflate, the scratch file
// beside the picture and its renaming (a picture is only ever written to a
// regular file, so the file lies beside the model in the scratch folder).
void png_of_frame(benchmark::State& state) {
    bench_scene_ready();
    render_shaded(true);
    gx_copy(0, 0, 639, 239, bench_frame, 0, 0, gx_display);
    const std::string path = bench_model_path() + ".png";
    for (auto _ : state) {
        if (!png_write_display(path.c_str(), gx_display.pixels)) {
            state.SkipWithError("cannot write the picture");
            break;
        }
    }
    std::remove(path.c_str());
}

// The deflate of that picture alone, with the writer's settings: what the
// compression of a picture costs against the frame that drew it.
void png_deflate_of_frame(benchmark::State& state) {
    bench_scene_ready();
    render_shaded(true);
    gx_copy(0, 0, 639, 239, bench_frame, 0, 0, gx_display);
    for (auto _ : state) {
        const size_t size = png_deflate_display(gx_display.pixels);
        if (size == 0) {
            state.SkipWithError("deflate failed");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
}

// Check pass and load pass of the largest file, as the viewer's start-up
// runs them; the store they allocate is released after each run.
void load_largest(benchmark::State& state) {
    char program[] = "moxelfx";
    std::string path = bench_model_path();
    char* argv[] = {program, path.data(), nullptr};
    bench_scene_forget();
    store_reset();
    {
        quiet_stdout quiet;
        for (auto _ : state) {
            check_model(2, argv);
            load_model(2, argv);
            benchmark::ClobberMemory();
            store_reset();
        }
    }
    state.counters["records"] = 3 * 10240;
}

// The two passes alone, on the file already in memory.
void load_largest_in_memory(benchmark::State& state) {
    file_contents file{};
    if (!file_read_whole(bench_model_path().c_str(), &file)) {
        state.SkipWithError("cannot read the model file");
        return;
    }
    bench_scene_forget();
    store_reset();
    for (auto _ : state) {
        rok_result check = rok_check(file.data, file.size, nullptr, nullptr);
        rok_result load = rok_load(file.data, file.size, nullptr, nullptr);
        benchmark::DoNotOptimize(check);
        benchmark::DoNotOptimize(load);
        benchmark::ClobberMemory();
        store_reset();
    }
    file_release_whole(&file);
    state.counters["records"] = 3 * 10240;
}

}  // namespace

void register_frame_benchmarks() {
    benchmark::RegisterBenchmark("shaded_frame/10240_faces", shaded_frame)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("shaded_frame_after_pause/10240_faces", shaded_frame_after_pause)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(100);
    benchmark::RegisterBenchmark("shaded_frame_skip_sort/10240_faces", shaded_frame_skip_sort)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("viewer_frame_draw_copy_clear/10240_faces", viewer_frame)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("mesh_view_frame/10240_faces", mesh_view_frame)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("wire_frame/10240_lines", wire_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("png_output/shaded_frame", png_of_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("png_deflate/shaded_frame", png_deflate_of_frame)->Unit(benchmark::kMicrosecond);
}

void register_loader_benchmarks() {
    // Wall time, as the viewer waits for the passes.
    benchmark::RegisterBenchmark("check_and_load/largest_file", load_largest)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("check_and_load/largest_file_in_memory", load_largest_in_memory)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// The cost of one frame of an animated GIF recording (--record=NAME.gif):
// finding what changed since the frame before, doubling the rows and
// giflib's compression, into a scratch file that is dropped afterwards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/scene.h"
#include "model/store.h"
#include "pictures/gif.h"
#include "host/vram.h"
#include "render/render.h"
#include "render/transform.h"
#include "viewer/settings.h"

namespace {

constexpr uint32_t greys[4] = {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000};

// The largest model shaded as the viewer shows it, then after one Right.
struct two_pictures {
    std::vector<uint8_t> first, turned;
};

std::vector<uint8_t> shaded_picture() {
    render_shaded(true);
    std::vector<uint8_t> picture(VRAM_SIZE);
    std::memcpy(picture.data(), bench_frame.pixels, VRAM_ROWS * VRAM_STRIDE);
    gx_clear(background_shade);
    return picture;
}

two_pictures turntable_pictures() {
    bench_scene_ready();
    two_pictures p;
    p.first = shaded_picture();
    mat_identity();
    mat_rot_y(30);
    transform_vertices();
    p.turned = shaded_picture();
    bench_scene_forget();  // the store holds the model turned
    return p;
}

std::string scratch_gif() { return "/tmp/moxel-bench-" + std::to_string(getpid()) + ".gif"; }

// Frames of a and b in turn; a fresh recording every 256 frames keeps the
// scratch file small.
void record_frames(benchmark::State& state, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const std::string path = scratch_gif();
    gif_recording* recording = gif_begin(path.c_str(), greys);
    if (recording == nullptr) {
        state.SkipWithError("cannot start a GIF in /tmp");
        return;
    }
    unsigned frames = 0;
    for (auto _ : state) {
        if (!gif_add_frame(recording, (frames++ % 2 == 0 ? a : b).data())) {
            state.SkipWithError("a GIF frame could not be written");
            return;
        }
        if (frames % 256 == 0) {
            state.PauseTiming();
            gif_abandon(recording);
            recording = gif_begin(path.c_str(), greys);
            state.ResumeTiming();
        }
    }
    gif_abandon(recording);
}

void gif_turntable_frame(benchmark::State& state) {
    const two_pictures p = turntable_pictures();
    record_frames(state, p.first, p.turned);
}

// Nothing changed: the search for a change and a one-pixel frame.
void gif_unchanged_frame(benchmark::State& state) {
    const two_pictures p = turntable_pictures();
    record_frames(state, p.first, p.first);
}

}  // namespace

void register_record_benchmarks() {
    benchmark::RegisterBenchmark("gif_frame/turntable_step_10240_faces", gif_turntable_frame)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("gif_frame/unchanged", gif_unchanged_frame)->Unit(benchmark::kMicrosecond);
}

// What the benchmarks share: the largest model written to a scratch file and
// loaded into the model store as the viewer would show it at start-up, the
// frame surface it is drawn into, and a way to silence standard output while
// the loader's passes report their progress.
#pragma once
#include <string>

#include "raster/gx.h"

// Path of the scratch file holding the largest model; written on first use
// and removed at exit.
const std::string& bench_model_path();

// Loads the largest model (unless the store already holds it), prepares its
// faces and selects the cleared frame surface, with the default view
// settings: the state of the viewer just before its first frame.
void bench_scene_ready();
// The model store no longer holds the scene (a benchmark reloaded or reset it).
void bench_scene_forget();

extern gx_surface bench_frame;  // 240-row frame surface, current after bench_scene_ready

// Standard output goes to /dev/null while one of these lives.
struct quiet_stdout {
    quiet_stdout();
    ~quiet_stdout();
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;
    int saved;
};

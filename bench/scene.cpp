// The benchmarks' shared scene: the largest model, loaded once, in the state
// the viewer's start-up leaves it in.
#include "bench/scene.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "model/rok.h"
#include "model/store.h"
#include "render/render.h"
#include "render/transform.h"
#include "tools/big_model.h"
#include "viewer/settings.h"

// Sets up the benchmark scene on demand: the model text goes to a scratch file, the loader reads
// it with output silenced, then tables, faces, settings and frame follow. A flag lets later calls
// return at once. Clearing it makes the next call reload the store, while the scratch file and the
// surface are reused.
gx_surface bench_frame = {nullptr, 0, 0, 0};

namespace {

bool scene_loaded = false;
std::string model_path;

void remove_model_file() {
    if (!model_path.empty()) unlink(model_path.c_str());
}

}  // namespace

quiet_stdout::quiet_stdout() {
    // Text buffered earlier must reach the real output before descriptor 1 changes.
    std::fflush(stdout);
    saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, 1);
        close(null_fd);
    }
}

quiet_stdout::~quiet_stdout() {
    // Flushed while descriptor 1 is still redirected, so buffered progress text doesn't surface
    // after the restore.
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
}

const std::string& bench_model_path() {
    if (!model_path.empty()) return model_path;
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/moxel-bench-XXXXXX.rok";
    // The 4 is the length of ".rok", which mkstemps keeps while replacing the six X's in place.
    const int fd = mkstemps(name.data(), 4);
    const std::string text = big_model_text();
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::fprintf(stderr, "bench: cannot write the model file %s\n", name.c_str());
        std::exit(1);
    }
    close(fd);
    model_path = name;
    std::atexit(remove_model_file);
    return model_path;
}

void bench_scene_ready() {
    if (scene_loaded) return;
    char program[] = "moxelfx";
    // A copy, because argv needs writable characters.
    std::string path = bench_model_path();
    char* argv[] = {program, path.data(), nullptr};
    {
        quiet_stdout quiet;
        store_reset();
        check_model(2, argv);
        load_model(2, argv);
    }
    build_trig_tables();
    prepare_faces();
    settings_reset();
    if (bench_frame.pixels == nullptr) gx_new_surface(240, &bench_frame);
    gx_select(&bench_frame);
    gx_clear(0);
    scene_loaded = true;
}

void bench_scene_forget() { scene_loaded = false; }

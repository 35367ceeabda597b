// Peak resident memory of the viewer itself: a headless run on the largest
// model with a few turns, a zoom and both display modes. The figure comes
// from tools/peak_rss, which starts the viewer from a process of its own
// size: a child of this process would be charged with the pages of the
// benchmarks as well.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/benchmarks.h"
#include "bench/scene.h"

extern char** environ;

long viewer_peak_rss_kib() {
    const std::string& path = bench_model_path();
    const size_t slash = path.rfind('/');
    // The viewer reads a leading '/' as an option, so it runs in the file's
    // folder and gets the bare name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string wrapper = PEAK_RSS_PATH, program = MOXELFX_PATH;
    std::string display = "--display=none", keys = "--keys=Up,Left,PgUp,Insert,w,p,Esc";
    char* argv[] = {wrapper.data(), program.data(), display.data(), keys.data(), name.data(), nullptr};

    std::string report = path + ".rss";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, wrapper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    long kib = 0;
    if (failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (std::FILE* in = std::fopen(report.c_str(), "r")) {
            if (std::fscanf(in, "%ld", &kib) != 1) kib = 0;
            std::fclose(in);
        }
    }
    unlink(report.c_str());
    if (kib <= 0) std::fprintf(stderr, "bench: the headless viewer run failed\n");
    return kib;
}

// Peak resident memory of the viewer itself: a headless run on the largest
// model with a few turns, a zoom and both display modes, measured from the
// kernel's account of the finished child.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "bench/benchmarks.h"
#include "bench/scene.h"

extern char** environ;

long viewer_peak_rss_kib() {
    const std::string& path = bench_model_path();
    const size_t slash = path.rfind('/');
    // The viewer reads a leading '/' as an option, so it runs in the file's
    // folder and gets the bare name.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string program = MOXELFX_PATH, display = "--display=none", keys = "--keys=Up,Left,PgUp,Insert,w,p,Esc";
    char* argv[] = {program.data(), display.data(), keys.data(), name.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return 0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: the headless viewer run failed\n");
        return 0;
    }
    return usage.ru_maxrss;
}

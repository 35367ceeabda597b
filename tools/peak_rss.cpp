// Runs a program and prints the peak resident memory of that program alone,
// in KiB, as the kernel accounts it when the program has ended. The program's
// standard output and error go to /dev/null. A small wrapper, so that the
// memory of whoever wants the figure does not count towards it (a child made
// with fork inherits its parent's resident pages until it runs the program).
//
//   peak_rss [-t] PROGRAM [ARGUMENTS...]
// With -t the wall-clock time of the run follows, in milliseconds, from just
// before the program is started to its end, and then the processor time
// the program used (user and system), in milliseconds. The exit status is the
// program's own (128 + signal when a signal ended it).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

static double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int main(int argc, char** argv) {
    const bool timed = argc > 1 && std::strcmp(argv[1], "-t") == 0;
    if (timed) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak_rss [-t] PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            close(null_fd);
        }
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 127;
    const double elapsed = now_ms() - start;
    if (timed) {
        const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        std::printf("%ld %.3f %.3f\n", usage.ru_maxrss, elapsed, cpu);
    } else {
        std::printf("%ld\n", usage.ru_maxrss);
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

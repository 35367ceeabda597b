// The contained child: fork, limits with setrlimit, the result back through
// a pipe, and the child's end read from its wait status.
#include "process/contained.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

namespace {

// The address space the process holds now: the child's ceiling is this
// plus its allowance, so that what the parent already holds (much more
// under the address sanitizer, which reserves its shadow early) does not
// count against the work.
size_t address_space_now() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void run_child(const contained_limits& limits, const contained_work& work, int out_fd) {
    if (limits.in_child) limits.in_child();
    const rlimit core = {0, 0};
    setrlimit(RLIMIT_CORE, &core);
    const rlim_t cpu = limits.cpu_seconds;
    const rlimit cpu_limit = {cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpu_limit);
    const rlim_t space = address_space_now() + 3 * limits.memory_bytes;
    const rlimit space_limit = {space, space};
    setrlimit(RLIMIT_AS, &space_limit);
    std::string out;
    char tag = 'E';
    try {
        tag = work(&out) ? 'R' : 'E';
    } catch (const std::bad_alloc&) {
        out = "ran out of memory";
    } catch (const std::exception& e) {
        out = e.what();
    }
    const bool sent = write_all(out_fd, &tag, 1) && write_all(out_fd, out.data(), out.size());
    _exit(sent ? 0 : 3);
}

// Resident memory of a process, in bytes; 0 when it cannot be read.
size_t resident_bytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string end_of(int status, bool killed, bool too_big) {
    if (too_big) return "ran out of memory";
    if (killed) return "took too long";
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU) return "took too long";
        if (sig == SIGKILL) return "was killed";
        if (sig == SIGABRT) return "aborted";
        return std::string("crashed (") + strsignal(sig) + ")";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        return "failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return "ended without a result";
}

}  // namespace

bool contained_run(const contained_limits& limits, const contained_work& work, std::string* result, std::string* error,
                   bool* child_failed) {
    *child_failed = false;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        run_child(limits, work, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    const double started = now_seconds();
    const double deadline = started + limits.wall_seconds;
    // The resident memory the parent's own pages account for: the child
    // shares them until it writes to them.
    const size_t resident_at_start = resident_bytes(getpid());
    std::string got;
    bool killed = false, too_big = false;
    double next_report = started + 0.25;
    char buffer[1 << 16];
    for (;;) {
        const double left = deadline - now_seconds();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p = {pipe_fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, std::min(20, static_cast<int>(left * 1000) + 1));
        if (ready == 0) {
            if (resident_bytes(pid) > resident_at_start + limits.memory_bytes) {
                kill(pid, SIGKILL);
                killed = too_big = true;
                break;
            }
            if (limits.waiting && now_seconds() >= next_report) {
                limits.waiting(now_seconds() - started);
                next_report += 0.25;
            }
        }
        if (ready <= 0) continue;
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const bool clean = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !got.empty();
    if (!clean) {
        *error = end_of(status, killed, too_big);
        *child_failed = true;
        return false;
    }
    if (got[0] != 'R') {
        *error = got.substr(1);
        return false;
    }
    *result = got.substr(1);
    return true;
}

bool contained_stderr_is_terminal() { return isatty(2) == 1; }

double contained_clock_seconds() { return now_seconds(); }

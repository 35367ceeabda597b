// The contained child: fork, limits with setrlimit, confinement, notes and
// the result back through a pipe, and the child's end read from its wait
// status. On the pipe, each note is 'N', its length in four bytes of the
// machine's order and its bytes; then 'R' (a result) or 'E' (a message) and
// the rest until the end.
#include "process/contained.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "process/confine.h"

namespace {

int child_pipe = -1;  // in the child: its end of the pipe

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

[[noreturn]] void run_child(const contained_limits& limits, const contained_work& work, int out_fd, pid_t parent) {
    // Killed when the parent ends; a parent that ended before this line
    // has already left the child to another.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(4);
    if (limits.in_child) limits.in_child();
    out_fd = confine_descriptors(out_fd);
    child_pipe = out_fd;
    const rlimit core = {0, 0};
    setrlimit(RLIMIT_CORE, &core);
    const rlim_t cpu = limits.cpu_seconds;
    const rlimit cpu_limit = {cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpu_limit);
    const rlim_t space = address_space_now() + 3 * limits.memory_bytes;
    const rlimit space_limit = {space, space};
    setrlimit(RLIMIT_AS, &space_limit);
    confine_process(limits.readable);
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

// Hands the notes at the front of got, from at on, to noted, and moves at
// past them; stops at a note not yet whole, or at the result's tag.
void take_notes(const std::string& got, size_t* at, const contained_limits& limits) {
    while (got.size() > *at && got[*at] == 'N') {
        uint32_t length = 0;
        if (got.size() - *at < 1 + sizeof length) return;
        std::memcpy(&length, got.data() + *at + 1, sizeof length);
        if (got.size() - *at - 1 - sizeof length < length) return;
        if (limits.noted) limits.noted(got.substr(*at + 1 + sizeof length, length));
        *at += 1 + sizeof length + length;
    }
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
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start a process: ") + std::strerror(errno);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        run_child(limits, work, pipe_fds[1], parent);
    }
    close(pipe_fds[1]);
    const double started = now_seconds();
    const double deadline = started + limits.wall_seconds;
    // The resident memory the parent's own pages account for: the child
    // shares them until it writes to them.
    const size_t resident_at_start = resident_bytes(getpid());
    std::string got;
    size_t at = 0;  // where the notes end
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
        take_notes(got, &at, limits);
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const bool clean = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got.size() > at && got[at] != 'N';
    if (!clean) {
        *error = end_of(status, killed, too_big);
        *child_failed = true;
        return false;
    }
    if (got[at] != 'R') {
        *error = got.substr(at + 1);
        return false;
    }
    *result = got.substr(at + 1);
    return true;
}

void contained_note(const std::string& note) {
    if (child_pipe < 0) return;
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(note.size(), UINT32_MAX));
    char head[1 + sizeof length] = {'N'};
    std::memcpy(head + 1, &length, sizeof length);
    write_all(child_pipe, head, sizeof head);
    write_all(child_pipe, note.data(), length);
}

bool contained_in_child() { return child_pipe >= 0; }

bool contained_stderr_is_terminal() { return isatty(2) == 1; }

double contained_clock_seconds() { return now_seconds(); }

// Child processes for tests: posix_spawn with three pipes, drained together
// through poll so that a chatty child never blocks on a full pipe.
#include "tests/support/run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Our environment with the entries of extra set on top (same name replaced).
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& e : extra) {
            replaced = replaced || e.compare(0, name.size(), name) == 0;
        }
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads what is there; closes the descriptor at end of file.
void drain(int* fd, std::string* into) {
    char chunk[65536];
    const ssize_t n = read(*fd, chunk, sizeof chunk);
    if (n > 0) {
        into->append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd);
    }
}

void feed(int* fd, const std::string& input, size_t* written) {
    const ssize_t n = write(*fd, input.data() + *written, input.size() - *written);
    if (n > 0) *written += static_cast<size_t>(n);
    if ((n < 0 && errno != EINTR && errno != EAGAIN) || *written == input.size()) close_fd(fd);
}

pid_t spawn_child(const std::string& path, const std::vector<std::string>& args, const run_options& options,
                  const int in[2], const int out[2], const int err[2]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    // The child starts with default signal handling and no blocked signals,
    // whatever the test process has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipe_signal;
    sigemptyset(&none);
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    // A process group of its own, so that a timeout ends whatever the child
    // started in the background too (an X server, a viewer).
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_strings = {path};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(options.env);
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<char*> envp = pointers_to(env_strings);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Moves the child's output into result and its input out of options until
// all pipes are closed or the time is up.
void exchange(pid_t pid, int in_fd, int out_fd, int err_fd, const run_options& options, run_result* result) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::seconds(options.timeout_seconds);
    size_t written = 0;
    if (options.input.empty()) close_fd(&in_fd);
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            result->timed_out = true;
            break;
        }
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) drain(&out_fd, &result->out);
        if (fds[1].revents != 0) drain(&err_fd, &result->err);
        if (fds[2].revents & POLLOUT)
            feed(&in_fd, options.input, &written);
        else if (fds[2].revents != 0)
            close_fd(&in_fd);
    }
    close_fd(&in_fd);
    close_fd(&out_fd);
    close_fd(&err_fd);
}

}  // namespace

run_result run_program(const std::string& path, const std::vector<std::string>& args, const run_options& options) {
    // A child that stops reading its input must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    run_result result;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return result;
    }
    const pid_t pid = spawn_child(path, args, options, in, out, err);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }
    result.started = true;
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    exchange(pid, in[1], out[0], err[0], options, &result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

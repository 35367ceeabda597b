// The trial run: posix_spawn with a pipe on the child's standard error, read
// until it closes or the time is up.
#include "host/trial_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/utf8.h"

// trial_run turns one child process into a verdict. spawn_child starts it, collect gathers what it
// writes until end of file or the deadline, and waitpid then supplies the exit status. Only a
// child that finished in time with status 0 is accepted; otherwise last_line picks the reason out
// of the gathered text, and a made-up one stands in when that is empty or the time ran out.
extern char** environ;

namespace {

// The last line of text that is not empty, without its newline.
std::string last_line(const std::string& text) {
    // Trailing line ends are skipped first: for "a\nb\n" end is 2, the newline before it is at 1,
    // and the result is "b". Text of nothing but line ends gives "".
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return "";
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end + 1 - (start == std::string::npos ? 0 : start + 1));
}

bool spawn_child(const std::vector<std::string>& args, int err_fd, pid_t* pid) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate on standard error does not inherit O_CLOEXEC, so it survives the exec while
    // both original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    const int failure = posix_spawn(pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code, so it is put in errno for the caller.
    errno = failure;
    return failure == 0;
}

// Reads the child's messages until it closes its end; false when the time ran out.
bool collect(int fd, unsigned timeout_ms, std::string* messages) {
    // One fixed deadline covers all rounds, so a child that keeps writing cannot extend its time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p = {fd, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0;
        char chunk[512];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        messages->append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

trial_result trial_run(const std::vector<std::string>& args, const std::string& file, unsigned timeout_ms,
                       bool pass_on) {
    trial_result result;
    const std::string shown = host_shown_name(file);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        result.reason = "cannot try " + shown + ": " + std::strerror(errno);
        return result;
    }
    pid_t pid = 0;
    const bool started = spawn_child(args, pipe_fds[1], &pid);
    // Saved now, because the close calls below may overwrite errno.
    const int spawn_errno = errno;
    // While this process held a write end open, read would never report end of file.
    close(pipe_fds[1]);
    if (!started) {
        close(pipe_fds[0]);
        result.reason = "cannot try " + shown + ": " + std::strerror(spawn_errno);
        return result;
    }
    std::string messages;
    const bool in_time = collect(pipe_fds[0], timeout_ms, &messages);
    close(pipe_fds[0]);
    if (!in_time) kill(pid, SIGKILL);
    int status = 0;
    // A killed child is waited for too, so that no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (pass_on) std::fputs(messages.c_str(), stderr);
    result.accepted = in_time && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (result.accepted) return result;
    result.reason = last_line(messages);
    // After a timeout the reason is replaced below by one the child never printed, so it does not
    // count as shown.
    result.reason_shown = pass_on && in_time && !result.reason.empty();
    if (!in_time) {
        result.reason = shown + " takes too long to load";
    } else if (result.reason.empty() && WIFEXITED(status)) {
        result.reason = "cannot show " + shown + " (status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (result.reason.empty()) {
        result.reason = "cannot show " + shown + " (" + strsignal(WTERMSIG(status)) + ")";
    }
    return result;
}

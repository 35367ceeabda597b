// Forked children with their output streams caught in scratch files.
#include "tests/support/child_run.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// The status a child ends with when the function under test returns.
constexpr int RETURNED_STATUS = 199;

std::string read_all(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    return text;
}

child_result run_in_child(const std::function<void()>& body) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(RETURNED_STATUS);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    child_result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.returned = r.status == RETURNED_STATUS;
    r.out = read_all(out);
    r.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

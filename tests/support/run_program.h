// Runs a built program as a child process and captures what it prints, for
// tests that check a program from the outside (messages, exit status,
// pictures it writes).
#pragma once
#include <string>
#include <vector>

struct run_options {
    std::string input;               // fed to standard input, then end of file
    std::vector<std::string> env;    // "NAME=value" entries set on top of ours
    unsigned timeout_seconds = 120;  // a safety net against a hung child, not a test of speed
    std::string cwd;                 // the child's current folder; empty: ours
};

struct run_result {
    int exit_status = -1;    // the status passed to exit(), or -1 when not exited normally
    int signal = 0;          // the signal that ended the child, 0 when it exited
    bool timed_out = false;  // killed after options.timeout_seconds
    bool started = false;    // false when the program could not be started at all
    std::string out;         // everything written to standard output
    std::string err;         // everything written to standard error
};

// argv[0] of the child is path; args follow it.
run_result run_program(const std::string& path, const std::vector<std::string>& args, const run_options& options = {});

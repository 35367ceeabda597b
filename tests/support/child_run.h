// Running a piece of a program in a forked child, to see what it prints and
// how it ends: its standard output and error streams and its exit status.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

struct child_result {
    bool returned;    // the function came back instead of ending the program
    int status;       // exit status; -1 when the child was killed by a signal
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
};

child_result run_in_child(const std::function<void()>& body);

// Everything written to a temporary file so far.
std::string read_all(std::FILE* file);

// A trial run of this same program in a child process, headless, to learn
// whether it accepts a file before the running program gives way to it.
#pragma once
#include <string>
#include <vector>

struct trial_result {
    bool accepted = false;      // the child got as far as waiting for a key, and ended with 0
    std::string reason;         // when not: one line of why, for a title
    bool reason_shown = false;  // the reason is the child's own last line, passed on already
};

// Runs /proc/self/exe with args (args[0] is its argv[0]), no input, its
// standard output thrown away and its standard error passed on to ours
// unless pass_on is false (a terminal display that shows the reason
// itself). A child that takes longer than timeout_ms is killed. file names
// the file in the reasons made up here, escaped as every message shows a
// name (host/utf8.h); the child, being this program, escapes the names in
// its own messages, so they are passed on as they come.
trial_result trial_run(const std::vector<std::string>& args, const std::string& file, unsigned timeout_ms,
                       bool pass_on = true);

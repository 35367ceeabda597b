// Running a script under an X server of the test's own (Xvfb), for the tests
// of a real window, with xdotool to drive it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Whether the shell finds the tool.
bool on_path(const char* tool);

// Runs the shell script, after a start (xvfb_script) that goes into scratch,
// brings up the server and exports DISPLAY, in the shell: "$1" is scratch,
// the args follow as "$2", "$3", ... The script exits 8 when the server did
// not start (the test should skip) and may use wait_window NAME, which sets
// w to the id of the window so named, once it stays the same (false after
// 30 s). A run whose program found no X server ("no X server answers" in
// err.txt, the script's status 7) is made once more.
run_result run_in_xvfb(const std::filesystem::path& scratch, const std::string& script,
                       const std::vector<std::string>& args);

// Runs under an X server of the test's own (Xvfb), for the tests of a real window.
#include "tests/support/xvfb_run.h"

#include <fstream>
#include <iterator>

namespace {

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

bool on_path(const char* tool) {
    return run_program("/bin/sh", {"-c", std::string("command -v ") + tool}).exit_status == 0;
}

// The start of a script run in scratch that brings up an X server of its
// own (Xvfb picks a free display and names it on descriptor 3), exits 8
// when it cannot, and waits for a window of the viewer: wait_window NAME
// sets w to its id, once the same window has the name in two looks in a row
// (on a full machine the window first found under the name has been gone
// half a second later, replaced by another of the same name: keys sent to
// it were lost and the viewer never ended).
const char* const xvfb_script = R"(cd "$1" || exit 9
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1200x24 3>display.txt 2>/dev/null &
x=$!
trap 'kill $x 2>/dev/null' EXIT
# The number once Xvfb has written it whole.
number() { grep -m 1 -x '[0-9][0-9]*' display.txt 2>/dev/null; }
i=0; n=$(number); while [ -z "$n" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); n=$(number); done
[ -n "$n" ] || exit 8
export DISPLAY=:$n
wait_window() {
  i=0; seen=
  while [ $i -lt 300 ]; do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && [ "$w" = "$seen" ] && return 0
    seen=$w
    sleep 0.1; i=$((i+1))
  done
  return 1
}
)";

run_result run_in_xvfb(const std::filesystem::path& scratch, const std::string& script,
                       const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", std::string(xvfb_script) + script, "sh", scratch.string()};
    all.insert(all.end(), args.begin(), args.end());
    run_options options;
    // In a sanitizer build, the leak checker cannot follow the libraries of
    // a real X window to the end of the process (Mesa's modules and threads:
    // its tracer faults, or it blames their own allocations): it is off for
    // these runs, the address and undefined behaviour checks stay on.
    options.env = {"SDL_VIDEODRIVER=", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    // Waits of up to 30 s each for the server and the windows: a full
    // machine (every test at once) has needed more than a minute in all.
    options.timeout_seconds = 150;
    // Under a full machine (every test at once) an X server of its own has
    // been seen gone before the viewer's first window reached it ("no X
    // server answers", the script's status 7): such a run is made once
    // more, so that only a viewer that fails twice fails the test.
    run_result r = run_program("/bin/sh", all, options);
    if (r.exit_status == 7 && file_text(scratch / "err.txt").find("no X server answers") != std::string::npos) {
        r = run_program("/bin/sh", all, options);
    }
    return r;
}

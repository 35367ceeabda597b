// The converter's messages. The progress line is rewritten in place with a
// carriage return and cleared before any other message or the end. In the
// contained child, progress and warnings go to the converter as notes ('P'
// or 'W' and the text), which shows them (convert/mesh_child.cpp).
#include "convert/report.h"

#include <cstdio>

#include "process/contained.h"
#include "host/host.h"

namespace {

struct progress_state {
    double started = -1;
    bool shown = false;
};
progress_state progress;

}  // namespace

void convert_progress(const std::string& what) {
    if (contained_in_child()) {
        contained_note("P" + what);
        return;
    }
    const double now = contained_clock_seconds();
    if (progress.started < 0) progress.started = now;
    if (now - progress.started < 0.5 || !contained_stderr_is_terminal()) return;
    std::fprintf(stderr, "\r%s: %s\033[K", host_program_name(), what.c_str());
    std::fflush(stderr);
    progress.shown = true;
}

void convert_progress_done() {
    if (progress.shown) std::fprintf(stderr, "\r\033[K");
    progress.shown = false;
}

void convert_warning(const std::string& message) {
    if (contained_in_child()) {
        contained_note("W" + message);
        return;
    }
    convert_progress_done();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", host_program_name(), message.c_str());
}

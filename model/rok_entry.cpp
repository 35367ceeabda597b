// The viewer's entry to the two passes: the file named by the first argument
// is read once, for both passes; what the passes print goes to standard
// output as they go, and each failure ends the program with its message and
// status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/rok.h"
#include "model/store.h"
#include "files/model_file.h"
#include "host/host.h"
#include "host/text.h"
#include "host/utf8.h"

namespace {

// The file the check pass read, kept for the load pass.
struct read_file {
    std::string name;
    file_contents contents;
    bool held;
};
read_file model_file = {};

void forget_file() {
    file_release_whole(&model_file.contents);
    model_file.held = false;
    model_file.name.clear();
}

void print_stdout(void*, const char* text) { std::fputs(text, stdout); }

// ---- the reason in words the host prints after a failure's message ----
// Each is made in a function of its own, so that no string is alive when
// the program ends (a harness's exit hook jumps over its end). The file is
// named as every message names one (host/utf8.h).

void set_reason(const std::string& text) {
    host_set_exit_reason((host_shown_name(host_file_label(model_file.name.c_str())) + text).c_str());
}

void set_open_reason(int argc, char** argv) {
    if (argc < 2 || *argv[1] == '\0') {
        if (argc >= 2) host_set_exit_reason("the model file's name is empty");
        return;
    }
    const std::string reason = "cannot open " + host_shown_name(host_file_label(argv[1])) + ": " + file_open_failure();
    host_set_exit_reason(reason.c_str());
}

// Why no complete point section was found.
void set_no_points_reason(const rok_result& r) {
    if (r.reached == rok_reach::nothing) {
        set_reason(" is not a ROK model: no ROKU4 header line");
    } else if (r.reached == rok_reach::header) {
        set_reason(" is not a ROK model: the ROKU4 header at line " + std::to_string(r.stop_line) +
                   " is not followed by POINT 15 lines later");
    } else if (r.stop_ended) {
        set_reason(": the file ends inside the point section (line " + std::to_string(r.stop_line) + ")");
    } else {
        set_reason(": the point section stops at line " + std::to_string(r.stop_line) + ": point number " +
                   std::to_string(r.expected_point) + " expected");
    }
}

// section names the records in words: "point", "line", "face".
void set_too_many_reason(const rok_result& r, const char* section) {
    const std::string where = std::string(" section (line ") + std::to_string(r.line) + ")";
    if (r.ended) {
        set_reason(std::string(": the file ends inside the ") + section + where);
    } else {
        set_reason(": more than " + std::to_string(ROK_MAX_ITEMS) + " " + section + "s: no end of the " + section +
                   where);
    }
}

void set_failure_reason(const rok_result& r) {
    switch (r.section) {
        case rok_section::points: set_too_many_reason(r, "point"); break;
        case rok_section::lines: set_too_many_reason(r, "line"); break;
        case rok_section::faces: set_too_many_reason(r, "face"); break;
        default:
            if (point_count == 0)
                set_no_points_reason(r);
            else
                set_reason(": not enough memory for the model");
    }
}

// The file of argv[1], read now unless the check pass already read it. A
// pass that ended the program part-way under a harness left the previous
// file held; it is released here.
void hold_file(int argc, char** argv) {
    if (model_file.held && argc > 1 && model_file.name == argv[1]) return;
    forget_file();
    if (argc < 2 || !file_read_whole(argv[1], &model_file.contents)) {
        std::printf("\tMOXELHX.exe [input.rok]\n");
        set_open_reason(argc, argv);
        host_exit(2);
    }
    model_file.name = argv[1];
    model_file.held = true;
}

rok_result last_result = {};

// Another process changed the file while a pass read it: what the passes
// read may not be one file, so none of it is shown.
void end_if_changed() {
    if (!file_changed_since_read(model_file.contents)) return;
    set_reason(": the file changed while it was read");
    host_exit(2);
}

void end_on_failure(const rok_result& result) {
    last_result = result;
    if (result.status == 0) return;
    set_failure_reason(result);
    std::printf("%s", host_text(result.message));
    host_exit(result.status);
}

}  // namespace

const rok_result& rok_last_result() { return last_result; }

void check_model(int argc, char** argv) {
    forget_file();
    hold_file(argc, argv);
    const rok_result result = rok_check(model_file.contents.data, model_file.contents.size, print_stdout, nullptr);
    end_if_changed();
    end_on_failure(result);
}

void load_model(int argc, char** argv) {
    hold_file(argc, argv);
    const rok_result result = rok_load(model_file.contents.data, model_file.contents.size, print_stdout, nullptr);
    end_if_changed();
    // A failure's reason names the file: it is released after that.
    end_on_failure(result);
    forget_file();
    if (result.bad_lines != 0 || result.bad_faces != 0) {
        std::fprintf(stderr, "%s: %u line(s) and %u face(s) refer to missing points or lines; they are not drawn\n",
                     host_program_name(), result.bad_lines, result.bad_faces);
    }
}

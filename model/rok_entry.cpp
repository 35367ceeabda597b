// The viewer's entry to the two passes: the file named by the first argument
// is read once, for both passes; what the passes print goes to standard
// output as they go, and each failure ends the program with its message and
// status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/rok.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/text.h"

namespace {

// The file the check pass read, kept for the load pass.
struct read_file {
    std::string name;
    uint8_t* data;
    size_t size;
    bool held;
};
read_file model_file = {};

void forget_file() {
    std::free(model_file.data);
    model_file.data = nullptr;
    model_file.size = 0;
    model_file.held = false;
    model_file.name.clear();
}

void print_stdout(void*, const char* text) { std::fputs(text, stdout); }

// The file of argv[1], read now unless the check pass already read it. A
// pass that ended the program part-way under a harness left the previous
// file held; it is released here.
void hold_file(int argc, char** argv) {
    if (model_file.held && argc > 1 && model_file.name == argv[1]) return;
    forget_file();
    if (argc < 2 || !file_read_whole(argv[1], &model_file.data, &model_file.size)) {
        std::printf("\tMOXELHX.exe [input.rok]\n");
        host_exit(2);
    }
    model_file.name = argv[1];
    model_file.held = true;
}

rok_result last_result = {};

void end_on_failure(const rok_result& result) {
    last_result = result;
    if (result.status == 0) return;
    std::printf("%s", host_text(result.message));
    host_exit(result.status);
}

}  // namespace

const rok_result& rok_last_result() { return last_result; }

void check_model(int argc, char** argv) {
    forget_file();
    hold_file(argc, argv);
    end_on_failure(rok_check(model_file.data, model_file.size, print_stdout, nullptr));
}

void load_model(int argc, char** argv) {
    hold_file(argc, argv);
    const rok_result result = rok_load(model_file.data, model_file.size, print_stdout, nullptr);
    forget_file();
    end_on_failure(result);
    if (result.bad_lines != 0 || result.bad_faces != 0) {
        std::fprintf(stderr, "%s: %u line(s) and %u face(s) refer to missing points or lines; they are not drawn\n",
                     host_program_name(), result.bad_lines, result.bad_faces);
    }
}

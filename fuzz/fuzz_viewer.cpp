// Fuzz target: the whole viewer on an arbitrary model file. One run is the
// program from its option scan on: the check pass, the load pass, face
// preparation, the first shaded frame, then turns about every axis, zoom
// steps both ways, a wire frame and a shaded frame again, ending when the
// key script is used up. Every fatal exit of the program (the loader's
// messages, the end of the keys) comes back here through the host's exit
// hook; the programs themselves still exit. About half of the inputs also
// get options for the zoom, the background and the initial turns, taken
// from a hash of the file so that a run is repeatable. The wire frame is
// left to the key: lines are drawn step by step across the whole 16-bit
// range even where they miss the picture, so a file of thousands of far-out
// lines drawn in every frame would make one run take seconds.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "model/store.h"
#include "files/model_file.h"
#include "host/host.h"
#include "raster/gx.h"
#include "viewer/settings.h"
#include "viewer/viewer.h"

namespace {

char model_name[] = "fuzz.rok";
const host_program_info program_info = {"moxelfx", nullptr};

std::jmp_buf exit_point;

// Nothing between the program and this harness holds an object that needs
// destroying, so a jump back is as good as the process ending.
[[noreturn]] void back_to_harness(int) { std::longjmp(exit_point, 1); }

uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// Options in the program's own syntax; they follow the model file name. The
// zoom stays below 1024: far larger pictures come from the coordinates of
// the file anyway, and lines that wrap around the 16-bit screen range make
// every frame slow.
void options_from_hash(uint32_t h, char (*options)[16], int* count) {
    static const char letters[] = {'c', 'x', 'y', 'z'};
    *count = 0;
    if ((h & 1u) == 0) return;
    uint32_t bits = h >> 2;
    std::snprintf(options[(*count)++], 16, "-b%u", bits % 1024u);
    for (char letter : letters) {
        bits = bits * 1103515245u + 12345u;
        const int value = static_cast<int16_t>(bits >> 16);
        std::snprintf(options[(*count)++], 16, "-%c%d", letter, value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The program's messages would only slow the fuzzer down.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    host_set_exit_hook(back_to_harness);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char display[] = "--display=none";
    static char encoding[] = "--encoding=utf8";
    static char keys[] = "--keys=Up,PgUp,Insert,Delete,Left,w,Right";
    static char program[] = "moxelfx";
    static char options[6][16];
    int option_count = 0;
    options_from_hash(fnv1a(data, size), options, &option_count);
    char* argv[16] = {program, display, encoding, keys, model_name};
    int argc = 5;
    for (int k = 0; k < option_count; ++k) argv[argc++] = options[k];
    argv[argc] = nullptr;
    char** arguments = argv;

    viewer_reset();
    file_register_memory(model_name, data, size);
    if (setjmp(exit_point) == 0) {
        host_init(&argc, &arguments, &program_info);
        moxelfx_main(argc, arguments);
    }
    file_register_memory(nullptr, nullptr, 0);
    viewer_reset();
    return 0;
}
